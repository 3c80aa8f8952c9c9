// The durable append, in-process: the record lands whole, on a line of its
// own, or the ledger stays exactly as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "fixtures.h"
#include "store/ledger_change.h"
#include "unit/in_folder.h"

namespace unit {
namespace {

using testing_clients::kA;
using testing_clients::kB;  // the record that every case adds

struct Case {
  const char* what;
  Files before;
  Files after;
};

const Case kCases[] = {
    {"no ledger", {}, {{"Clients.txt", kB}}},
    {"an empty ledger", {{"Clients.txt", ""}}, {{"Clients.txt", kB}}},
    {"a ledger", {{"Clients.txt", kA}}, {{"Clients.txt", kA + kB}}},
    {"an open last line",
     {{"Clients.txt", "Name: A\n$ 1"}},
     {{"Clients.txt", "Name: A\n$ 1\n\n" + kB}}},
    {"no empty last line",
     {{"Clients.txt", "Name: A\r\n$ 1 in debt.\r\n"}},
     {{"Clients.txt", "Name: A\r\n$ 1 in debt.\r\n\n" + kB}}},
    {"an empty CRLF line",
     {{"Clients.txt", "\r\n"}},
     {{"Clients.txt", "\r\n" + kB}}},
};

class DurableAppend : public InFolder {
 protected:
  store::Status Append(const std::string& record) {
    store::LedgerChange add;
    store::Status s = add.BeginAppend(nullptr);
    return s.ok() ? add.Append(record) : s;
  }
};

TEST_F(DurableAppend, AddsTheRecordAtTheEnd) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset(c.before);
    store::Status s = Append(kB);
    EXPECT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(Contents(), c.after);
  }
}

// Each call that the append makes fails in turn: the ledger is then as it
// was (and there is none where there was none), unless the failure came
// once the record was on the disk, and says so.
TEST_F(DurableAppend, AnyFailingCallLeavesTheLedgerAsItWas) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ExpectEveryFailureLosesNothing(
        c.before, [this] { return Append(kB); }, c.after);
  }
}

}  // namespace
}  // namespace unit
