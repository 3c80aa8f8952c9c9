#include <cstddef>
#include <memory>
#include <new>

#include "dialogue/command_loop.h"
#include "dialogue/ledger_commands.h"
#include "dialogue/program_options.h"
#include "dialogue/report.h"
#include "dialogue/standard_streams.h"
#include "os/files.h"
#include "os/signals.h"

namespace {

int Run(int argc, char** argv) {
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

}  // namespace

// Memory that runs out in a command is told by the command loop, and the
// run goes on; here, what runs out before the first command or between
// two ends the run, told.
int main(int argc, char** argv) {
  // Where memory is so short that even the runtime's reserve for telling
  // of it could not be had, nothing could be told later: it is told now.
  constexpr size_t kRoomToStart = size_t{256} * 1024;
  if (std::unique_ptr<char[]> room(new (std::nothrow) char[kRoomToStart]);
      room == nullptr) {
    dialogue::ReportNoMemoryToStart();
    return 1;
  }
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    dialogue::ReportOutOfMemory("the run was ended");
    return 1;
  }
}
