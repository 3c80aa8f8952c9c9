#include "dialogue/command_loop.h"
#include "dialogue/standard_streams.h"
#include "system/files.h"

int main() {
  os::GuardStandardStreams();
  console::StandardStreams streams;
  return client::RunCommandLoop();
}
