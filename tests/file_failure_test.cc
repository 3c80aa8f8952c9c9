// File failures during "A", "B" and "C": each is told on standard error,
// the ledger is left as it was, and the run goes on. Failures are injected
// with strace, or by putting a folder where a file is expected.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

TEST(FileFailure, ALedgerThatIsAFolder) {
  struct Case {
    const char* input;
    std::string out;
    std::string err;
  } cases[] = {
      {"A\nBakery\n100\nexit\n", kAddDialogue + kPass + kPass,
       "clients: Clients.txt: Is a directory; the client was not added\n"},
      {"B\nexit\n", kPass,
       "clients: Clients.txt: Is a directory; the ledger could not be listed "
       "in full\n"},
      {"C\nC\nexit\n", kClearConfirmation + kPass,
       "clients: Clients.txt: Is a directory; the ledger was not emptied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result run = RunProgram(c.input, {{"Clients.txt", kFolder}});
    EXPECT_EQ(run.out, kBanner + kPass + c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kFolder}}));
  }
}

TEST(FileFailure, AnAddThatFailsLeavesTheLedgerAsItWas) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  struct Case {
    const char* call;
    const char* error;
    const char* reason;
    int nth;
  } cases[] = {
      {"openat", "EACCES", "Permission denied", kCommandsFirstOpen},
      {"write", "ENOSPC", "No space left on device", 1},
      {"fsync", "EIO", "Input/output error", 1},
  };
  for (const Case& c : cases) {
    for (bool ledger_exists : {true, false}) {
      SCOPED_TRACE(std::string(c.call) +
                   (ledger_exists ? " existing" : " missing"));
      const std::string listing = ledger_exists ? kCorner : "";
      Files before;
      if (ledger_exists) before["Clients.txt"] = kCorner;
      Result run =
          RunProgram("A\nBakery\n100\nB\nexit\n", before,
                     FailingCall("Clients.txt", c.call, c.error, c.nth));
      EXPECT_EQ(run.err, std::string("clients: Clients.txt: ") + c.reason +
                             "; the client was not added\n");
      // The dialogue was whole, and the listing that follows shows the
      // ledger unchanged.
      EXPECT_EQ(run.out, kBanner + kPass + kAddDialogue + kPass + kPass +
                             listing + kPass);
      EXPECT_EQ(run.files, before);
    }
  }
}

// A record written whose sync fails is cut back; where its size cannot
// even be looked at, it cannot be, and the add may have been made.
TEST(FileFailure, AWrittenAddWhoseSizeCannotBeCheckedIsPerhapsMade) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  const Files before = {{"Clients.txt", kCorner}};
  const std::string input = "A\nBakery\n100\nexit\n";
  Result traced = RunProgram(input, before,
                             Traced({"Clients.txt"}, {"-o", kWrapperOutput}));
  const std::string trace = traced.wrapper_output;
  int looks = 0;
  for (size_t at = 0;
       (at = trace.find("\nnewfstatat(", at)) < trace.find("\nfsync("); ++at) {
    ++looks;
  }
  if (trace.starts_with("newfstatat(")) ++looks;
  ASSERT_GT(looks, 0) << trace;
  Result run = RunProgram(
      input, before,
      Traced({"Clients.txt"},
             {"-o", "/dev/null", "-e", "inject=fsync:error=EIO:when=1", "-e",
              "inject=newfstatat:error=EIO:when=" + std::to_string(looks + 1) +
                  "+"}));
  EXPECT_EQ(run.err,
            "clients: Clients.txt: Input/output error; the client may have "
            "been added\n");
  EXPECT_EQ(run.files, Files({{"Clients.txt", kCorner + kBakery}}));
}

// An add's write that fails having written nothing, after another program
// appended to the ledger, is a plain failure: nothing of this run's is in
// the ledger, and nothing of the other program's is taken away.
TEST(FileFailure, AFailedEmptyWriteAfterAnotherProgramsAppendIsNotDone) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  Folder folder({{"Clients.txt", kCorner}});
  Process run(
      folder, "A\nBakery\n100\nexit\n",
      Injected({"Clients.txt"}, "write", "error=ENOSPC:delay_enter=1500000"));
  ASSERT_TRUE(run.WaitForOutput(kAskDebt));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  AppendToFile(folder.PathOf("Clients.txt"), kKiosk);
  Result result = run.Finish();
  EXPECT_EQ(result.err,
            "clients: Clients.txt: No space left on device; the client was not "
            "added\n");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kCorner + kKiosk}}));
}

// Another run makes the ledger between this add's look and its own making
// of it: the add takes that one, and is made.
TEST(FileFailure, ALedgerMadeByAnotherRunFirstIsAddedTo) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  const std::string input = "A\nBakery\n100\nexit\n";
  Result traced =
      RunProgram(input, {}, Traced({"Clients.txt"}, {"-o", kWrapperOutput}));
  int nth = 0;
  std::istringstream lines(traced.wrapper_output);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("openat(")) continue;
    ++nth;
    if (line.find("O_EXCL") != std::string::npos) break;
  }
  Result run = RunProgram(input, {},
                          FailingCall("Clients.txt", "openat", "EEXIST", nth));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
}

TEST(FileFailure, AWriteThatMustWaitIsToldWhenTheWaitFails) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  // The record's write finds the file not ready, as a non-blocking one
  // can be, and waits for it: a wait that fails is the write's failure, and
  // one that a signal interrupts is made again.
  struct Case {
    const char* at_wait;
    std::string err;
    std::string after;
  } cases[] = {
      {"error=ENOMEM",
       "clients: Clients.txt: Cannot allocate memory; the client was not "
       "added\n",
       kCorner},
      {"error=EINTR", "", kCorner + kBakery},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at_wait);
    Result run = RunProgram(
        "A\nBakery\n100\nexit\n", {{"Clients.txt", kCorner}},
        Traced({"Clients.txt"},
               {"-o", "/dev/null", "-e", "inject=write:error=EAGAIN:when=1",
                "-e", std::string("inject=poll:") + c.at_wait + ":when=1"}));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.after}}));
  }
}

TEST(FileFailure, AnAddedRecordIsKeptWhenOnlyTheCloseAfterItsSyncFails) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  // The record was on the disk once it was synced.
  Result run = RunProgram(
      "A\nBakery\n100\nexit\n", {{"Clients.txt", kCorner}},
      FailingCall("Clients.txt", "close", "EIO", kCommandsFileClose));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.files, Files({{"Clients.txt", kCorner + kBakery}}));
}

TEST(FileFailure, AnUndoneAddTouchesNothingOfAnotherProgram) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call";
  }
  // The record is held for two seconds once written, and its sync then
  // fails or meets a signal. Meanwhile another program puts a ledger of its
  // own in place, or appends to the ledger: what it wrote must stay whole.
  const std::string theirs = kCorner + kBakery;
  const std::string failed =
      "clients: Clients.txt: Input/output error; the client was not added\n";
  const std::string perhaps =
      "clients: Clients.txt: another program wrote after the record, which "
      "was left as it was; the client may have been added\n";
  struct Case {
    const char* what;
    const char* at_sync;
    bool new_ledger;       // or kCorner
    std::string appended;  // or, when empty, theirs put in the ledger's place
    std::string err;
    int status;
    std::string after;
  } cases[] = {
      {"failed, replaced", "error=EIO", false, "", failed, 255, theirs},
      {"failed new ledger, replaced", "error=EIO", true, "", failed, 255,
       theirs},
      {"signal on a new ledger, replaced", "signal=TERM", true, "", "",
       128 + SIGTERM, theirs},
      // The record cannot be undone without cutting what follows it, be it
      // as short as the line feeds a record may bring along.
      {"failed, appended to", "error=EIO", false, theirs, perhaps, 255,
       kCorner + kKiosk + theirs},
      {"signal, appended to", "signal=TERM", false, theirs, "", 128 + SIGTERM,
       kCorner + kKiosk + theirs},
      {"failed, two bytes appended", "error=EIO", false, "X\n", perhaps, 255,
       kCorner + kKiosk + "X\n"},
      {"signal, two bytes appended", "signal=TERM", false, "X\n", "",
       128 + SIGTERM, kCorner + kKiosk + "X\n"},
  };
  // All at once, so that the test waits out one hold rather than seven.
  std::vector<std::unique_ptr<Folder>> folders;
  std::vector<std::unique_ptr<Process>> runs;
  for (const Case& c : cases) {
    Files files = {{"theirs.txt", theirs}};
    if (!c.new_ledger) files["Clients.txt"] = kCorner;
    folders.push_back(std::make_unique<Folder>(files));
    runs.push_back(std::make_unique<Process>(
        *folders.back(), "A\nKiosk\n5\nexit\n",
        Traced(
            {"Clients.txt"},
            {"-o", "/dev/null", "-e", "inject=write:delay_exit=2000000:when=1",
             "-e", std::string("inject=fsync:") + c.at_sync + ":when=1"})));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const Folder& folder = *folders[i];
    SCOPED_TRACE(c.what);
    const std::string ours = (c.new_ledger ? "" : kCorner) + kKiosk;
    ASSERT_TRUE(WaitForContents(folder, "Clients.txt", ours))
        << "the record was never written";
    if (c.appended.empty()) {
      ASSERT_EQ(std::rename(folder.PathOf("theirs.txt").c_str(),
                            folder.PathOf("Clients.txt").c_str()),
                0);
    } else {
      std::ofstream(folder.PathOf("Clients.txt"), std::ios::app) << c.appended;
      ASSERT_EQ(std::remove(folder.PathOf("theirs.txt").c_str()), 0);
    }
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    Result result = runs[i]->Finish();
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(folders[i]->Contents(), Files({{"Clients.txt", c.after}}));
  }
}

TEST(FileFailure, AClearingThatFailsLeavesTheLedgerAsItWas) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  struct Case {
    const char* file;
    const char* call;
    const char* error;
    std::string err;
    std::string ledger_after;
  } cases[] = {
      {"temp.txt", "openat", "ENOSPC",
       "clients: temp.txt: No space left on device; the ledger was not "
       "emptied\n",
       kCorner},
      {"temp.txt", "fsync", "EIO",
       "clients: temp.txt: Input/output error; the ledger was not emptied\n",
       kCorner},
      {"temp.txt", "renameat", "EIO",
       "clients: Clients.txt: Input/output error; the ledger was not emptied\n",
       kCorner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.call);
    Result run = RunProgram("C\nC\nexit\n", {{"Clients.txt", kCorner}},
                            FailingCall(c.file, c.call, c.error));
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.ledger_after}}));
  }
}

TEST(FileFailure, AnUnsyncedFolderIsToldAfterTheChange) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  // An add syncs the folder only after making the ledger.
  for (const Command& c : kChangingCommands) {
    SCOPED_TRACE(c.input);
    const bool adds = &c == &kChangingCommands[0];
    Result run =
        RunProgram(c.input, adds ? Files{} : Files{{"Clients.txt", kLedger}},
                   FailingCall(".", "fsync", "EIO"));
    EXPECT_EQ(run.err,
              std::string("clients: the current folder: Input/output error; ") +
                  c.done + ", but this may not survive a power cut\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files,
              Files({{"Clients.txt", adds ? *c.after_none : c.after}}));
  }
}

TEST(FileFailure, ACrashAtAnyStepOfARewriteLeavesTheOldOrTheNewLedgerWhole) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call";
  }
  struct Step {
    const char* file;
    const char* call;
  } steps[] = {
      {"Clients.txt", "read"}, {"temp.txt", "openat"}, {"temp.txt", "write"},
      {"temp.txt", "fcntl"},   {"temp.txt", "fsync"},  {"temp.txt", "renameat"},
      {".", "fsync"},
  };
  for (const Command& c : kRewritingCommands) {
    for (const Step& step : steps) {
      // Emptying the ledger neither reads it nor writes its scratch file.
      const std::string call = step.call;
      if (c.input[0] == 'C' && (call == "read" || call == "write")) continue;
      SCOPED_TRACE(std::string(c.input) + " " + step.file + " " + call);
      Result run = RunProgram(c.input, {{"Clients.txt", kLedger}},
                              CrashingCall(step.file, step.call));
      EXPECT_EQ(run.status, 128 + 9);
      const std::string& ledger = run.files["Clients.txt"];
      EXPECT_TRUE(ledger == kLedger || ledger == c.after) << ledger;
    }
  }
}

TEST(FileFailure, AListingThatCannotReadToTheEndIsTold) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  Result run = RunProgram("B\nexit\n", {{"Clients.txt", kCorner}},
                          FailingCall("Clients.txt", "read", "EIO"));
  EXPECT_EQ(run.out, kBanner + kPass + kPass);
  EXPECT_EQ(run.err,
            "clients: Clients.txt: Input/output error; the ledger could not "
            "be listed in full\n");
}

}  // namespace
}  // namespace testing_clients
