// Taking a payment ("P"/"p"): the lookup, the rewrite and their refusals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

#include "expected_dialogue.h"
#include "program.h"
#include "store/page_buffer.h"

namespace testing_clients {
namespace {

// "é", two bytes in UTF-8.
const std::string kAccented = "\xc3\xa9";

std::string Repeated(const std::string& text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// What a payment that goes through writes, up to the next command.
std::string Paid(const std::string& name, const std::string& balance) {
  return kAskName + kAskPayment + "\n" + name + " now owes you: $" + balance;
}

TEST(Payment, ReplacesTheClientsRecordsByOneWithTheNewBalance) {
  const std::string other = Record("Other", "7");
  // Fronts of several blocks, which a file system that shares blocks
  // shares with the new ledger (see removal_test.cc).
  const std::string front = FrontOf(5 * kSharedBlock + 1234);
  const std::string whole_blocks = FrontOf(6 * kSharedBlock);
  struct Case {
    std::string before;
    std::string input;  // after "P"
    std::string name;   // as the balance line shows it
    std::string shown;
    std::string after;
  } cases[] = {
      {kBakery, "Bakery\n25\n", "Bakery", "75.00", Record("Bakery", "75.00")},
      {Record("Kiosk", "10") + other + Record("Kiosk", "20") +
           Record("Kiosk", "30") + other,
       "Kiosk\n5\n", "Kiosk", "25.00",
       other + other + Record("Kiosk", "25.00")},
      {Record("Garage", "50"), "Garage\n80\n", "Garage", "-30.00",
       Record("Garage", "-30.00")},
      {kBakery + other, "Bakery\n0\n", "Bakery", "100.00",
       other + Record("Bakery", "100.00")},
      {Record("Florist", "10"), "Florist\n3.333\n", "Florist", "6.67",
       Record("Florist", "6.67")},
      {Record("Big", "2e+06"), "Big\n1\n", "Big", "1999999.00",
       Record("Big", "1999999.00")},
      {Record("Tiny", "0.001"), "Tiny\n0.005\n", "Tiny", "-0.00",
       Record("Tiny", "-0.00")},
      {other, "New\n25\n", "New", "-25.00", other + Record("New", "-25.00")},
      {"", "New\n25\n", "New", "-25.00", Record("New", "-25.00")},
      {kBakery, "bakery\n1\n", "bakery", "-1.00",
       kBakery + Record("bakery", "-1.00")},
      {kBakery, "\n\n  Bakery\n\n\t\n 25\n", "Bakery", "75.00",
       Record("Bakery", "75.00")},
      {"Name: A\r\n$ 9 in debt.\r\n\r\n" + other, "A\n1\n", "A", "8.00",
       other + Record("A", "8.00")},
      // A record without an amount, after one with it: the last amount wins.
      {Record("X", "10") + "Name: X", "X\n1\n", "X", "9.00",
       Record("X", "9.00")},
      // A copy whose last line is not empty gets an empty line first.
      {kBakery + "Name: Other\n$ 7 in debt.\n", "Bakery\n25\n", "Bakery",
       "75.00", other + Record("Bakery", "75.00")},
      {kBakery + "Name: Other\r\n$ 7 in debt.", "Bakery\n25\n", "Bakery",
       "75.00", other + Record("Bakery", "75.00")},
      {front + kBakery + other, "Bakery\n25\n", "Bakery", "75.00",
       front + other + Record("Bakery", "75.00")},
      {front + kBakery, "Bakery\n25\n", "Bakery", "75.00",
       front + Record("Bakery", "75.00")},
      {whole_blocks + kBakery, "Bakery\n25\n", "Bakery", "75.00",
       whole_blocks + Record("Bakery", "75.00")},
      {front + WithCrlf(other) + front + kBakery + WithCrlf(other),
       "Bakery\n25\n", "Bakery", "75.00",
       front + other + front + other + Record("Bakery", "75.00")},
      {front + kBakery + "Name: Other\r\n$ 7 in debt.", "Bakery\n25\n",
       "Bakery", "75.00", front + other + Record("Bakery", "75.00")},
      {front + other, "New\n25\n", "New", "-25.00",
       front + other + Record("New", "-25.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result run =
        RunProgram("P\n" + c.input + "exit\n", {{"Clients.txt", c.before}});
    // The payment's line feed is the next, empty, command word, whose
    // first line end ends the balance line.
    EXPECT_EQ(run.out, kBanner + kPass + Paid(c.name, c.shown) + kPass + kPass);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.after}}));
  }
}

TEST(Payment, ANewRecordNeverJoinsAnUnendedLastLine) {
  using store::kBlockSize;
  for (size_t length : {kBlockSize, 2 * kBlockSize, kBlockSize + 7}) {
    SCOPED_TRACE(length);
    std::string tail(length, 'y');
    Result run = RunProgram("P\nX\n5\nP\nX\n1\n",
                            {{"Clients.txt", Record("A", "1") + tail}});
    EXPECT_EQ(run.files,
              Files({{"Clients.txt", Record("A", "1") + tail + "\n\n" +
                                         Record("X", "-6.00")}}));
  }
}

// The filter drops the two lines after a key whatever they hold: a record
// added to a ledger that lost its last empty line would lose its key to
// the next payment of the client before it.
TEST(Payment, ARecordAddedToATrimmedLedgerKeepsItsName) {
  Result run = RunProgram("A\nDan\n5\nP\nCarol\n10\nexit\n",
                          {{"Clients.txt", "Name: Carol\n$ 30 in debt.\n"}});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.files,
      Files({{"Clients.txt", Record("Dan", "5") + Record("Carol", "20.00")}}));
}

TEST(Payment, TwoPaymentsInARowStartFromTheStoredAmount) {
  Result run = RunProgram("p\nFlorist\n3.333\nP\nFlorist\n3.333\n",
                          {{"Clients.txt", Record("Florist", "10")}});
  EXPECT_EQ(run.out, kBanner + kPass + Paid("Florist", "6.67") + kPass + kPass +
                         Paid("Florist", "3.34") + kPass);
  EXPECT_EQ(run.files, Files({{"Clients.txt", Record("Florist", "3.34")}}));
}

TEST(Payment, TheRestOfThePaymentsLineIsTheNextCommandWord) {
  struct Case {
    const char* input;
    std::string after_payment;
  } cases[] = {
      {"Bakery 40\nexit\n", kPass + kPass},  // the payment on the name's line
      {"Bakery\n40 B\nexit\n", kPass + kPass},  // " B" names no command
      {"Bakery\n40\nB\nexit\n",
       kPass + kPass + Record("Bakery", "60.00") + kPass},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result run =
        RunProgram(std::string("P\n") + c.input, {{"Clients.txt", kBakery}});
    EXPECT_EQ(run.out,
              kBanner + kPass + Paid("Bakery", "60.00") + c.after_payment);
    EXPECT_EQ(run.files, Files({{"Clients.txt", Record("Bakery", "60.00")}}));
  }
}

TEST(Payment, RefusedEntriesLeaveTheLedgerUntouched) {
  const std::string ledger = kBakery + Record("Huge", "1e+308") +
                             Record("Comma", "1,000") + Record("Word", "abc") +
                             "Name: Bare\n";
  const std::string asked = kAskName + kAskPayment + "\n";
  const std::string not_recorded = "; the payment was not recorded\n";
  const std::string long_name =
      "clients: a client's name for a payment has at most 55 bytes (a letter "
      "with an accent takes two or more); the payment was not recorded\n";
  const std::string nul_name =
      "clients: a client's name cannot hold a NUL byte; the payment was not "
      "recorded\n";
  struct Case {
    std::string input;  // after "P"; "B" then lists the ledger
    std::string out;
    std::string err;
  } cases[] = {
      {"Bakery\n1,000\n", asked,
       "clients: the payment is not a number" + not_recorded},
      {"Bakery\n25,50\n", asked,
       "clients: the payment is not a number" + not_recorded},
      {"Bakery\n10abc\n", asked,
       "clients: the payment is not a number" + not_recorded},
      {"Bakery\ninf\n", asked,
       "clients: the payment is not a number" + not_recorded},
      {"Bakery\n1e999\n", asked,
       "clients: the payment is too large" + not_recorded},
      {"Bakery\n" + std::string(2000, '1') + "\n", asked,
       "clients: the payment is too long" + not_recorded},
      {"Corner Shop\n", asked,  // "Shop" meets the payment's read
       "clients: the payment is not a number" + not_recorded},
      {"Huge\n-1e308\n", asked,
       "clients: the new balance is too large" + not_recorded},
      {"Comma\n", kAskName,
       "clients: the amount that the ledger holds for Comma is not a number" +
           not_recorded},
      {"Word 5\n", kAskName,
       "clients: the amount that the ledger holds for Word is not a number" +
           not_recorded},
      {"Bare\n", kAskName,
       "clients: the amount that the ledger holds for Bare is not a number" +
           not_recorded},
      {std::string(56, 'n') + " 5\n", kAskName, long_name},
      {Repeated(kAccented, 30) + " 5\n", kAskName, long_name},
      {std::string("Nul\0x 5\n", 8), kAskName, nul_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result run =
        RunProgram("P\n" + c.input + "B\nexit\n", {{"Clients.txt", ledger}});
    // The rest of the refused line is dropped: "B" is the next command.
    EXPECT_EQ(run.out, kBanner + kPass + c.out + kPass + ledger + kPass);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.files, Files({{"Clients.txt", ledger}}));
  }
}

// The word before the amount is passed over however long it is: here
// longer than the reader's two blocks, with the amount on the next line,
// as with a short one.
TEST(Payment, AWordBeforeTheAmountLongerThanTheReadersBlocksIsPassedOver) {
  auto pay = [](size_t length) {
    const std::string ledger =
        "Name: Bob\n" + std::string(length, '$') + "\n7 in debt.\n\n";
    return RunProgram("P\nBob\n2\nexit\n", {{"Clients.txt", ledger}});
  };
  const Result short_word = pay(1);
  const Result long_word = pay(3000000);
  EXPECT_NE(short_word.out.find("Bob now owes you: $5.00"), std::string::npos);
  EXPECT_EQ(long_word.err, "");
  EXPECT_EQ(long_word.out, short_word.out);
  EXPECT_EQ(long_word.files, short_word.files);
}

TEST(Payment, ANameOfFiftyFiveBytesIsTaken) {
  for (const std::string& name :
       {std::string(55, 'n'), Repeated(kAccented, 27) + "n"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(name.size(), 55u);
    Result run = RunProgram("P\n" + name + "\n5\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files, Files({{"Clients.txt", Record(name, "-5.00")}}));
  }
}

TEST(Payment, EndOfInputAtEitherPromptAbandonsIt) {
  for (const char* input :
       {"P\n", "P\n\n \n", "P\nBakery\n", "P\nBakery\n \n"}) {
    SCOPED_TRACE(input);
    Result run = RunProgram(input, {{"Clients.txt", kBakery}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
  }
}

// Where the file system shares blocks between files, a payment of a late
// client reads an unchanged ledger once: its look-up learns where the copy
// first changes the ledger, and the rewrite clones up to there without
// reading the front again.
TEST(Payment, OnAFileSystemThatClonesAnUnchangedLedgerIsReadOnce) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot trace a Windows program";
  }
  // The look-up keeps the ledger open for the rewrite only where its lock
  // belongs to the open file, on a file system it knows to clone.
  if (!(CLIENTS_HAVE_OFD_LOCKS && CLIENTS_HAVE_CLONE_RANGE &&
        CLIENTS_HAVE_FILE_SYSTEM_KIND)) {
    GTEST_SKIP() << "a build without CLIENTS_HAVE_OFD_LOCKS, "
                    "CLIENTS_HAVE_CLONE_RANGE or CLIENTS_HAVE_FILE_SYSTEM_KIND "
                    "does not keep the looked-up ledger open for the rewrite";
  }
  Folder folder({{"Clients.txt", FrontOf(64 * kSharedBlock) + kBakery}});
  struct statfs about;
  ASSERT_EQ(statfs(folder.path().c_str(), &about), 0);
  if (about.f_type != XFS_SUPER_MAGIC && about.f_type != BTRFS_SUPER_MAGIC) {
    GTEST_SKIP() << "the folder is on no file system that clones (see xfs.*)";
  }
  const size_t size = folder.Contents()["Clients.txt"].size();
  Result run = Process(folder, "P\nBakery\n25\nexit\n",
                       Traced({"Clients.txt"},
                              {"-o", kWrapperOutput, "-e", "trace=read"}))
                   .Finish();
  EXPECT_EQ(run.err, "");
  size_t read = 0;
  std::regex call("read\\(.*\\) = ([0-9]+)");
  std::istringstream lines(run.wrapper_output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch got;
    if (std::regex_search(line, got, call)) read += std::stoul(got[1]);
  }
  // The whole ledger once, and the rest after the cloned front.
  EXPECT_LT(read, size + 2 * kSharedBlock + kBakery.size());
  EXPECT_GE(read, size);
}

// The payment's rewrite goes by what its look-up learnt (where the copy
// first changes the ledger, which a file system that shares blocks clones
// up to) only while the ledger locked is the one read, unchanged. One put
// in its place, or changed in place by a program that takes no lock (the
// same size, a key line now in the front), between the question and the
// lock is searched anew: the payment ends as a fresh run on it would.
TEST(Payment, ALedgerChangedBetweenItsLookUpAndItsLockIsSearchedAgain) {
  const std::string front = FrontOf(5 * kSharedBlock + 1234);
  const std::string before = front + kKiosk + Record("Target", "100");
  // "Name: Client 1\n" made a key line and an empty one, of the same size.
  std::string changed = before;
  const size_t at = changed.find("Name: Client 1\n");
  changed.replace(at, 15, "Name: Target\n\n\n");
  ASSERT_EQ(changed.size(), before.size());
  const std::string typed = "P\nTarget\n5\nexit\n";
  const Result fresh = RunProgram(typed, {{"Clients.txt", changed}});
  ASSERT_EQ(fresh.err, "");
  for (bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "changed in place" : "replaced");
    Folder folder({{"Clients.txt", before}});
    Process run(folder);
    run.Type("P\nTarget\n");
    ASSERT_TRUE(run.WaitForOutput(kPaymentQuestion));
    const std::string ledger = folder.PathOf("Clients.txt");
    if (in_place) {
      int fd = open(ledger.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(pwrite(fd, changed.data() + at, 15, static_cast<off_t>(at)),
                15);
      close(fd);
    } else {
      AppendToFile(folder.PathOf("new.txt"), changed);
      ASSERT_EQ(rename(folder.PathOf("new.txt").c_str(), ledger.c_str()), 0);
    }
    run.Type("5\nexit\n");
    Result result = run.Finish();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, fresh.out);
    EXPECT_EQ(folder.Contents(), fresh.files);
  }
}

TEST(Payment, AFailedRewriteLeavesTheOldLedgerWhole) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  const std::string ledger = kBakery + kKiosk;
  for (const InjectedFailure& c : kRewriteFailures) {
    SCOPED_TRACE(std::string(c.file) + " " + c.call);
    Result run = RunProgram("P\nBakery\n25\nexit\n", {{"Clients.txt", ledger}},
                            FailingCall(c.file, c.call, c.error, c.nth));
    EXPECT_EQ(run.err, std::string("clients: ") + c.told +
                           "; the payment was not recorded\n");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", ledger}}));
    if (std::string(c.file) == "temp.txt" && std::string(c.call) != "openat") {
      // The balance was shown: its line is ended before the message, which
      // so stands on a line of its own. The rest of the line follows.
      EXPECT_EQ(run.out, kBanner + kPass + Paid("Bakery", "75.00") + "\n" +
                             kPass + kPass);
    } else if (std::string(c.file) == "temp.txt") {
      // Made with the ledger locked, before the balance is worked out.
      EXPECT_EQ(run.out, kBanner + kPass + kAskName + kAskPayment + "\n" +
                             kPass + kPass);
    }
  }
}

TEST(Payment, ALedgerThatCannotBeReadIsRefusedBeforeTheQuestion) {
  Result run = RunProgram("P\nBakery\n25\nexit\n", {{"Clients.txt", kFolder}});
  EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
  EXPECT_EQ(
      run.err,
      "clients: Clients.txt: Is a directory; the payment was not recorded\n");
}

}  // namespace
}  // namespace testing_clients
