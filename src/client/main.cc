#include <string>

#include "client/commands.h"
#include "client/console.h"

// Reads command words, one line each, until "exit" (status -1) or the end
// of input (status 0).
int main() {
  client::WriteBanner();
  std::string word;
  while (console::ReadLine(&word)) {
    for (int i = 0; i < 3; ++i) console::LineEnd();
    if (client::Dispatch(word) == client::After::kExit) return -1;
  }
  return 0;
}
