// Users who share a folder, and a ledger in it. A rewrite ("C", "D", "P")
// by a user other than the ledger's owner makes the new ledger theirs: it
// goes ahead only where everyone who could read or write the ledger still
// can, and no one else; otherwise it is refused before anything is asked
// or written. A scratch file that another user left where this user may
// not remove it is refused as early.
//
// The users and groups exist only in a private mount namespace, whose
// /etc/passwd and /etc/group are the test's own: the machine's are never
// changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "expected_dialogue.h"
#include "owners.h"
#include "program.h"

namespace testing_clients {
namespace {

constexpr unsigned kAlice = 2001, kBob = 2002, kCarol = 2003;
constexpr unsigned kTeam = 3001, kStaff = 3002, kDesk = 3003;
// The owner of a ledger who has no entry in the user database.
constexpr unsigned kGone = 2009;

// Alice is in team (her own group) and staff; bob in staff (his own) and
// desk; carol in staff alone.
const Files kUserDatabase = {
    {"passwd",
     "root:x:0:0:root:/root:/bin/sh\n"
     "alice:x:2001:3001::/:/bin/sh\n"
     "bob:x:2002:3002::/:/bin/sh\n"
     "carol:x:2003:3002::/:/bin/sh\n"},
    {"group",
     "root:x:0:\n"
     "team:x:3001:\n"
     "staff:x:3002:alice\n"
     "desk:x:3003:bob\n"},
};

struct User {
  unsigned user;
  unsigned group;
  const char* groups;  // as a login gives them
};
constexpr User kAsAlice = {kAlice, kTeam, "3001,3002"};
constexpr User kAsBob = {kBob, kStaff, "3002,3003"};
constexpr User kAsCarol = {kCarol, kStaff, "3002"};

class SharedLedger : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "Windows files have no owners, groups or permission bits";
    if (!RunningAsRoot()) GTEST_SKIP() << "needs users of its own";
    // A chroot whose root is no mount point, or a container without the
    // right to mount, has no private mount namespace to give the users.
    static const Result probe =
        Process(folder_, "", {"unshare", "-m", "true"}).Finish();
    if (probe.status != 0) {
      GTEST_SKIP() << "no private mount namespace here: " << probe.err;
    }
  }

  // Runs `input` as `user`, who knows the users of kUserDatabase.
  Result RunAs(const User& user, const std::string& input) const {
    return Process(folder_, input, As(user)).Finish();
  }

  // The wrapper that runs the program so.
  std::vector<std::string> As(const User& user) const {
    return {"unshare",
            "-m",
            "sh",
            "-c",
            "mount --bind \"$1\" /etc/passwd && mount --bind \"$2\" /etc/group "
            "&& shift 2 && exec \"$@\"",
            "sh",
            users_.PathOf("passwd"),
            users_.PathOf("group"),
            "setpriv",
            "--reuid=" + std::to_string(user.user),
            "--regid=" + std::to_string(user.group),
            std::string("--groups=") + user.groups};
  }

  // The folder as `owner` has it, holding a ledger of Bakery as `ledger`
  // has it, with the access list `entries` (for setfacl) if any.
  void Make(const Owner& folder, const Owner& ledger,
            const char* entries = "") {
    SetOwner(folder_.path(), folder);
    std::remove(this->ledger().c_str());
    std::ofstream(this->ledger()) << kBakery;
    SetOwner(this->ledger(), ledger);
    if (*entries) GiveAccessList(this->ledger(), entries);
  }

  std::string ledger() const { return folder_.PathOf("Clients.txt"); }

  Folder users_{kUserDatabase};
  Folder folder_;
};

TEST_F(SharedLedger, ARewriteThatWouldChangeWhoMayUseTheLedgerIsRefusedFirst) {
  const std::string kGroupNotKept =
      "is in a group that this user is not in, which a rewrite could not "
      "keep: only a member of it, or root, may rewrite it";
  const std::string kOwnerWouldLose =
      "is another user's, who could no longer read or write it after a "
      "rewrite by this user: only its owner, or root, may rewrite it";
  const std::string kAccessListNotKept =
      "is another user's and has an access list, which a rewrite by this "
      "user could not keep: only its owner, or root, may rewrite it";
  struct Case {
    const char* what;
    Owner ledger;
    const char* entries;
    User runner;
    std::string why;
  } cases[] = {
      // The new ledger would be in carol's group, whose members could read
      // it, and alice could no longer.
      {"carol, let in by an access list, outside the ledger's group",
       {kAlice, kTeam, 0640},
       "u:2003:rw",
       kAsCarol,
       kGroupNotKept},
      // Bob may keep the group, but not the entry that lets him in.
      {"bob, let in by an access list",
       {kAlice, kStaff, 0640},
       "u:2002:rw",
       kAsBob,
       kAccessListNotKept},
      {"bob, on a ledger of a group its owner is not in",
       {kAlice, kDesk, 0660},
       "",
       kAsBob,
       kOwnerWouldLose},
      // The new ledger would be in staff, carol's group, whose members
      // (alice among them) would get none of the others' read and write.
      {"carol, on a ledger whose group may do less than others",
       {kAlice, kTeam, 0606},
       "",
       kAsCarol,
       kGroupNotKept},
      {"bob, on a ledger whose owner has no user entry",
       {kGone, kStaff, 0660},
       "",
       kAsBob,
       kOwnerWouldLose},
  };
  for (const Case& c : cases) {
    for (const Command& command : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.what) + ": " + command.input);
      // A build that cannot read access lists takes the mask for the
      // group's bits: the one row only an access list refuses is not its.
      if (!CLIENTS_HAVE_XATTR && c.why == kAccessListNotKept) continue;
      Make({0, 0, 0777}, c.ledger, c.entries);
      const std::string list = AccessListOf(ledger());
      const Owner owner = OwnerOf(ledger());
      Result run = RunAs(c.runner, command.input);
      EXPECT_EQ(run.err, "clients: Clients.txt: " + c.why + "; " +
                             command.not_done + "\n");
      if (command.IsPayment()) {
        // Before the payment is asked for.
        EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
      }
      EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kBakery}}));
      EXPECT_EQ(OwnerOf(ledger()), owner);
      EXPECT_EQ(AccessListOf(ledger()), list);
    }
  }
}

TEST_F(SharedLedger, ARewriteByAnotherUserKeepsWhoMayUseTheLedger) {
  struct Case {
    const char* what;
    Owner folder;
    Owner ledger;
    User runner;
    Owner after;
  } cases[] = {
      // The team's folder gives its files the team's group.
      {"bob, in the team's folder",
       {kAlice, kStaff, 02770},
       {kAlice, kStaff, 0660},
       kAsBob,
       {kBob, kStaff, 0660}},
      // Team's bits give no more than everyone's, so it need not be kept.
      {"carol, on a ledger anyone may write",
       {0, 0, 0777},
       {kAlice, kTeam, 0666},
       kAsCarol,
       {kCarol, kStaff, 0666}},
  };
  for (const Case& c : cases) {
    for (const Command& command : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.what) + ": " + command.input);
      Make(c.folder, c.ledger);
      Result run = RunAs(c.runner, command.input);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(OwnerOf(ledger()), c.after);
      // Alice still reads and writes her ledger.
      run = RunAs(kAsAlice, "A\nKiosk\n5\nB\nexit\n");
      EXPECT_EQ(run.err, "");
      EXPECT_TRUE(run.out.ends_with(kKiosk + kPass)) << run.out;
    }
  }
}

// What `user` (in `groups`) may do with a file of `file`'s owner, group
// and mode, as the system decides it: read 4, write 2.
unsigned AccessOf(unsigned user, const std::vector<unsigned>& groups,
                  const Owner& file) {
  unsigned shift = 0;
  if (user == file.user) {
    shift = 6;
  } else if (std::find(groups.begin(), groups.end(), file.group) !=
             groups.end()) {
    shift = 3;
  }
  return (file.mode >> shift) & 06;
}

// Bob rewrites alice's ledger, for every read and write bit of its owner,
// group and others, in a group that both, one, or neither of them is in.
// It goes ahead exactly where everyone (alice, bob, carol, and someone in
// no group of theirs) keeps the access they had, the new ledger being
// bob's, in its group where bob is in it and in his own otherwise; and it
// is refused, changing nothing, everywhere else.
TEST_F(SharedLedger, ARewriteByAnotherUserKeepsEveryonesAccessOrIsRefused) {
  constexpr unsigned kNobodysGroup = 3009;
  struct Party {
    unsigned user;
    std::vector<unsigned> groups;
  };
  const Party parties[] = {{kAlice, {kTeam, kStaff}},
                           {kBob, {kStaff, kDesk}},
                           {kCarol, {kStaff}},
                           {2010, {}}};
  int done = 0, refused = 0;
  for (unsigned group : {kStaff, kDesk, kTeam, kNobodysGroup}) {
    for (unsigned mode = 0; mode < 0777; ++mode) {
      if ((mode & 0111) != 0) continue;  // read and write bits only
      SCOPED_TRACE(std::to_string(group) + " " + std::to_string(mode));
      const Owner before = {kAlice, group, mode};
      const bool bob_in_group = group == kStaff || group == kDesk;
      const Owner after = {kBob, bob_in_group ? group : kStaff, mode};
      bool same = true;
      for (const Party& p : parties) {
        same = same && AccessOf(p.user, p.groups, before) ==
                           AccessOf(p.user, p.groups, after);
      }
      const bool bob_may = AccessOf(kBob, {kStaff, kDesk}, before) == 06;
      Make({0, kStaff, 0775}, before);
      Result run = RunAs(kAsBob, "D\nD\nBakery\nexit\n");
      if (same && bob_may) {
        ++done;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", ""}}));
        EXPECT_EQ(OwnerOf(ledger()), after);
      } else {
        ++refused;
        EXPECT_TRUE(run.err.ends_with("; no client was removed\n")) << run.err;
        EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kBakery}}));
        EXPECT_EQ(OwnerOf(ledger()), before);
      }
    }
  }
  EXPECT_EQ(done + refused, 256);
  EXPECT_GT(done, 0);
}

// The owner takes group write away while bob's removal waits for the
// lock: once it has the lock, the ledger as it is then refuses it.
TEST_F(SharedLedger, AModeChangedWhileARunWaitsIsWhatCounts) {
  for (const Command& command : kChangingCommands) {
    SCOPED_TRACE(command.input);
    Make({0, kStaff, 0775}, {kAlice, kStaff, 0660});
    auto held = std::make_unique<HeldLock>(ledger());
    ASSERT_TRUE(held->taken());
    Process run(folder_, command.input, As(kAsBob));
    ASSERT_TRUE(run.WaitForError("waiting"));
    ASSERT_EQ(chmod(ledger().c_str(), 0640), 0);
    held.reset();
    Result result = run.Finish();
    EXPECT_TRUE(
        result.err.ends_with("clients: Clients.txt: Permission "
                             "denied; " +
                             std::string(command.not_done) + "\n"))
        << result.err;
    EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kBakery}}));
    EXPECT_EQ(OwnerOf(ledger()), (Owner{kAlice, kStaff, 0640}));
  }
}

// The owner of a shared folder may replace any file in it: another user's
// stray temp.txt does not stop its rewrite.
TEST_F(SharedLedger, TheSharedFoldersOwnerReplacesAStrayScratchFile) {
  Make({kAlice, kTeam, 01777}, {kAlice, kTeam, 0600});
  std::ofstream(folder_.PathOf("temp.txt")) << "bob's\n";
  SetOwner(folder_.PathOf("temp.txt"), {kBob, kStaff, 0600});
  Result run = RunAs(kAsAlice, "D\nD\nBakery\nexit\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", ""}}));
}

// An add, which needs no scratch file, goes ahead beside it.
TEST_F(SharedLedger, AScratchFileThisUserMayNotRemoveIsRefusedFirst) {
  struct Case {
    const char* what;
    const char* scratch;  // kFolder, or a file's contents
    std::string why;
  } cases[] = {
      {"a file", "bob's\n",
       "is another user's (bob), which this user may not remove from a "
       "shared folder"},
      {"a folder", kFolder, "is a folder, which is left as it is"},
  };
  for (const Case& c : cases) {
    for (const Command& command : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.what) + ": " + command.input);
      // Bob left it in the shared folder where alice keeps her ledger.
      Make({0, 0, 01777}, {kAlice, kTeam, 0600});
      const std::string scratch = folder_.PathOf("temp.txt");
      if (c.scratch == kFolder) {
        ASSERT_EQ(mkdir(scratch.c_str(), 0755), 0);
      } else {
        std::ofstream(scratch) << c.scratch;
      }
      SetOwner(scratch, {kBob, kStaff, 0644});
      Result run = RunAs(kAsAlice, command.input);
      EXPECT_EQ(run.err,
                "clients: temp.txt: " + c.why + "; " + command.not_done + "\n");
      if (command.IsPayment()) {
        EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
      }
      EXPECT_EQ(folder_.Contents(),
                Files({{"Clients.txt", kBakery}, {"temp.txt", c.scratch}}));
      std::filesystem::remove_all(scratch);
    }
    Make({0, 0, 01777}, {kAlice, kTeam, 0600});
    std::ofstream(folder_.PathOf("temp.txt")) << "bob's\n";
    SetOwner(folder_.PathOf("temp.txt"), {kBob, kStaff, 0600});
    Result add = RunAs(kAsAlice, kEveryCommand[0].input);
    EXPECT_EQ(add.err, "");
    EXPECT_EQ(folder_.Contents()["Clients.txt"],
              kBakery + Record("Garage", "50"));
    std::filesystem::remove_all(folder_.PathOf("temp.txt"));
  }
}

}  // namespace
}  // namespace testing_clients
