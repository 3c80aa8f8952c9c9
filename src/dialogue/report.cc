/*
 * Writes every operator message to standard error as one line that starts "clients: ". Each writer
 * first calls BeginErrorLine, which flushes standard output and ends a line left open where both
 * streams show. Report picks its closing words from the status's flags. WaitTold is handed to the
 * engine while it waits for a lock, telling the wait and arming the interrupt message.
 */
#include "dialogue/report.h"

#include <iostream>

#include "dialogue/standard_streams.h"
#include "os/files.h"
#include "os/signals.h"

namespace dialogue {

void Report(const store::Status& status, std::string_view not_done,
            std::string_view done, std::string_view perhaps) {
  BeginErrorLine();
  std::cerr << "clients: " << status.ToString() << "; ";
  // Checked first, so a change that was made but may not be durable is told as done even if
  // perhaps_done is also set.
  if (status.done_but_not_durable()) {
    std::cerr << done << ", but this may not survive a power cut\n";
  } else if (status.perhaps_done()) {
    std::cerr << perhaps << '\n';
  } else {
    std::cerr << not_done << '\n';
  }
}

// Written piece by piece: nothing here may need memory.
void ReportOutOfMemory(std::string_view not_done) {
  BeginErrorLine();
  std::cerr << "clients: out of memory; " << not_done << '\n';
}

// Skips std::cerr and BeginErrorLine and writes one fixed string straight to the descriptor.
void ReportNoMemoryToStart() {
  (void)os::Write(os::kStandardErrorFd,
                  "clients: out of memory; nothing was run\n");
}

WaitTold::WaitTold(std::string_view not_done)
    : on_interrupt_("clients: Clients.txt: the wait was given up; ") {
  on_interrupt_ += not_done;
  on_interrupt_ += '\n';
}

void WaitTold::Tell() {
  BeginErrorLine();
  std::cerr << "clients: Clients.txt: in use by another program; waiting "
               "(Ctrl-C gives up)\n";
}

// Where the handler cannot be installed, the run ends unsaid, as it would
// have anyway.
void WaitTold::Blocking(bool on) {
  (void)os::SayOnInterrupt(on ? std::string_view(on_interrupt_)
                              : std::string_view());
}

// Refuse and Notice write the same line.
void Refuse(std::string_view why) { Notice(why); }

void Notice(std::string_view what) {
  BeginErrorLine();
  std::cerr << "clients: " << what << '\n';
}

}  // namespace dialogue
