// Looking a client up, and the payment's rewrite that looks the client up
// again while it copies the ledger: both read a client's records alike, on
// ordinary ledgers and odd ones, wherever a block of the buffer ends.
#include "engine/lookup.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/payment_record.h"
#include "ledger_rules.h"
#include "store/first_change.h"
#include "store/page_buffer.h"
#include "unit/in_folder.h"

namespace unit {
namespace {

using engine::RecordsSeen;

RecordsSeen Seen(const std::string& ledger, const std::string& name) {
  ReadableFile file(ledger);
  RecordsSeen found;
  EXPECT_TRUE(engine::LookUpIn(file.fd(), name, &found).ok());
  return found;
}

struct Case {
  const char* what;
  std::string ledger;
  RecordsSeen found;  // for the client A
};

const Case kCases[] = {
    {"no ledger", "", {}},
    {"one record", "Name: A\n$ 10 in debt.\n\n", {true, "10", false}},
    {"the last record counts",
     "Name: A\n$ 10 in debt.\n\nName: B\n$ 1 in debt.\n\n"
     "Name: A\n$ 20.00 in debt.\n\n",
     {true, "20.00", false}},
    {"other names only",
     "Name: AA\n$ 1 in debt.\n\nName: a\n$ 2 in debt.\n\n",
     {}},
    {"CRLF", "Name: A\r\n$ 3 in debt.\r\n\r\n", {true, "3", false}},
    {"words across lines",
     "Name: A\n\n\n  $\n\n 7 in debt.\n",
     {true, "7", false}},
    {"a name line read as words",
     "Name: A\nName: A\n$ 5 in debt.\n\n",
     {true, "A", false}},
    {"the rest of the amount's line is no name line",
     "Name: A\n$ 1 Name: A\n$ 2\n",
     {true, "1", false}},
    {"a key with no amount after it", "Name: A\n$", {true, "", false}},
    {"a last record after a full one",
     "Name: A\n$ 1 in debt.\n\nName: A\n",
     {true, "1", false}},
    {"an amount at the end, with no line feed",
     "Name: A\n$ 12",
     {true, "12", false}},
    {"the key's text ending a line longer than the buffer",
     std::string(store::kBlockSize, 'x') + "Name: A\n$ 9 in debt.\n\n",
     {}},
    {"an amount too long to be a number",
     "Name: A\n$ " + std::string(600, '9') + " in debt.\n\n",
     {true, std::string(512, '9'), true}},
};

TEST(LookUp, ReadsTheAmountOfTheLastRecord) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Seen(c.ledger, "A"), c.found);
  }
}

TEST(LookUp, FindsTheRecordWhereverTheBlockEnds) {
  const std::string record = "Name: A\r\n$ 10 in debt.\r\n\r\n";
  for (size_t size = store::kBlockSize - 40; size <= store::kBlockSize + 2;
       ++size) {
    SCOPED_TRACE(size);
    // Filler of short lines, then one long line, brings the record to the
    // edge at each of its bytes.
    std::string filler;
    while (filler.size() + 8 < size) filler += "Name: Z\n";
    filler += std::string(size - filler.size() - 1, 'z') + "\n";
    EXPECT_EQ(Seen(filler + record, "A"), (RecordsSeen{true, "10", false}));
    EXPECT_EQ(Seen(std::string(size - 1, 'x') + "\n" + record, "A"),
              (RecordsSeen{true, "10", false}));
  }
}

// What the look-up learns on the way of where a copy without the client's
// records first changes the ledger: the first key line, or the first CR of
// a CRLF, which the copy makes a line feed; the ledger's size where there
// is neither. The rewrite clones the ledger up to it, and a search of its
// own under the lock must find the same.
TEST(LookUp, LearnsWhereTheCopyFirstChangesTheLedger) {
  const size_t kLong = store::kBlockSize + 5;
  const std::string long_line = std::string(kLong, 'x') + "\n";
  const struct {
    std::string ledger;
    uint64_t first_change;
  } cases[] = {
      {"", 0},
      {"Name: B\n$ 1 in debt.\n\nName: A\n$ 2 in debt.\n\n", 22},
      {"Name: B\n$ 1 in debt.\r\n\nName: A\n$ 2 in debt.\n\n", 20},
      {"Name: B\n$ 1 in debt.\n\n", 22},
      {long_line + "Name: A\n$ 2 in debt.\n\n", kLong + 1},
      {long_line + "x\r\nName: A\n", kLong + 2},
      {std::string(kLong, 'x') + "\r\n", kLong},
      {"Name: B\nName: A", 8},
      {"x\nName: AA", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ledger.substr(0, 40));
    ReadableFile looked(c.ledger);
    RecordsSeen found;
    uint64_t learnt = 0;
    ASSERT_TRUE(engine::LookUpIn(looked.fd(), "A", &found, &learnt).ok());
    EXPECT_EQ(learnt, c.first_change);
    ReadableFile searched(c.ledger);
    uint64_t first = 0;
    ASSERT_TRUE(store::FindFirstChange(searched.fd(), "Name: A", &first).ok());
    EXPECT_EQ(first, c.first_change);
  }
}

class PaymentPass : public InFolder {};

// What the payment's rewrite leaves: the ledger without A's records, and
// A's new record at its end.
std::string Paid(const std::string& ledger) {
  return testing_clients::Appended(testing_clients::LedgerWithout(ledger, "A"),
                                   "Name: A\n$ 5.00 in debt.\n\n");
}

TEST_F(PaymentPass, FindsUnderTheLockWhatTheLookupFinds) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset({{"Clients.txt", c.ledger}});
    engine::LookedUp looked_up;
    ASSERT_TRUE(engine::LookUp("A", &looked_up).ok());
    ASSERT_EQ(looked_up.found, c.found);
    engine::PaymentRewrite rewrite;
    store::Status s = rewrite.Begin("A", nullptr, nullptr);
    ASSERT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(rewrite.found(), c.found);
    s = rewrite.Finish(5);
    EXPECT_TRUE(s.ok()) << s.ToString();
    EXPECT_EQ(Contents(), Files({{"Clients.txt", Paid(c.ledger)}}));
  }
}

// The balance is shown between the two steps; a payment that stops there
// leaves the ledger as it was.
TEST_F(PaymentPass, LeavesNothingWhenNotFinished) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Reset({{"Clients.txt", c.ledger}});
    {
      engine::PaymentRewrite rewrite;
      ASSERT_TRUE(rewrite.Begin("A", nullptr, nullptr).ok());
    }
    EXPECT_EQ(Contents(), Files({{"Clients.txt", c.ledger}}));
  }
}

}  // namespace
}  // namespace unit
