// A ledger is replaced ("C", "D", "P") only where the user who runs the
// program could have changed the file in place, and a replaced ledger keeps
// its owner, group and permissions. Runs as an unprivileged user where the
// tests run as root, since root passes every permission check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

const std::string kLedger = "Name: Bakery\n$ 100 in debt.\n\n";

struct Owner {
  unsigned user;
  unsigned group;
  unsigned mode;

  bool operator==(const Owner&) const = default;
};

void PrintTo(const Owner& o, std::ostream* out) {
  *out << o.user << ":" << o.group << " " << std::oct << o.mode;
}

Owner OwnerOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {st.st_uid, st.st_gid, st.st_mode & 07777u};
}

void SetOwner(const std::string& path, const Owner& o) {
  ASSERT_EQ(chown(path.c_str(), o.user, o.group), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), o.mode), 0) << path;
}

// The running user's folder, holding a ledger with `ledger_owner`.
class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        chown(folder_.path().c_str(), UnprivilegedUser(), UnprivilegedUser()),
        0);
  }
  void MakeLedger(const Owner& owner) { SetOwner(ledger(), owner); }
  std::string ledger() const { return folder_.PathOf("Clients.txt"); }
  Result Run(const std::string& input, const std::string& groups = "") {
    return Process(folder_, input, Unprivileged(groups)).Finish();
  }

  Folder folder_{Files{{"Clients.txt", kLedger}}};
};

TEST_F(PermissionTest, ALedgerTheUserMayNotWriteIsNotReplaced) {
  const unsigned me = UnprivilegedUser();
  std::vector<Owner> ledgers = {{me, me, 0444}};  // made read-only by its owner
  // Another user's, which this one may not even read.
  if (RunningAsRoot()) ledgers.push_back({0, 0, 0600});
  for (const Owner& owner : ledgers) {
    for (const RefusableCommand& c : kRewrites) {
      SCOPED_TRACE(std::string(c.input) + " on " +
                   testing::PrintToString(owner));
      MakeLedger(owner);
      Result run = Run(c.input);
      EXPECT_EQ(run.err,
                std::string("clients: Clients.txt: Permission denied; ") +
                    c.not_done + "\n");
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kLedger}}));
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
  EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kLedger}}));
}

TEST_F(PermissionTest, ALedgerInAFolderTheUserMayNotWriteIsNotReplaced) {
  MakeLedger({UnprivilegedUser(), UnprivilegedUser(), 0644});
  ASSERT_EQ(chmod(folder_.path().c_str(), 0555), 0);
  for (const RefusableCommand& c : kRewrites) {
    SCOPED_TRACE(c.input);
    Result run = Run(c.input);
    EXPECT_EQ(run.err,
              std::string("clients: the current folder: Permission denied; ") +
                  c.not_done + "\n");
    EXPECT_EQ(folder_.Contents(), Files({{"Clients.txt", kLedger}}));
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

TEST_F(PermissionTest, RootKeepsTheOwnerGroupAndModeOfAnotherUsersLedger) {
  if (!RunningAsRoot()) GTEST_SKIP() << "only root may give a file away";
  const Owner owner = {65534, 65534, 0640};
  for (const RefusableCommand& c : kRewrites) {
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
