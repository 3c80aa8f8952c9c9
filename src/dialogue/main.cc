#include "dialogue/command_loop.h"
#include "dialogue/ledger_commands.h"
#include "dialogue/program_options.h"
#include "dialogue/standard_streams.h"
#include "os/files.h"

int main(int argc, char** argv) {
  os::GuardStandardStreams();
  dialogue::StandardStreams streams;
  if (!ledger::OutputIsNotTheLedger()) return 1;
  if (auto answered = client::AnswerOption(argc, argv)) return *answered;
  return client::RunCommandLoop();
}
