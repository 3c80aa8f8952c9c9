// A typed line too long for the memory the run may have ends its command
// with a message, and the run goes on: never an abort, never a silent end
// that reads as the end of input, never a scratch file left behind.
#include <gtest/gtest.h>

#include <string>

#include "expected_dialogue.h"
#include "program.h"
#include "sanitizers.h"

namespace testing_clients {
namespace {

// The run's address space: some 10 MB of it is the program itself.
constexpr const char* kMemoryLimit = "--as=50000000";
constexpr size_t kMiB = 1024 * 1024;

TEST(OutOfMemory, ALineTooLongToHoldIsToldAndTheRunGoesOn) {
  if (RunsWindowsProgram() || kUnderSanitizers) {
    GTEST_SKIP() << "the sanitizers cannot start under a memory limit";
  }
  const std::string listing = kPass + kBakery + kPass;
  struct Case {
    const char* what;
    std::string input;
    std::string out;
    const char* err;
  } cases[] = {
      // The name cannot even be read; "5", meant as the debt, is then read
      // as a command, which does nothing.
      {"a name longer than memory",
       "A\n" + std::string(64 * kMiB, 'x') + "\n5\nB\nexit\n",
       kBanner + kPass + "Enter the client's name: " + kPass + listing,
       "clients: out of memory; the client was not added\n"},
      // The name is read, but the removal cannot hold what it searches
      // for once it has made its scratch file.
      {"a removal that cannot hold its name",
       "D\nD\n" + std::string(12 * kMiB, 'x') + "\nB\nexit\n",
       kBanner + kPass + kRemoveConfirmation + kAskRemovedName + listing,
       "clients: out of memory; no client was removed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result run = RunProgram(c.input, {{"Clients.txt", kBakery}},
                            {"prlimit", kMemoryLimit, "--"});
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
  }
}

// Less memory than the run needs to start: below some limit the system
// or the C++ runtime cannot even start a program; above it the run either
// works or says, with status 1, that it had no memory to work with. The
// limits are stepped through, since where they lie depends on the build.
TEST(OutOfMemory, TooLittleToStartIsTold) {
  if (RunsWindowsProgram() || kUnderSanitizers) {
    GTEST_SKIP() << "the sanitizers cannot start under a memory limit";
  }
  const std::string told = "clients: out of memory; nothing was run\n";
  const Result works = RunProgram("B\nexit\n", {{"Clients.txt", kBakery}});
  int told_rows = 0;
  for (int kib = 4096; kib <= 12288; kib += 64) {
    SCOPED_TRACE(std::to_string(kib) + " KiB");
    Result run =
        RunProgram("B\nexit\n", {{"Clients.txt", kBakery}},
                   {"prlimit", "--as=" + std::to_string(kib * 1024), "--"});
    const bool not_started =
        run.status == 127 ||
        run.err.starts_with("terminate called without an active exception");
    if (not_started) continue;
    if (run.status == 1) {
      ++told_rows;
      EXPECT_EQ(run.err, told);
      EXPECT_EQ(run.out, "");
    } else {
      // Started, a command may still run short, and says so.
      EXPECT_EQ(run.status, 255) << run.err;
      EXPECT_TRUE(run.err.empty() ||
                  run.err ==
                      "clients: out of memory; the ledger could not be "
                      "listed in full\n")
          << run.err;
    }
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
    if (run.out == works.out && run.err.empty()) break;
  }
  EXPECT_GT(told_rows, 0) << "no limit left the run too little to start";
}

}  // namespace
}  // namespace testing_clients
