// The way to the ledger is walked as the system walks a path, and what was
// checked on the way is what is used: in a folder that everyone may write,
// another user cannot choose, with a link, a folder or a file planted there
// beforehand or in the middle of a command, which file a command changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

// A folder such as /tmp: everyone may write, owners alone delete.
constexpr unsigned kShared = 01777;

TEST(PlantedPath, TheWayIsResolvedAsTheSystemResolvesIt) {
  struct Case {
    const char* target;  // where Clients.txt leads
    const char* told;
  } cases[] = {
      {"other.txt/", "Not a directory"},
      {"other.txt/../new.txt", "Not a directory"},
      {"other.txt/.", "Not a directory"},
      {".", "Is a directory"},
      {"/", "Is a directory"},
      {"data/..", "Is a directory"},
  };
  for (const Case& c : cases) {
    for (const Command& command : kEveryCommand) {
      SCOPED_TRACE(std::string(command.input) + " through " + c.target);
      const Files before = {{"Clients.txt", Link(c.target)},
                            {"other.txt", kBakery},
                            {"data", kFolder}};
      Result run = RunProgram(command.input, before);
      EXPECT_EQ(run.err, std::string("clients: Clients.txt: ") + c.told + "; " +
                             command.not_done + "\n");
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.files, before);
    }
  }
}

TEST(PlantedPath, AsManyLinksAreFollowedAsTheSystemFollows) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP()
        << "Wine follows links itself and tells a loop as a read error";
  }
  for (int links : {40, 41}) {
    SCOPED_TRACE(links);
    Files files = {{"ledger.txt", kBakery}};
    for (int i = 1; i <= links; ++i) {
      std::string name = i == 1 ? "Clients.txt" : "hop" + std::to_string(i);
      files[name] =
          Link(i == links ? "ledger.txt" : "hop" + std::to_string(i + 1));
    }
    Result run = RunProgram("B\nexit\n", files);
    if (links == 40) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, kBanner + kPass + kBakery + kPass);
    } else {
      EXPECT_EQ(run.err,
                "clients: Clients.txt: Too many levels of symbolic links; "
                "the ledger could not be listed in full\n");
    }
  }
}

class SharedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "sticky folders and file owners are Linux's own";
    if (!RunningAsRoot()) GTEST_SKIP() << "needs files of another user";
  }
  // Makes `name` of `folder` another user's (65534), and shared if asked.
  static void GiveAway(const Folder& folder, const std::string& name,
                       unsigned mode = 0) {
    ASSERT_EQ(lchown(folder.PathOf(name).c_str(), 65534, 65534), 0) << name;
    if (mode != 0) {
      ASSERT_EQ(chmod(folder.PathOf(name).c_str(), mode), 0);
    }
  }
};

TEST_F(SharedFolder, AnotherUsersFolderOnTheWayIsNotEntered) {
  // Another user made shared/ledgers, which the link named before it was
  // there, and put in it a link to a file of the victim's.
  for (const Command& command : kEveryCommand) {
    SCOPED_TRACE(command.input);
    Folder folder({{"Clients.txt", Link("shared/ledgers/Clients.txt")},
                   {"shared/ledgers/Clients.txt", Link("../../victim.txt")},
                   {"victim.txt", kVictim}});
    ASSERT_EQ(chmod(folder.PathOf("shared").c_str(), kShared), 0);
    GiveAway(folder, "shared/ledgers");
    GiveAway(folder, "shared/ledgers/Clients.txt");
    const Files before = folder.Contents();
    Result run = Process(folder, command.input).Finish();
    EXPECT_EQ(run.err, std::string("clients: shared/ledgers: a folder that "
                                   "another user owns in a shared folder is "
                                   "not entered; ") +
                           command.not_done + "\n");
    EXPECT_EQ(folder.Contents(), before);
  }
}

TEST_F(SharedFolder, AnotherUsersLedgerThereIsListedButNotWritten) {
  // Another user made the file that the user's link named.
  for (const Command& command : kEveryCommand) {
    SCOPED_TRACE(command.input);
    Folder folder({{"Clients.txt", Link("shared/mine.txt")},
                   {"shared/mine.txt", kBakery}});
    ASSERT_EQ(chmod(folder.PathOf("shared").c_str(), kShared), 0);
    GiveAway(folder, "shared/mine.txt", 0666);
    const Files before = folder.Contents();
    Result run = Process(folder, command.input).Finish();
    if (command.IsListing()) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, kBanner + kPass + kBakery + kPass);
    } else {
      EXPECT_EQ(run.err, std::string("clients: shared/mine.txt: a file that "
                                     "another user owns in a shared folder "
                                     "is not written; ") +
                             command.not_done + "\n");
    }
    EXPECT_EQ(folder.Contents(), before);
  }
}

TEST_F(SharedFolder, OnlyAFolderBothWritableByAllAndStickyIsShared) {
  for (unsigned mode : {0777u, 01770u}) {
    SCOPED_TRACE(mode);
    Folder folder({{"Clients.txt", Link("data/hop")},
                   {"data/hop", Link("ledger.txt")},
                   {"data/ledger.txt", kBakery}});
    ASSERT_EQ(chmod(folder.PathOf("data").c_str(), mode), 0);
    GiveAway(folder, "data/hop");
    Result run = Process(folder, "D\nD\nBakery\nexit\n").Finish();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.Contents()["data/ledger.txt"], "");
  }
}

TEST_F(SharedFolder, ALedgerTheSystemWouldNotLetTheUserReplaceIsRefusedFirst) {
  // Root's ledger, which everyone may write, in root's shared folder: the
  // user may change it in place, but not replace it.
  Folder folder({{"Clients.txt", Link("shared/ledger.txt")},
                 {"shared/ledger.txt", kBakery}});
  ASSERT_EQ(chmod(folder.PathOf("shared").c_str(), kShared), 0);
  ASSERT_EQ(chmod(folder.PathOf("shared/ledger.txt").c_str(), 0666), 0);
  GiveAway(folder, "Clients.txt");
  const Files before = folder.Contents();
  for (const Command& command : kRewritingCommands) {
    SCOPED_TRACE(command.input);
    Result run = Process(folder, command.input, Unprivileged()).Finish();
    EXPECT_EQ(run.err, std::string("clients: Clients.txt: Operation not "
                                   "permitted; ") +
                           command.not_done + "\n");
    if (command.IsPayment()) {
      // Before the payment is asked for.
      EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
    }
    EXPECT_EQ(folder.Contents(), before);
  }
}

TEST(PlantedPath, AFolderSwappedAfterTheWalkIsNotFollowed) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call";
  }
  SKIP_UNLESS_BUILT_WITH(CLIENTS_HAVE_PINNED_WALK,
                         "hold the folders it walked (O_PATH)");
  // After the way to the ledger was checked, data becomes a link to the
  // victim's folder: the clearing stays in the folder that was checked.
  Folder folder({{"Clients.txt", Link("data/ledger.txt")},
                 {"data/ledger.txt", kBakery},
                 {"victim/ledger.txt", kVictim}});
  // Held at the lock on the ledger, the first call on it after the walk.
  Result run = RunHeldWhile(
      folder, "C\nC\nexit\n",
      {"data/ledger.txt", "fcntl", 1, kClearConfirmation}, [&] {
        ASSERT_EQ(rename(folder.PathOf("data").c_str(),
                         folder.PathOf("checked").c_str()),
                  0);
        ASSERT_EQ(symlink("victim", folder.PathOf("data").c_str()), 0);
      });
  EXPECT_EQ(run.err, "");
  Files after = folder.Contents();
  EXPECT_EQ(after["victim/ledger.txt"], kVictim);
  EXPECT_EQ(after["checked/ledger.txt"], "");
}

TEST(PlantedPath, ALedgerMadeALinkBeforeItIsOpenedIsRefused) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call";
  }
  Folder folder({{"Clients.txt", kBakery}, {"victim.txt", kVictim}});
  Result run = RunHeldWhile(
      folder, "A\nGarage\n50\nexit\n",
      {"Clients.txt", "openat", kCommandsLedgerOpen, kAskDebt}, [&] {
        ASSERT_EQ(unlink(folder.PathOf("Clients.txt").c_str()), 0);
        ASSERT_EQ(symlink("victim.txt", folder.PathOf("Clients.txt").c_str()),
                  0);
      });
  EXPECT_EQ(run.err,
            "clients: Clients.txt: was replaced by a link meanwhile; the "
            "client was not added\n");
  EXPECT_EQ(folder.Contents()["victim.txt"], kVictim);
}

}  // namespace
}  // namespace testing_clients
