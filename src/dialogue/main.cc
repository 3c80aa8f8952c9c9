#include "dialogue/command_loop.h"
#include "dialogue/ledger_commands.h"
#include "dialogue/program_options.h"
#include "dialogue/report.h"
#include "dialogue/standard_streams.h"
#include "os/files.h"
#include "os/signals.h"

int main(int argc, char** argv) {
  if (int err = os::GuardStandardStreams()) {
    dialogue::Report(store::Status::Failed("the standard streams", err),
                     "nothing was run");
    return 1;
  }
  if (int err = os::EndRunOnInterrupt()) {
    dialogue::Report(store::Status::Failed("signal handling", err),
                     "nothing was run");
    return 1;
  }
  dialogue::StandardStreams streams;
  if (!ledger::OutputIsNotTheLedger()) return 1;
  if (auto answered = client::AnswerOption(argc, argv)) return *answered;
  return client::RunCommandLoop();
}
