/*
 * Guards the standard streams, installs console buffers, then runs the command loop.
 */
#include "client/commands.h"
#include "client/standard_streams.h"
#include "system/files.h"

int main() {
  os::GuardStandardStreams();
  console::StandardStreams streams;
  return client::RunCommandLoop();
}
