#include "dialogue/report.h"

#include <iostream>

#include "os/files.h"

namespace dialogue {

void Report(const store::Status& status, std::string_view not_done,
            std::string_view done, std::string_view perhaps) {
  std::cerr << "clients: " << status.ToString() << "; ";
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
  std::cerr << "clients: out of memory; " << not_done << '\n';
}

void ReportNoMemoryToStart() {
  (void)os::Write(os::kStandardErrorFd,
                  "clients: out of memory; nothing was run\n");
}

void TellWaiting() {
  std::cerr << "clients: Clients.txt: in use by another program; waiting "
               "(Ctrl-C gives up)\n";
}

void Refuse(std::string_view why) { std::cerr << "clients: " << why << '\n'; }

}  // namespace dialogue
