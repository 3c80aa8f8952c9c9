#include "client/commands.h"
#include "client/standard_streams.h"
#include "ledger/file_io.h"

int main() {
  ledger::GuardStandardStreams();
  console::StandardStreams streams;
  return client::RunCommandLoop();
}
