// A ledger is replaced ("C", "D", "P") only where the user who runs the
// program could have changed the file in place, and a replaced ledger keeps
// its owner, group, permissions, access list and user attributes. Runs as
// an unprivileged user where the tests run as root, since root passes every
// permission check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "expected_dialogue.h"
#include "owners.h"
#include "program.h"

namespace testing_clients {
namespace {

std::string AttributeOf(const std::string& path, const char* name) {
  char buf[1024];
  ssize_t n = getxattr(path.c_str(), name, buf, sizeof buf);
  if (n < 0) return errno == ENODATA ? "(none)" : strerror(errno);
  return std::string(buf, static_cast<size_t>(n));
}

void SetAttribute(const std::string& path, const char* name,
                  const std::string& value) {
  ASSERT_EQ(setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
      << name << ": " << strerror(errno);
}

// The running user's folder, holding a ledger with `ledger_owner`.
class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "Windows files have no owners, groups or permission bits";
    ASSERT_EQ(
        chown(folder_.path().c_str(), UnprivilegedUser(), UnprivilegedUser()),
        0);
  }
  void MakeLedger(const Owner& owner) { SetOwner(ledger(), owner); }
  // A new Clients.txt holding kBakery, with no access list even where the
  // folder has a default one.
  void MakeFreshLedger(const Owner& owner) {
    std::remove(ledger().c_str());
    std::ofstream(ledger()) << kBakery;
    if (removexattr(ledger().c_str(), kAccessList) != 0) {
      ASSERT_EQ(errno, ENODATA);
    }
    MakeLedger(owner);
  }
  std::string ledger() const { return folder_.PathOf("Clients.txt"); }
  Result Run(const std::string& input, const std::string& groups = "") {
    return Process(folder_, input, Unprivileged(groups)).Finish();
  }

  Folder folder_{Files{{"Clients.txt", kBakery}}};
};

TEST_F(PermissionTest, ALedgerTheUserMayNotWriteIsNotReplaced) {
  const unsigned me = UnprivilegedUser();
  std::vector<Owner> ledgers = {{me, me, 0444}};  // made read-only by its owner
  // Another user's, which this one may not even read.
  if (RunningAsRoot()) ledgers.push_back({0, 0, 0600});
  for (const Owner& owner : ledgers) {
    for (const Command& c : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.input) + " on " +
                   testing::PrintToString(owner));
      MakeLedger(owner);
      Result run = Run(c.input);
      EXPECT_EQ(run.err,
                std::string("clients: Clients.txt: Permission denied; ") +
                    c.not_done + "\n");
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kBakery}}));
      EXPECT_EQ(OwnerOf(ledger()), owner);
    }
  }
}

TEST_F(PermissionTest,
       APaymentOnALedgerTheUserMayNotWriteIsRefusedBeforeTheQuestion) {
  MakeLedger({UnprivilegedUser(), UnprivilegedUser(), 0444});
  Result run = Run("P\nBakery\n25\nexit\n");
  EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
  EXPECT_EQ(run.err,
            "clients: Clients.txt: Permission denied; the payment was not "
            "recorded\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kBakery}}));
}

TEST_F(PermissionTest, ALedgerInAFolderTheUserMayNotWriteIsNotReplaced) {
  MakeLedger({UnprivilegedUser(), UnprivilegedUser(), 0644});
  ASSERT_EQ(chmod(folder_.path().c_str(), 0555), 0);
  for (const Command& c : kRewritingCommands) {
    SCOPED_TRACE(c.input);
    Result run = Run(c.input);
    EXPECT_EQ(run.err,
              std::string("clients: the current folder: Permission denied; ") +
                  c.not_done + "\n");
    EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kBakery}}));
  }
  // A payment is refused before its question.
  Result run = Run("P\nBakery\n25\nexit\n");
  EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
}

TEST_F(PermissionTest, TheNewLedgerIsNeverOpenToOthersOnTheWay) {
  // Made for the owner alone, it gets the old ledger's permissions only
  // once its owner and group are right; a file once opened stays readable
  // through its descriptor.
  MakeLedger({UnprivilegedUser(), UnprivilegedUser(), 0600});
  Result run = Process(folder_, "D\nD\nBakery\nexit\n",
                       Traced({"temp.txt"},
                              {"-e", "trace=openat", "-o", kWrapperOutput}))
                   .Finish();
  EXPECT_EQ(run.err, "");
  EXPECT_NE(
      run.wrapper_output.find("O_CREAT|O_EXCL|O_NOFOLLOW|O_CLOEXEC, 0600)"),
      std::string::npos)
      << run.wrapper_output;
  EXPECT_EQ(OwnerOf(ledger()),
            (Owner{UnprivilegedUser(), UnprivilegedUser(), 0600}));
}

TEST_F(PermissionTest, TheNewLedgerLetsNoOneInBeforeItsAccessListIsRight) {
  // The folder's default list lets 12345 in, and so would the scratch
  // file's if its mask let anyone but the owner in. Killed as it is about
  // to set the ledger's list, or to drop the one it took from the folder,
  // the run leaves the scratch file as it was then. A build that keeps no
  // lists is killed as it is about to set the ledger's mode.
  GiveAccessList(folder_.path(), "d:u:12345:rw");
  struct Step {
    const char* ledger_entries;  // "" for a ledger without a list
    const char* call;
  };
  const std::vector<Step> steps =
      CLIENTS_HAVE_XATTR
          ? std::vector{Step{"u:12345:r", "fsetxattr"},
                        Step{"", "fremovexattr"}}
          : std::vector{Step{"u:12345:r", "fchmod"}, Step{"", "fchmod"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.call);
    MakeFreshLedger({UnprivilegedUser(), UnprivilegedUser(), 0640});
    if (*step.ledger_entries) GiveAccessList(ledger(), step.ledger_entries);
    Result run = Process(folder_, "D\nD\nBakery\nexit\n",
                         CrashingCall("temp.txt", step.call))
                     .Finish();
    EXPECT_EQ(run.status, 128 + SIGKILL);
    ASSERT_EQ(folder_.Contents().count("temp.txt"), 1u);
    EXPECT_EQ(OwnerOf(folder_.PathOf("temp.txt")).mode & 077, 0u)
        << AccessListOf(folder_.PathOf("temp.txt"));
  }
}

TEST_F(PermissionTest, ARewriteKeepsTheAccessListAndTheUsersAttributes) {
  SKIP_UNLESS_BUILT_WITH(CLIENTS_HAVE_XATTR, "keep access lists");
  if (!RunningAsRoot()) GTEST_SKIP() << "needs a ledger of another user";
  struct Ledger {
    const char* what;
    Owner owner;
    const char* entries;  // for setfacl
    bool run_unprivileged;
  };
  // As setfacl leaves them: the group's bits in the mode show the mask.
  const Ledger ledgers[] = {
      {"root's, which lets user 65534 read and write it",
       {0, 0, 0600},
       "u:65534:rw,g::-,m::rw",
       false},
      {"user 65534's own, which lets group 100 read it",
       {65534, 65534, 0600},
       "g:100:r,g::-,m::r",
       true},
  };
  for (const Ledger& l : ledgers) {
    for (const Command& c : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.input) + " on " + l.what);
      MakeFreshLedger(l.owner);
      GiveAccessList(ledger(), l.entries);
      SetAttribute(ledger(), "user.colour", "green");
      SetAttribute(ledger(), "user.checked", std::string("by\0Ann", 6));
      // Not the user's to give: a new file gets the system's own.
      SetAttribute(ledger(), "trusted.note", "root's");
      const std::string list = AccessListOf(ledger());
      const Owner owner = OwnerOf(ledger());
      Result run = l.run_unprivileged ? Run(c.input)
                                      : Process(folder_, c.input).Finish();
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(AccessListOf(ledger()), list);
      EXPECT_EQ(OwnerOf(ledger()), owner);
      EXPECT_EQ(AttributeOf(ledger(), "user.colour"), "green");
      EXPECT_EQ(AttributeOf(ledger(), "user.checked"),
                std::string("by\0Ann", 6));
      EXPECT_EQ(AttributeOf(ledger(), "trusted.note"), "(none)");
      // User 65534 may still read it.
      EXPECT_EQ(Run("B\nexit\n").err, "");
    }
  }
}

TEST_F(PermissionTest, ALedgerWithoutAnAccessListGetsNoneFromItsFolder) {
  SKIP_UNLESS_BUILT_WITH(CLIENTS_HAVE_XATTR,
                         "drop the access list a folder gives a new file");
  GiveAccessList(folder_.path(), "d:u:12345:rw");
  const Owner owner = {UnprivilegedUser(), UnprivilegedUser(), 0640};
  for (const Command& c : kRewritingCommands) {
    SCOPED_TRACE(c.input);
    MakeFreshLedger(owner);
    Result run = Run(c.input);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(AttributeOf(ledger(), kAccessList), "(none)");
    EXPECT_EQ(OwnerOf(ledger()), owner);
  }
  // With no ledger before, the new one is a new file, as the folder has it.
  std::remove(ledger().c_str());
  EXPECT_EQ(Run("C\nC\nexit\n").err, "");
  EXPECT_NE(AttributeOf(ledger(), kAccessList), "(none)");
}

TEST_F(PermissionTest, ALedgerWhoseAttributesCannotBeKeptIsNotReplaced) {
  SKIP_UNLESS_BUILT_WITH(CLIENTS_HAVE_XATTR,
                         "read or keep access lists and attributes");
  // The ledger has one user attribute, set first, and maybe an access
  // list, set second.
  struct Failure {
    InjectedFailure failure;
    int nth;
    bool access_list;
  };
  const Failure failures[] = {
      {{"Clients.txt", "flistxattr", "EIO", "Clients.txt: Input/output error"},
       1,
       true},
      {{"Clients.txt", "fgetxattr", "EIO", "Clients.txt: Input/output error"},
       1,
       true},
      {{"temp.txt", "fsetxattr", "EPERM", "temp.txt: Operation not permitted"},
       1,
       true},
      {{"temp.txt", "fsetxattr", "EOPNOTSUPP",
        "temp.txt: Operation not supported"},
       2,
       true},
      {{"temp.txt", "fremovexattr", "EIO", "temp.txt: Input/output error"},
       1,
       false},
  };
  for (const Failure& f : failures) {
    for (const Command& c : kRewritingCommands) {
      SCOPED_TRACE(std::string(c.input) + " with " + f.failure.call + " " +
                   f.failure.error);
      MakeFreshLedger({UnprivilegedUser(), UnprivilegedUser(), 0600});
      SetAttribute(ledger(), "user.colour", "green");
      if (f.access_list) GiveAccessList(ledger(), "u:12345:rw");
      const std::string list = AccessListOf(ledger());
      Result run = Process(folder_, c.input,
                           FailingCall(f.failure.file, f.failure.call,
                                       f.failure.error, f.nth))
                       .Finish();
      EXPECT_EQ(run.err, std::string("clients: ") + f.failure.told + "; " +
                             c.not_done + "\n");
      EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kBakery}}));
      EXPECT_EQ(AccessListOf(ledger()), list);
      EXPECT_EQ(AttributeOf(ledger(), "user.colour"), "green");
    }
  }
}

TEST(Permission, ALedgerOnAFileSystemWithoutAttributesIsReplaced) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  // Such a file system answers a listing of a file's attributes with
  // ENOTSUP (on Linux the same number as EOPNOTSUPP, strace's name for
  // it): the ledger has none to keep.
  for (const Command& c : kRewritingCommands) {
    SCOPED_TRACE(c.input);
    Result run =
        RunProgram(c.input, {{"Clients.txt", kLedger}},
                   FailingCall("Clients.txt", "flistxattr", "EOPNOTSUPP"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.after}}));
  }
}

TEST_F(PermissionTest, RootKeepsTheOwnerGroupAndModeOfAnotherUsersLedger) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root may give a file away";
  const Owner owner = {65534, 65534, 0640};
  for (const Command& c : kRewritingCommands) {
    SCOPED_TRACE(c.input);
    MakeLedger(owner);
    Result run = Process(folder_, c.input).Finish();
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(OwnerOf(ledger()), owner);
  }
}

TEST_F(PermissionTest, AUserKeepsTheGroupOfAGroupLedger) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs a ledger of another user";
  // Root's ledger, which group 100 may write; the user is in that group,
  // so the group is kept, though the new file is the user's own.
  MakeLedger({0, 100, 0664});
  Result run = Run("D\nD\nBakery\nexit\n", "100");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", ""}}));
  EXPECT_EQ(OwnerOf(ledger()), (Owner{UnprivilegedUser(), 100, 0664}));
}

}  // namespace
}  // namespace testing_clients
