// A file-size limit (ulimit -f) is a file failure like a full disk: the
// write fails, the failure is told, nothing is left half-written, and the
// run goes on with what is typed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

// POSIX counts ulimit -f in blocks of 512 bytes.
constexpr size_t kLimit = 8192;
const std::vector<std::string> kLimited = {
    "sh", "-c", "ulimit -f " + std::to_string(kLimit / 512) + "; exec \"$@\"",
    "sh"};

// A file-size limit is a POSIX process limit.
class FileSizeLimit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram()) GTEST_SKIP() << "Windows has no file-size limit";
  }
};

TEST_F(FileSizeLimit, AWritePastItIsToldAndUndone) {
  const std::string beyond = RepeatedUntil(kKiosk, 2 * kLimit);
  const std::string long_name(2 * kLimit, 'x');
  const std::string add = "A\n" + long_name + "\n5\nexit\n";
  const std::string kept_balance =
      kAskName + kAskPayment + "\nBakery now owes you: $75.00\n";
  struct Case {
    const char* what;
    std::string input;
    Files before;
    std::string out;
    std::string err;
  } cases[] = {
      {"an add",
       add,
       {{"Clients.txt", kBakery}},
       kAddDialogue + kPass + kPass,
       "Clients.txt: File too large; the client was not added"},
      {"an add to no ledger",
       add,
       {},
       kAddDialogue + kPass + kPass,
       "Clients.txt: File too large; the client was not added"},
      {"a removal",
       "D\nD\nBakery\nexit\n",
       {{"Clients.txt", kBakery + beyond}},
       kRemoveConfirmation + kAskRemovedName + kPass,
       "temp.txt: File too large; no client was removed"},
      {"a payment",
       "P\nBakery\n25\nexit\n",
       {{"Clients.txt", kBakery + beyond}},
       kept_balance + kPass + kPass,
       "temp.txt: File too large; the payment was not recorded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result run = RunProgram(c.input, c.before, kLimited);
    EXPECT_EQ(run.out, kBanner + kPass + c.out);
    EXPECT_EQ(run.err, "clients: " + c.err + "\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, c.before);
  }
}

TEST_F(FileSizeLimit, AListingPastItIsAFailedStandardOutput) {
  // One listing fits, the second does not; the add after it still does.
  const std::string ledger = RepeatedUntil(kBakery, kLimit * 2 / 3);
  Result run =
      RunProgram("B\nB\nA\nKiosk\n5\nB\n", {{"Clients.txt", ledger}}, kLimited);
  const std::string would = kBanner + kPass + ledger + kPass + ledger;
  EXPECT_EQ(run.out, would.substr(0, kLimit));
  EXPECT_EQ(run.err, "clients: standard output: File too large\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.files, Files({{"Clients.txt", ledger + kKiosk}}));
}

}  // namespace
}  // namespace testing_clients
