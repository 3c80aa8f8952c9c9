// Another program that takes no lock (a shell's `>>`, an editor) may write
// the ledger while a command is at work: what it wrote is never lost, and a
// payment is refused before its question where the system would refuse to
// replace the ledger afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

// Runs `input`, held for two seconds before the scratch file is synced,
// and does `meanwhile` in that time.
Result RewriteWhile(const Folder& folder, const std::string& input,
                    const std::function<void()>& meanwhile) {
  return RunHeldWhile(folder, input, {"temp.txt", "fsync"}, meanwhile);
}

// Every test here holds the program at a call (strace) or marks files as
// only Linux can (chattr).
class OtherProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "strace and chattr cannot work on a Windows program";
  }
};

TEST_F(OtherProgram, ARecordAppendedDuringARewriteIsKept) {
  for (const Command& command : kRewritingCommands) {
    SCOPED_TRACE(command.input);
    Folder folder({{"Clients.txt", kBakery}});
    Result run = RewriteWhile(folder, command.input, [&] {
      AppendToFile(folder.PathOf("Clients.txt"), kKiosk);
    });
    EXPECT_EQ(run.err, std::string("clients: Clients.txt: was changed by "
                                   "another program meanwhile; ") +
                           command.not_done + "\n");
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kBakery + kKiosk}}));
  }
}

TEST_F(OtherProgram, AWriteInPlaceThatKeepsTheSizeIsSeenByTheTimeOfTheChange) {
  // "$ 100" written over with "$ 900": only the time of the last change
  // tells. The ledger's is set well into the past first, so that the
  // write's own cannot fall within the same tick of the clock.
  Folder folder({{"Clients.txt", kBakery}});
  const std::string ledger = folder.PathOf("Clients.txt");
  const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ledger.c_str(), past, 0), 0);
  const std::string theirs = Record("Bakery", "900");
  ASSERT_EQ(theirs.size(), kBakery.size());
  Result run = RewriteWhile(folder, "D\nD\nBakery\nexit\n", [&] {
    std::fstream(ledger, std::ios::in | std::ios::out | std::ios::binary)
        << theirs;
  });
  EXPECT_EQ(run.err,
            "clients: Clients.txt: was changed by another program meanwhile; "
            "no client was removed\n");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", theirs}}));
}

// A ledger that another program deletes during a rewrite stays deleted:
// the rewrite is refused, and puts no ledger back.
TEST_F(OtherProgram, ALedgerDeletedDuringARewriteIsNotBroughtBack) {
  Folder folder({{"Clients.txt", kLedger}});
  Result run = RunHeldWhile(
      folder, "D\nD\nBakery\nexit\n", Hold("temp.txt", "fsync"),
      [&] { ASSERT_EQ(unlink(folder.PathOf("Clients.txt").c_str()), 0); });
  EXPECT_EQ(run.err,
            "clients: Clients.txt: was replaced by another program meanwhile; "
            "no client was removed\n");
  EXPECT_EQ(folder.Contents(), Files{});
}

TEST_F(OtherProgram, WhatItWritesDuringARewriteOfNoLedgerIsKept) {
  // The rewrite made an empty ledger to lock. Another program writes to it,
  // or puts a ledger of its own in its place.
  struct Case {
    const char* what;
    bool replaces;
    const char* why;
  } cases[] = {
      {"written to", false, "was changed by another program meanwhile"},
      {"replaced", true, "was replaced by another program meanwhile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    Result run = RewriteWhile(folder, "C\nC\nexit\n", [&] {
      const std::string theirs =
          folder.PathOf(c.replaces ? "theirs.txt" : "Clients.txt");
      AppendToFile(theirs, kKiosk);
      if (c.replaces) {
        ASSERT_EQ(
            std::rename(theirs.c_str(), folder.PathOf("Clients.txt").c_str()),
            0);
      }
    });
    EXPECT_EQ(run.err, std::string("clients: Clients.txt: ") + c.why +
                           "; the ledger was not emptied\n");
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk}}));
  }
}

TEST_F(OtherProgram, WhatTheSystemKeepsFromBeingReplacedIsRefusedFirst) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs chattr";
  // The ledger, the scratch file an earlier run left, or the folder,
  // marked append-only or immutable: the rewrite could neither replace
  // the ledger nor clear the scratch file. A build that cannot see the
  // marks is refused by the system on the way, and still changes nothing.
  struct Case {
    const char* entry;
    const char* flag;
    const char* why;
    const char* why_unseen;  // where the marks cannot be seen
  } cases[] = {
      {"Clients.txt", "a", "Clients.txt: Operation not permitted",
       "Clients.txt: Operation not permitted"},
      {"Clients.txt", "i", "Clients.txt: Operation not permitted",
       "Clients.txt: Operation not permitted"},
      {"temp.txt", "a",
       "temp.txt: is marked append-only or immutable, so it cannot be "
       "removed",
       "temp.txt: Operation not permitted"},
      {"temp.txt", "i",
       "temp.txt: is marked append-only or immutable, so it cannot be "
       "removed",
       "temp.txt: Operation not permitted"},
      {".", "a",
       "the current folder: is marked append-only or immutable, so no file "
       "in it can be replaced",
       "temp.txt: Operation not permitted"},
  };
  const bool seen = CLIENTS_HAVE_FILE_FLAGS && CLIENTS_HAVE_STATX_ATTRIBUTES;
  for (const Case& c : cases) {
    for (const Command& command : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.entry) + " +" + c.flag + " " + command.input);
      Folder folder({{"Clients.txt", kBakery}, {"temp.txt", "left\n"}});
      const Files before = folder.Contents();
      const std::string path = folder.PathOf(c.entry);
      if (std::system(
              ("chattr +" + std::string(c.flag) + " " + path + " 2>/dev/null")
                  .c_str()) != 0) {
        GTEST_SKIP() << "the file system has no such flag";
      }
      Result run = Process(folder, command.input).Finish();
      std::system(("chattr -" + std::string(c.flag) + " " + path).c_str());
      EXPECT_EQ(run.err, std::string("clients: ") +
                             (seen ? c.why : c.why_unseen) + "; " +
                             command.not_done + "\n");
      if (command.IsPayment()) {
        // Refused before its question: the ledger's own mark refuses its
        // opening in any build. Where the marks are not seen, the others
        // are met only once its amount is typed.
        const bool met_late = !seen && std::string(c.entry) != "Clients.txt";
        const std::string asked = met_late ? kAskPayment + "\n" : "";
        EXPECT_EQ(run.out, kBanner + kPass + kAskName + asked + kPass + kPass);
      }
      EXPECT_EQ(folder.Contents(), before);
    }
  }
}

}  // namespace
}  // namespace testing_clients
