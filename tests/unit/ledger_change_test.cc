// The replacement of the ledger, in-process: committed, it puts the new
// contents in the ledger's place; dropped or failing, it leaves the ledger
// as it was and no scratch file behind.
#include "store/ledger_change.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fixtures.h"
#include "store/page_buffer.h"
#include "unit/in_folder.h"

namespace unit {
namespace {

using store::LedgerChange;
using store::Status;

const Files kLedger = {{"Clients.txt", testing_clients::kA}};

class ReplacementTest : public InFolder {
 protected:
  ReplacementTest() : InFolder(kLedger) {}
};

TEST_F(ReplacementTest, CommittedItIsTheLedger) {
  namespace fs = std::filesystem;
  // Permission bits are POSIX's; on Windows only the contents are kept.
  const auto kMode =
      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions("Clients.txt", kMode);
  {
    LedgerChange r;
    ASSERT_TRUE(r.BeginRewrite(nullptr).ok());
    EXPECT_TRUE(r.old_ledger() >= 0);
    ASSERT_TRUE(r.Write("new\n").ok());
    Status s = r.Commit();
    EXPECT_TRUE(s.ok()) << s.ToString();
  }
  EXPECT_EQ(Contents(), Files({{"Clients.txt", "new\n"}}));
#ifndef _WIN32
  EXPECT_EQ(fs::status("Clients.txt").permissions(), kMode);
#endif
}

TEST_F(ReplacementTest, DroppedItLeavesTheLedger) {
  {
    LedgerChange r;
    ASSERT_TRUE(r.BeginRewrite(nullptr).ok());
    ASSERT_TRUE(r.Write("new\n").ok());
  }
  EXPECT_EQ(Contents(), kLedger);
}

TEST_F(ReplacementTest, AFailedWriteLeavesTheLedger) {
  {
    LedgerChange r;
    ASSERT_TRUE(r.BeginRewrite(nullptr).ok());
    InjectedFault disk_full(1, ENOSPC);  // the write of the large piece
    Status s = r.Write(std::string(2 * store::kBlockSize + 1, 'x'));
    if (s.ok()) s = r.Commit();
    EXPECT_EQ(s.ToString(), "temp.txt: No space left on device");
  }
  EXPECT_EQ(Contents(), kLedger);
}

TEST_F(ReplacementTest, ALedgerReplacedMeanwhileIsNotReplacedAgain) {
  {
    LedgerChange r;
    ASSERT_TRUE(r.BeginRewrite(nullptr).ok());
    ASSERT_TRUE(r.Write("new\n").ok());
    ASSERT_EQ(rename("Clients.txt", "moved.txt"), 0);
    Put("Clients.txt", "another program's\n");
    EXPECT_EQ(r.Commit().ToString(),
              "Clients.txt: was replaced by another program meanwhile");
  }
  EXPECT_EQ(Contents(), Files({{"Clients.txt", "another program's\n"},
                               {"moved.txt", kLedger.at("Clients.txt")}}));
}

TEST_F(ReplacementTest, ALedgerThatIsAFolderIsRefused) {
  Reset({{"Clients.txt", kFolder}});
  {
    LedgerChange r;
    EXPECT_EQ(r.BeginRewrite(nullptr).ToString(),
              "Clients.txt: Is a directory");
  }
  EXPECT_EQ(Contents(), Files({{"Clients.txt", kFolder}}));
}

TEST_F(ReplacementTest, WithNoLedgerItMakesOne) {
  Reset({});
  {
    LedgerChange r;
    ASSERT_TRUE(r.BeginRewrite(nullptr).ok());
    // An empty one, made to be locked, beside the new one.
    EXPECT_EQ(Contents(), Files({{"Clients.txt", ""}, {"temp.txt", ""}}));
    ASSERT_TRUE(r.Commit().ok());
  }
  EXPECT_EQ(Contents(), Files({{"Clients.txt", ""}}));
  // One dropped before its commit takes the ledger it made along.
  Reset({});
  {
    LedgerChange r;
    ASSERT_TRUE(r.BeginRewrite(nullptr).ok());
  }
  EXPECT_EQ(Contents(), Files({}));
}

}  // namespace
}  // namespace unit
