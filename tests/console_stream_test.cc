// Standard output or input that fails is told, once, and the run ends with
// status 1 at the end of input; what was typed is still carried out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

// Runs the program with standard output a pipe that nobody reads.
const std::vector<std::string> kBrokenPipe = {
    "python3", "-c",
    "import os, subprocess, sys\n"
    "r, w = os.pipe()\n"
    "os.close(r)\n"
    "status = subprocess.call(sys.argv[1:], stdout=w)\n"
    "sys.exit(128 - status if status < 0 else status)\n"};

// Every test here hands the program a standard stream that is closed,
// full, unreadable or failing under strace; under Wine the Windows program
// gets Wine's handles for them, not the streams the test set up.
class ConsoleStreams : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "Wine hands a Windows program its own standard handles";
  }
};

TEST_F(ConsoleStreams,
       AFailingStandardOutputIsToldOnceAndTheCommandsAreCarriedOut) {
  struct Case {
    const char* what;
    std::vector<std::string> wrapper;
    const char* told;
  } cases[] = {
      {"full", Redirected(">/dev/full"), "No space left on device"},
      {"closed", Redirected(">&-"), "Bad file descriptor"},
      {"broken pipe", kBrokenPipe, "Broken pipe"},
  };
  // The listing writes the ledger itself, apart from the dialogue.
  for (const std::string typed :
       {"A\nKiosk\n5\nD\nD\nBakery\n", "B\nA\nKiosk\n5\nD\nD\nBakery\nB\n"}) {
    for (const Case& c : cases) {
      for (const char* end : {"", "exit\n"}) {
        SCOPED_TRACE(std::string(c.what) + (*end ? " then exit" : "") +
                     " after " + typed);
        Result run =
            RunProgram(typed + end, {{"Clients.txt", kBakery}}, c.wrapper);
        EXPECT_EQ(run.err,
                  std::string("clients: standard output: ") + c.told + "\n");
        EXPECT_EQ(run.status, *end ? 255 : 1);
        // A closed standard output must not become the first file opened.
        EXPECT_EQ(run.files, Files({{"Clients.txt", kKiosk}}));
      }
    }
  }
}

TEST_F(ConsoleStreams, TheProgramStartsWithTheStandardStreamsAlone) {
  // The descriptors that a wrapper would hand on to the program: one
  // left open by the tests would reach it too.
  const char* script =
      "import os, sys\n"
      "kept = []\n"
      "for fd in sorted(int(fd) for fd in os.listdir('/proc/self/fd')):\n"
      "    try:\n"
      "        if os.get_inheritable(fd): kept.append(fd)\n"
      "    except OSError:\n"
      "        pass  # the listing's own, closed by now\n"
      "open(sys.argv[1], 'w').write(' '.join(map(str, kept)))\n"
      "os.execv(sys.argv[2], sys.argv[2:])\n";
  Result run =
      RunProgram("exit\n", {}, {"python3", "-c", script, kWrapperOutput});
  EXPECT_EQ(run.wrapper_output, "0 1 2");
  EXPECT_EQ(run.status, 255);
}

TEST_F(ConsoleStreams, AStandardStreamThatCannotBeGuardedEndsTheRunAtOnce) {
  // Standard input is closed, and nothing can be opened in its place.
  // LeakSanitizer cannot work under a tracer.
  std::vector<std::string> wrapper = {"env",
                                      "ASAN_OPTIONS=detect_leaks=0",
                                      "strace",
                                      "-o",
                                      "/dev/null",
                                      "-P",
                                      "/dev/null",
                                      "-P",
                                      "/",
                                      "-e",
                                      "inject=openat:error=EMFILE"};
  for (const std::string& arg : Redirected("<&-")) wrapper.push_back(arg);
  Result run = RunProgram("", {{"Clients.txt", kBakery}}, wrapper);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "clients: the standard streams: Too many open files; nothing was "
            "run\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
}

TEST_F(ConsoleStreams, AnAnswerToAnOptionThatCannotBeWrittenIsTold) {
  struct Case {
    std::vector<std::string> wrapper;
    const char* told;
  } cases[] = {
      {Redirected(">/dev/full"), "No space left on device"},
      {Redirected(">&-"), "Bad file descriptor"},
      {kBrokenPipe, "Broken pipe"},
  };
  for (const Case& c : cases) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(option) + " " + c.told);
      Result run = RunProgram("", {}, c.wrapper, {option});
      EXPECT_EQ(run.err,
                std::string("clients: standard output: ") + c.told + "\n");
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(run.files.empty());
    }
  }
}

// Runs the program with standard output a pipe whose reader takes the
// first `bytes` bytes and then goes.
std::vector<std::string> ReadingOnly(size_t bytes) {
  return {"python3", "-c",
          "import os, subprocess, sys\n"
          "r, w = os.pipe()\n"
          "run = subprocess.Popen(sys.argv[2:], stdout=w)\n"
          "os.close(w)\n"
          "left = int(sys.argv[1])\n"
          "while left > 0:\n"
          "    got = os.read(r, left)\n"
          "    if not got: break\n"
          "    left -= len(got)\n"
          "os.close(r)\n"
          "status = run.wait()\n"
          "sys.exit(128 - status if status < 0 else status)\n",
          std::to_string(bytes)};
}

TEST_F(ConsoleStreams, AListingCutOffByTheReaderIsTold) {
  // Larger than a pipe holds: the listing is still being written when the
  // reader goes, after the banner.
  const std::string ledger = RepeatedUntil(kKiosk, 1024 * 1024);
  Result run =
      RunProgram("B\n", {{"Clients.txt", ledger}}, ReadingOnly(kBanner.size()));
  EXPECT_EQ(run.err, "clients: standard output: Broken pipe\n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(ConsoleStreams, AStandardInputThatCannotBeReadIsToldAndEndsTheRun) {
  struct Case {
    const char* redirection;
    const char* told;
  } cases[] = {
      {"</", "Is a directory"},
      {"<&-", "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirection);
    Result run =
        RunProgram("", {{"Clients.txt", kBakery}}, Redirected(c.redirection));
    EXPECT_EQ(run.out, kBanner);
    EXPECT_EQ(run.err,
              std::string("clients: standard input: ") + c.told + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
  }
}

TEST_F(ConsoleStreams, AReadErrorInADialogueAbandonsIt) {
  // Standard input is the file typed.txt: its first read gives the whole
  // of it, the name of a payment; the next read fails.
  std::vector<std::string> wrapper = {"sh", "-c", "exec \"$@\" <typed.txt",
                                      "sh"};
  for (const std::string& arg :
       Injected({"typed.txt"}, "read", "error=EIO", 2)) {
    wrapper.push_back(arg);
  }
  const Files before = {{"Clients.txt", kBakery}, {"typed.txt", "P\nBakery\n"}};
  Result run = RunProgram("", before, wrapper);
  EXPECT_EQ(run.out, kBanner + kPass + kAskName + kAskPayment);
  EXPECT_EQ(run.err, "clients: standard input: Input/output error\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.files, before);
}

}  // namespace
}  // namespace testing_clients
