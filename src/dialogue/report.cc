#include "dialogue/report.h"

#include <iostream>

namespace dialogue {

void Report(const store::Status& status, std::string_view not_done,
            std::string_view done) {
  std::cerr << "clients: " << status.ToString() << "; ";
  if (status.changed()) {
    std::cerr << done << ", but this may not survive a power cut\n";
  } else {
    std::cerr << not_done << '\n';
  }
}

void Refuse(std::string_view why) { std::cerr << "clients: " << why << '\n'; }

}  // namespace dialogue
