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

}  // namespace
}  // namespace testing_clients
