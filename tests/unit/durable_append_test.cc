// The durable append, in-process: the record lands whole, on a line of its
// own, or the ledger stays exactly as it was.
#include "store/durable_append.h"

#include <gtest/gtest.h>

#include <string>

#include "store/ledger_path.h"
#include "unit/in_folder.h"

namespace testing_clients {
namespace {

const std::string kRecord = "Name: B\n$ 2 in debt.\n\n";

class DurableAppend : public InFolder {
 protected:
  store::Status Append(const std::string& record) {
    store::LedgerPath where;
    store::Status s = where.Locate();
    return s.ok() ? store::DurableAppend(where, record) : s;
  }
};

TEST_F(DurableAppend, AddsTheRecordAtTheEnd) {
  struct Case {
    const char* what;
    const char* before;  // nullptr: no ledger
    std::string after;
  };
  const Case cases[] = {
      {"no ledger", nullptr, kRecord},
      {"an empty ledger", "", kRecord},
      {"a ledger", "Name: A\n$ 1 in debt.\n\n",
       "Name: A\n$ 1 in debt.\n\n" + kRecord},
      {"an open last line", "Name: A\n$ 1", "Name: A\n$ 1\n" + kRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    remove("Clients.txt");
    if (c.before != nullptr) Put("Clients.txt", c.before);
    store::Status s = Append(kRecord);
    EXPECT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(Contents(), Files({{"Clients.txt", c.after}}));
  }
}

TEST_F(DurableAppend, AFailedAppendLeavesTheLedgerAsItWas) {
  const std::string big(4096, 'x');
  for (const char* before : {"Name: A\n$ 1 in debt.\n\n", "Name: A\n$ 1"}) {
    SCOPED_TRACE(before);
    Put("Clients.txt", before);
    {
      FileSizeLimit limit(1024);
      EXPECT_EQ(Append(big).ToString(), "Clients.txt: File too large");
    }
    EXPECT_EQ(Contents(), Files({{"Clients.txt", before}}));
  }
}

TEST_F(DurableAppend, AFailedFirstAppendLeavesNoLedger) {
  FileSizeLimit limit(1024);
  EXPECT_FALSE(Append(std::string(4096, 'x')).ok());
  EXPECT_EQ(Contents(), Files());
}

}  // namespace
}  // namespace testing_clients
