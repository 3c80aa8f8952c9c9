// A Clients.txt that is a symbolic link (or a chain of them) is the file at
// its end, for every command: a rewrite replaces that file in its own
// folder and the link stays a link. A link that would turn a rewrite on
// something else is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

TEST(LinkedLedger, EveryCommandWorksOnTheFileAtTheEndOfTheLinks) {
  const std::string& ledger = kLedger;
  const Files shapes[] = {
      {{"Clients.txt", Link("data/ledger.txt")}},
      {{"Clients.txt", Link("hop")}, {"hop", Link("data/ledger.txt")}},
      {{"Clients.txt", Link("data/hop")}, {"data/hop", Link("ledger.txt")}},
      {{"Clients.txt", Link("./data/hop")},
       {"data/hop", Link("..//data/./ledger.txt")}},
  };
  for (Files before : shapes) {
    before["data/ledger.txt"] = ledger;
    for (const Command& c : kEveryCommand) {
      SCOPED_TRACE(std::string(c.input) + " through " + before["Clients.txt"]);
      Folder folder(before);
      Result run = Process(folder, c.input).Finish();
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 255);
      if (c.IsListing()) {
        EXPECT_EQ(run.out, kBanner + kPass + ledger + kPass);
      }
      // The links stay links; no scratch file is left anywhere.
      Files after = before;
      after["data"] = kFolder;
      after["data/ledger.txt"] = c.after;
      EXPECT_EQ(folder.Contents(), after);
    }
  }
}

TEST(LinkedLedger, AnAbsoluteLinkIsFollowedToo) {
  Folder folder({{"data/ledger.txt", kBakery + kKiosk}});
  ASSERT_EQ(symlink(folder.PathOf("data/ledger.txt").c_str(),
                    folder.PathOf("Clients.txt").c_str()),
            0);
  Result run = Process(folder, "D\nD\nBakery\nexit\n").Finish();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Contents()["data/ledger.txt"], kKiosk);
  EXPECT_EQ(folder.Contents()["Clients.txt"],
            Link(folder.PathOf("data/ledger.txt")));
}

TEST(LinkedLedger, ALinkThatRecordsNoSizeIsFollowedAsTheSystemFollowsIt) {
  if (RunsWindowsProgram()) GTEST_SKIP() << "/proc is Linux's own";
  // /proc/self and /proc/self/cwd record a size of 0, whatever their
  // targets: the run's own number, and its folder.
  const std::string link = "/proc/self/cwd/data/ledger.txt";
  for (const Command& c : kEveryCommand) {
    SCOPED_TRACE(c.input);
    Folder folder({{"Clients.txt", Link(link)}, {"data/ledger.txt", kLedger}});
    Result run = Process(folder, c.input).Finish();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", Link(link)},
                                        {"data", kFolder},
                                        {"data/ledger.txt", c.after}}));
  }
}

TEST(LinkedLedger, ALinkMadeLongerAsItIsReadIsReadWhole) {
  if (RunsWindowsProgram()) GTEST_SKIP() << "/proc is Linux's own";
  // A link of /proc/<pid>/fd/ leads where that descriptor of this test
  // leads, and records a size of 64 however long that is. The run is held
  // after it has looked at the link, at its reading of the target, while
  // the descriptor moves from a short path to one longer than that.
  const std::string longer = std::string(80, 'l') + ".txt";
  Folder folder({{"short.txt", kBakery}, {longer, kLedger}});
  const int fd = open(folder.PathOf("short.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string link =
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
  ASSERT_EQ(symlink(link.c_str(), folder.PathOf("Clients.txt").c_str()), 0);
  // Its first reading checks standard output, before the banner; the
  // second is the command's.
  Result run = RunHeldWhile(
      folder, "D\nD\nBakery\nexit\n", {link, "readlinkat", 2, kBanner}, [&] {
        const int moved = open(folder.PathOf(longer).c_str(), O_RDONLY);
        ASSERT_EQ(dup3(moved, fd, O_CLOEXEC), fd);
        close(moved);
      });
  close(fd);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", Link(link)},
                                      {"short.txt", kBakery},
                                      {longer, kKiosk}}));
}

TEST(LinkedLedger, ALinkToAFileNotMadeYetIsAnEmptyLedger) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "Wine follows a link itself: one that leads nowhere looks "
                    "like no file";
  }
  for (const Command& c : kEveryCommand) {
    SCOPED_TRACE(c.input);
    Folder folder(
        {{"Clients.txt", Link("data/ledger.txt")}, {"data", kFolder}});
    Result run = Process(folder, c.input).Finish();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 255);
    Files after = {{"Clients.txt", Link("data/ledger.txt")}, {"data", kFolder}};
    if (c.after_none) after["data/ledger.txt"] = *c.after_none;
    EXPECT_EQ(folder.Contents(), after);
  }
}

// One in a folder that is not there either lists as an empty ledger, and
// says nothing.
TEST(LinkedLedger, ALinkIntoAMissingFolderListsAsEmpty) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "Wine follows a link itself: one that leads nowhere looks "
                    "like no file";
  }
  const Files files = {{"Clients.txt", Link("missing/ledger.txt")}};
  Result run = RunProgram("B\nexit\n", files);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, RunProgram("B\nexit\n").out);
  EXPECT_EQ(run.files, files);
}

TEST(LinkedLedger, ALedgerReachedThroughTheScratchFileIsNotRewritten) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "Wine follows a link itself: one that leads nowhere looks "
                    "like no file";
  }
  const std::string ledger = kBakery + kKiosk;
  const Files shapes[] = {
      {{"Clients.txt", Link("temp.txt")}, {"temp.txt", ledger}},
      {{"Clients.txt", Link("temp.txt")}},
      {{"Clients.txt", Link("data/temp.txt")}, {"data/temp.txt", ledger}},
      // A link on the way that is the scratch file of the ledger's folder.
      {{"Clients.txt", Link("data/temp.txt")},
       {"data/temp.txt", Link("ledger.txt")},
       {"data/ledger.txt", ledger}},
  };
  for (const Files& before : shapes) {
    for (const Command& c : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.input) + " with " + before.at("Clients.txt"));
      Folder folder(before);
      Result run = Process(folder, c.input).Finish();
      EXPECT_EQ(run.err,
                std::string("clients: Clients.txt: leads to the scratch "
                            "file temp.txt, left as it is; ") +
                    c.not_done + "\n");
      EXPECT_EQ(run.status, 255);
      if (c.IsPayment()) {
        // Refused before the payment is asked for.
        EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
      }
      Files after = before;
      if (before.contains("data/temp.txt")) after["data"] = kFolder;
      EXPECT_EQ(folder.Contents(), after);
    }
  }
}

TEST(LinkedLedger, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "sticky folders and file owners are Linux's own";
  }
  if (!RunningAsRoot()) GTEST_SKIP() << "needs a link of another user";
  const std::string victim = kBakery + kKiosk;
  struct Shape {
    Files files;
    const char* given_away;  // the link that another user owns
  } shapes[] = {
      {{{"Clients.txt", Link("victim.txt")}, {"victim.txt", victim}},
       "Clients.txt"},
      // The user's own link, through another user's link to a folder.
      {{{"Clients.txt", Link("shared/victim.txt")},
        {"shared", Link("real")},
        {"real/victim.txt", victim}},
       "shared"},
  };
  for (const Shape& shape : shapes) {
    for (const Command& c : kEveryCommand) {
      SCOPED_TRACE(std::string(c.input) + " through " + shape.given_away);
      // A folder such as /tmp: everyone may write, owners alone delete.
      Folder folder(shape.files);
      ASSERT_EQ(chmod(folder.path().c_str(), 01777), 0);
      ASSERT_EQ(lchown(folder.PathOf(shape.given_away).c_str(), 65534, 65534),
                0);
      Files before = folder.Contents();
      Result run = Process(folder, c.input).Finish();
      EXPECT_EQ(run.err, std::string("clients: ") + shape.given_away +
                             ": a link that another user owns in a shared "
                             "folder is not followed; " +
                             c.not_done + "\n");
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(folder.Contents(), before);
    }
  }
}

TEST(LinkedLedger,
     ALinkInASharedFolderIsFollowedWhenItIsTheUsersOrTheFolderOwners) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "sticky folders and file owners are Linux's own";
  }
  if (!RunningAsRoot()) GTEST_SKIP() << "needs a folder of another user";
  struct Case {
    unsigned folder_owner, link_owner, ledger_owner;
    std::vector<std::string> as;  // how the program is run
  } cases[] = {
      {0, 0, 0, {}},                      // root's own link
      {65534, 65534, 65534, {}},          // the folder owner's, run by root
      {0, 65534, 65534, Unprivileged()},  // the user's own link
      {0, 0, 65534, Unprivileged()},      // the folder owner's, run by the user
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder_owner) + " " +
                 std::to_string(c.link_owner) +
                 (c.as.empty() ? " as root" : " as user"));
    Folder folder({{"Clients.txt", Link("ledger.txt")},
                   {"ledger.txt", kBakery + kKiosk}});
    ASSERT_EQ(chmod(folder.path().c_str(), 01777), 0);
    ASSERT_EQ(chown(folder.path().c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(lchown(folder.PathOf("Clients.txt").c_str(), c.link_owner,
                     c.link_owner),
              0);
    ASSERT_EQ(chown(folder.PathOf("ledger.txt").c_str(), c.ledger_owner,
                    c.ledger_owner),
              0);
    Result run = Process(folder, "D\nD\nBakery\nexit\n", c.as).Finish();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.Contents()["ledger.txt"], kKiosk);
  }
}

// Runs a removal of Bakery that stops for two seconds before syncing its
// scratch file in data/, and does `meanwhile` to the folder in that time.
Result RemoveWhile(const Folder& folder, void (*meanwhile)(const Folder&)) {
  return RunHeldWhile(folder, "D\nD\nBakery\nexit\n",
                      {"data/temp.txt", "fsync"}, [&] { meanwhile(folder); });
}

TEST(LinkedLedger, ALinkChangedDuringARewriteDoesNotRedirectIt) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call";
  }
  Folder folder({{"Clients.txt", Link("data/ledger.txt")},
                 {"data/ledger.txt", kBakery + kKiosk},
                 {"data/other.txt", kBakery}});
  Result run = RemoveWhile(folder, [](const Folder& f) {
    std::remove(f.PathOf("Clients.txt").c_str());
    ASSERT_EQ(symlink("data/other.txt", f.PathOf("Clients.txt").c_str()), 0);
  });
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", Link("data/other.txt")},
                                      {"data", kFolder},
                                      {"data/ledger.txt", kKiosk},
                                      {"data/other.txt", kBakery}}));
}

TEST(LinkedLedger, ALedgerReplacedByAnotherProgramDuringARewriteIsKept) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call";
  }
  Folder folder({{"Clients.txt", Link("data/ledger.txt")},
                 {"data/ledger.txt", kBakery + kKiosk},
                 {"data/other.txt", kBakery}});
  Result run = RemoveWhile(folder, [](const Folder& f) {
    ASSERT_EQ(std::rename(f.PathOf("data/other.txt").c_str(),
                          f.PathOf("data/ledger.txt").c_str()),
              0);
  });
  EXPECT_EQ(run.err,
            "clients: Clients.txt: was replaced by another program meanwhile; "
            "no client was removed\n");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", Link("data/ledger.txt")},
                                      {"data", kFolder},
                                      {"data/ledger.txt", kBakery}}));
}

}  // namespace
}  // namespace testing_clients
