#include "dialogue/program_options.h"

#include <iostream>
#include <string_view>

#include "dialogue/standard_streams.h"

namespace client {

namespace {

// Someone who typed --help has not seen the menu: the commands are here,
// with the surprises a user should know before relying on them, and where
// to read more: the manual page, or on Windows the README beside the
// program. A program built from source and not yet installed has its
// manual page in the build folder, where "man clients" does not look.
#ifdef _WIN32
constexpr const char* kMore = "README.txt, beside clients.exe";
#else
constexpr const char* kMore =
    "\"man clients\"\n"
    "(built from source and not installed: man -l build/clients.1)";
#endif

void WriteHelp() {
  std::cout
      << "Usage: clients [--help | --version]\n"
         "Keeps a ledger of clients and the amounts they owe, in the file\n"
         "Clients.txt of the current folder. It shows a menu, then reads one\n"
         "command a line from standard input:\n"
         "  A       add a client: a name (the whole line), then a debt\n"
         "  B       list the ledger\n"
         "  C       empty the ledger, once C is typed again\n"
         "  D       remove a client, once D is typed again: then its name\n"
         "  P, p    record a payment: a name (one word), then the amount\n"
         "  exit    end the run\n"
         "Mind: P takes a one-word name, and one not in the ledger becomes a\n"
         "new client owing a negative amount; C then C cannot be undone.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and the licence and exit\n"
         "Any other argument is ignored.\n"
         "The traps and the rest are told in "
      << kMore << ".\n";
}

void WriteVersion() {
  std::cout << "clients " << CLIENTS_VERSION << '\n'
            << "Copyright (C) 2026 the clients developers\n"
               "License MIT: <https://opensource.org/license/mit>\n"
               "This is free software: you are free to change and "
               "redistribute it.\n"
               "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace

std::optional<int> AnswerOption(int argc, const char* const* argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  if (first == "--help" || first == "-h") {
    WriteHelp();
  } else if (first == "--version") {
    WriteVersion();
  } else {
    return std::nullopt;
  }
  // The streams' guard flushes only after main has chosen the status.
  std::cout.flush();
  return dialogue::StreamsFailed() ? 1 : 0;
}

}  // namespace client
