// A signal that ends the run finds nothing half-done: in the middle of a
// rewrite it removes the scratch file first, and during an add, until the
// record is synced, it undoes the record; then the run ends as usual.
// strace delivers the signal at a chosen call, so no timing is involved.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "sanitizers.h"
#include "store/page_buffer.h"

namespace testing_clients {
namespace {

// Some signals end the run with a core dump, which must not land among
// the files a test compares.
std::vector<std::string> WithoutCoreDumps(
    const std::vector<std::string>& wrapper) {
  std::vector<std::string> args = {"sh", "-c", "ulimit -c 0; exec \"$@\"",
                                   "sh"};
  args.insert(args.end(), wrapper.begin(), wrapper.end());
  return args;
}

// Runs the program under strace, which sends `signal` at the `nth` call of
// `call` that touches `file`.
std::vector<std::string> SignalAt(const std::string& file,
                                  const std::string& call,
                                  const std::string& signal, int nth = 1) {
  return WithoutCoreDumps(Injected({file}, call, "signal=" + signal, nth));
}

// The names of `files`, to tell what was left without printing it all.
std::string Names(const Files& files) {
  std::string names;
  for (const auto& [name, data] : files) {
    names += name + " (" + std::to_string(data.size()) + " bytes) ";
  }
  return names;
}

// The number of a signal as strace names it ("TERM", or a number).
int SignalNumber(const std::string& name) {
  const std::pair<const char*, int> names[] = {
      {"INT", SIGINT},      {"TERM", SIGTERM},     {"HUP", SIGHUP},
      {"QUIT", SIGQUIT},    {"USR1", SIGUSR1},     {"USR2", SIGUSR2},
      {"ALRM", SIGALRM},    {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
      {"XCPU", SIGXCPU},    {"IO", SIGIO},         {"PWR", SIGPWR},
      {"STKFLT", SIGSTKFLT}};
  for (const auto& [known, number] : names) {
    if (name == known) return number;
  }
  return std::stoi(name);
}

// Every test here sends the program POSIX signals at calls that strace
// holds it at: Windows has neither.
class Signals : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "POSIX signals and strace are not a Windows program's";
  }
};

TEST_F(Signals, ASignalDuringARewriteLeavesNoScratchFile) {
  // A ledger of many blocks, so that the copy takes many writes.
  const std::string ledger =
      kBakery + RepeatedUntil(kKiosk, 4 * store::kBlockSize);
  struct Point {
    const char* call;
    int nth;
  } points[] = {{"openat", 1}, {"fchmod", 1}, {"write", 3}, {"fsync", 1}};
  for (const Command& c : kRewritingCommands) {
    for (const Point& point : points) {
      // Emptying the ledger writes nothing.
      if (c.input[0] == 'C' && std::string(point.call) == "write") continue;
      for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(std::string(c.input) + " " + point.call + " " + signal);
        Result run =
            RunProgram(c.input, {{"Clients.txt", ledger}},
                       SignalAt("temp.txt", point.call, signal, point.nth));
        EXPECT_EQ(run.status, 128 + SignalNumber(signal));
        // Compared whole, but not printed whole: a diff of two ledgers of
        // a megabyte takes more memory than the machine has.
        EXPECT_TRUE(run.files == Files({{"Clients.txt", ledger}}))
            << "left: " << Names(run.files);
      }
    }
  }
}

TEST_F(Signals, OutsideARewriteTheyKeepTheirUsualEffect) {
  // After the rename, while the folder is synced: the rewrite is done.
  for (const Command& c : kRewritingCommands) {
    SCOPED_TRACE(c.input);
    Result run = RunProgram(c.input, {{"Clients.txt", kLedger}},
                            SignalAt(".", "fsync", "TERM"));
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.after}}));
  }
}

TEST_F(Signals, EverySignalThatEndsTheRunRemovesTheScratchFile) {
  // Each signal at a call of one rewrite; emptying the ledger writes
  // nothing, so a clearing meets its signal at the sync.
  struct Case {
    std::string signal;  // as strace names it
    const Command& rewrite;
    const char* call;
  } cases[] = {
      {"QUIT", kRewritingCommands[0], "fsync"},
      {"USR1", kRewritingCommands[1], "write"},
      {"USR2", kRewritingCommands[2], "write"},
      {"ALRM", kRewritingCommands[0], "fsync"},
      {"VTALRM", kRewritingCommands[1], "fsync"},
      {"PROF", kRewritingCommands[2], "fsync"},
      {"XCPU", kRewritingCommands[0], "fsync"},
      {"IO", kRewritingCommands[1], "write"},
      {"PWR", kRewritingCommands[2], "write"},
      {"STKFLT", kRewritingCommands[0], "fsync"},
      {std::to_string(SIGRTMIN + 2), kRewritingCommands[1], "fsync"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rewrite.input) + " " + c.call + " " + c.signal);
    Result run = RunProgram(c.rewrite.input, {{"Clients.txt", kLedger}},
                            SignalAt("temp.txt", c.call, c.signal));
    EXPECT_EQ(run.status, 128 + SignalNumber(c.signal));
    EXPECT_EQ(run.files, Files({{"Clients.txt", kLedger}}));
  }
}

TEST_F(Signals, ASignalDuringAnAddUndoesItsRecordUntilItIsSynced) {
  const std::string open_line = "Name: Bakery\n$ 100";
  // Where the signal comes: the `nth` `call` on `file`.
  struct At {
    const char* file;
    const char* call;
    int nth;
  };
  struct Case {
    const char* what;
    Files before;
    At at;
    const char* signal;
    Files after;
  } cases[] = {
      {"at the sync",
       {{"Clients.txt", kBakery}},
       {"Clients.txt", "fsync", 1},
       "TERM",
       {{"Clients.txt", kBakery}}},
      {"at the write",
       {{"Clients.txt", kBakery}},
       {"Clients.txt", "write", 1},
       "INT",
       {{"Clients.txt", kBakery}}},
      {"after an open last line",
       {{"Clients.txt", open_line}},
       {"Clients.txt", "write", 1},
       "USR1",
       {{"Clients.txt", open_line}}},
      // The command's try at opening the missing ledger, then its
      // creation.
      {"creating the ledger",
       {},
       {"Clients.txt", "openat", kCommandsLedgerOpen + 1},
       "HUP",
       {}},
      {"at the sync of a new ledger",
       {},
       {"Clients.txt", "fsync", 1},
       "QUIT",
       {}},
      // Once synced, the record stays.
      {"at the close",
       {{"Clients.txt", kBakery}},
       {"Clients.txt", "close", kCommandsFileClose},
       "TERM",
       {{"Clients.txt", kBakery + kKiosk}}},
      {"at the sync of the folder",
       {},
       {".", "fsync", 1},
       "ALRM",
       {{"Clients.txt", kKiosk}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result run = RunProgram("A\nKiosk\n5\nexit\n", c.before,
                            SignalAt(c.at.file, c.at.call, c.signal, c.at.nth));
    EXPECT_EQ(run.status, 128 + SignalNumber(c.signal));
    EXPECT_EQ(run.files, c.after);
  }
}

// The calls made on the ledger, in order, among `calls`.
std::vector<std::string> CallsMade(const std::string& trace) {
  std::vector<std::string> calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    size_t paren = line.find('(');
    if (paren != std::string::npos) calls.push_back(line.substr(0, paren));
  }
  return calls;
}

TEST_F(Signals, AnUndoneAddIsSyncedAsItWasCutBack) {
  // A failed sync, or a signal at the sync, which the handler meets after
  // the sync has returned.
  struct Case {
    const char* action;
    int status;
  } cases[] = {{"error=EIO", 255}, {"signal=TERM", 128 + SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    Result run = RunProgram(
        "A\nKiosk\n5\nexit\n", {{"Clients.txt", kBakery}},
        Traced({"Clients.txt"},
               {"-o", kWrapperOutput, "-e", "trace=ftruncate,fsync", "-e",
                "signal=none", "-e",
                std::string("inject=fsync:") + c.action + ":when=1"}));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
    EXPECT_EQ(CallsMade(run.wrapper_output),
              std::vector<std::string>({"fsync", "ftruncate", "fsync"}))
        << run.wrapper_output;
  }
}

TEST_F(Signals, AfterARewriteASignalTouchesNoScratchFileOfAnotherProgram) {
  // The ledger is emptied, then the add's record is held once written:
  // meanwhile another program makes a file named as the scratch file, which
  // the signal at the add's sync must leave alone.
  Folder folder({{"Clients.txt", kBakery}});
  Process run(
      folder, "C\nC\nA\nKiosk\n5\nexit\n",
      Traced({"Clients.txt"},
             {"-o", "/dev/null", "-e", "inject=write:delay_exit=2000000:when=1",
              "-e", "inject=fsync:signal=TERM:when=1"}));
  ASSERT_TRUE(WaitForContents(folder, "Clients.txt", kKiosk))
      << "the record was never written";
  const std::string theirs = "another program's\n";
  std::ofstream(folder.PathOf("temp.txt"), std::ios::binary) << theirs;
  Result result = run.Finish();
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(folder.Contents(),
            Files({{"Clients.txt", ""}, {"temp.txt", theirs}}));
}

// A payment to no ledger asks, before its question, whether the ledger
// could be locked, on an empty one made for the question: a signal then
// takes that away too.
TEST_F(Signals, ASignalAtThePaymentsLockQuestionLeavesNoLedger) {
  Result run = RunProgram("P\nBob\n5\nexit\n", {},
                          Injected({"Clients.txt"}, "fcntl", "signal=TERM"));
  EXPECT_EQ(run.status, 128 + SIGTERM);
  EXPECT_EQ(run.files, Files{});
}

// A ledger an add made stays this run's to remove while it is empty, also
// after another run held its lock for a while, and is removed on a signal.
TEST_F(Signals, ALedgerMadeForAnAddThatWaitedIsRemovedOnASignal) {
  Folder folder;
  Process run(
      folder, "A\nBakery\n100\nexit\n",
      Traced({"Clients.txt"}, {"-o", "/dev/null", "-e",
                               "inject=fcntl:delay_enter=1000000:when=1", "-e",
                               "inject=write:signal=TERM:when=1"}));
  ASSERT_TRUE(WaitForFile(folder.PathOf("Clients.txt")));
  {
    HeldLock held(folder.PathOf("Clients.txt"));
    ASSERT_TRUE(held.taken());
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  Result result = run.Finish();
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(folder.Contents(), Files{});
}

// A ledger an add made, which another program wrote to before the add
// got its lock, is no longer the add's to take away on a signal.
TEST_F(Signals, AMadeLedgerAnotherProgramWroteToStaysOnASignal) {
  Folder folder;
  Process run(folder, "A\nBakery\n100\nexit\n",
              Traced({"Clients.txt"},
                     {"-o", "/dev/null", "-e",
                      "inject=fcntl:delay_exit=1000000:signal=TERM:when=1"}));
  ASSERT_TRUE(WaitForFile(folder.PathOf("Clients.txt")));
  AppendToFile(folder.PathOf("Clients.txt"), kKiosk);
  Result result = run.Finish();
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk}}));
}

// A ledger an add made, whose lock another run holds once the add has
// failed, is that run's: it is left to it.
TEST_F(Signals, AMadeLedgerThatAnotherRunHoldsIsLeftToIt) {
  Folder folder;
  Process run(folder, "A\nBakery\n100\nexit\n",
              Traced({"Clients.txt"},
                     {"-o", "/dev/null", "-e",
                      "inject=fcntl:error=EIO:delay_enter=1000000:when=1"}));
  ASSERT_TRUE(WaitForFile(folder.PathOf("Clients.txt")));
  HeldLock held(folder.PathOf("Clients.txt"));
  ASSERT_TRUE(held.taken());
  Result result = run.Finish();
  EXPECT_EQ(result.err,
            "clients: Clients.txt: Input/output error; the client was not "
            "added\n");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", ""}}));
}

TEST_F(Signals, ACommandThatCannotBeGuardedIsRefused) {
  if (kUnderSanitizers) {
    GTEST_SKIP() << "the sanitizers' runtime makes signal calls of its own";
  }
  // Past the two calls that ignore SIGPIPE and SIGXFSZ at the start, the
  // third asks about the first signal to guard, and the sixth sets the
  // second one's handler after the first was set.
  struct Case {
    const char* call;
    int nth;
  } cases[] = {
      {"rt_sigprocmask", 1},
      {"rt_sigaction", 3},
      {"rt_sigaction", 6},
  };
  const Files before = {{"Clients.txt", kBakery}};
  for (const Case& c : cases) {
    for (const Command& command : kChangingCommands) {
      SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth) + ", " +
                   command.input);
      Result run = RunProgram(command.input, before,
                              Injected({}, c.call, "error=EINVAL", c.nth));
      EXPECT_EQ(run.err, std::string("clients: signal handling: Invalid "
                                     "argument; ") +
                             command.not_done + "\n");
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.files, before);
    }
  }
}

TEST_F(Signals, ASignalThatWasIgnoredStaysIgnored) {
  // As under nohup: the command goes on to its end.
  struct Case {
    const char* trap;
    const char* input;
    const char* file;
    const char* signal;
    std::string after;
  } cases[] = {
      {"HUP", "D\nD\nBakery\nexit\n", "temp.txt", "HUP", kKiosk},
      {"QUIT", "P\nBakery\n25\nexit\n", "temp.txt", "QUIT",
       kKiosk + Record("Bakery", "75.00")},
      {"TERM", "A\nKiosk\n5\nexit\n", "Clients.txt", "TERM",
       kBakery + kKiosk + kKiosk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    std::vector<std::string> wrapper = {
        "sh", "-c", std::string("trap '' ") + c.trap + "; exec \"$@\"", "sh"};
    for (const std::string& arg : SignalAt(c.file, "fsync", c.signal)) {
      wrapper.push_back(arg);
    }
    Result run =
        RunProgram(c.input, {{"Clients.txt", kBakery + kKiosk}}, wrapper);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.after}}));
  }
}

}  // namespace
}  // namespace testing_clients
