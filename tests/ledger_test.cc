// Adding ("A"), listing ("B") and clearing ("C") through the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "expected_dialogue.h"
#include "program.h"
#include "store/page_buffer.h"

namespace testing_clients {
namespace {

// A dialogue as end of input leaves it: the line of the question that was
// never answered is not ended.
std::string CutOff(const std::string& dialogue) {
  return dialogue.substr(0, dialogue.size() - 1);
}

TEST(Append, WritesOneRecordPerEntry) {
  struct Case {
    std::string name;
    std::string debt;
    std::string ledger;
  } cases[] = {
      {"Corner Shop", "250", "Name: Corner Shop\n$ 250 in debt.\n\n"},
      {"", "5", "Name: \n$ 5 in debt.\n\n"},
      {"  Two  Spaces ", "1", "Name:   Two  Spaces \n$ 1 in debt.\n\n"},
      {"Name: $ 7", "7", "Name: Name: $ 7\n$ 7 in debt.\n\n"},
      {"X", "99.50", "Name: X\n$ 99.5 in debt.\n\n"},
      {"X", "12.345678", "Name: X\n$ 12.3457 in debt.\n\n"},
      {"X", "0", "Name: X\n$ 0 in debt.\n\n"},
      {"X", "-50", "Name: X\n$ -50 in debt.\n\n"},
      {"X", "0.00001", "Name: X\n$ 1e-05 in debt.\n\n"},
      {"X", "-0.004", "Name: X\n$ -0.004 in debt.\n\n"},
      {"X", "2e6", "Name: X\n$ 2e+06 in debt.\n\n"},
      {"X", "2000000", "Name: X\n$ 2e+06 in debt.\n\n"},
      {"X", ".5", "Name: X\n$ 0.5 in debt.\n\n"},
      {"X", "5.", "Name: X\n$ 5 in debt.\n\n"},
      {"X", "+1E3", "Name: X\n$ 1000 in debt.\n\n"},
      {"X", "\n\n  \t42", "Name: X\n$ 42 in debt.\n\n"},  // later line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " / " + c.debt);
    Result run = RunProgram("A\n" + c.name + "\n" + c.debt + "\nexit\n");
    // The debt's line feed stays unread: it is the next, empty, command.
    EXPECT_EQ(run.out, kBanner + kPass + kAddDialogue + kPass + kPass);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.ledger}}));
  }
}

TEST(Append, AddsAtTheEndAndKeepsDuplicates) {
  Result run = RunProgram("A\nCorner Shop\n250\nA\nCorner Shop\n250\n");
  EXPECT_EQ(run.files, Files({{"Clients.txt", kCorner + kCorner}}));
  EXPECT_EQ(run.status, 0);
}

// A ledger trimmed by hand, or by an editor that drops trailing empty
// lines, gets its empty last line back before the record.
TEST(Append, ANewRecordFollowsAnEmptyLine) {
  struct Case {
    const char* what;
    std::string before;
    std::string added_first;
  } cases[] = {
      {"empty", "", ""},
      {"as the program left it", kCorner, ""},
      {"CRLF", "Name: X\r\n$ 1 in debt.\r\n\r\n", ""},
      {"only a line feed", "\n", ""},
      {"no empty line", "Name: X\n$ 1 in debt.\n", "\n"},
      {"CRLF, no empty line", "Name: X\r\n$ 1 in debt.\r\n", "\n"},
      {"an unended line", "Name: X\n$ 1 in debt.", "\n\n"},
      {"one unended byte", "x", "\n\n"},
      // The line feed that ends the line makes it an empty CRLF line.
      {"a lone CR after a line", "x\n\r", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result run = RunProgram("A\nY\n2\nexit\n", {{"Clients.txt", c.before}});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files,
              Files({{"Clients.txt", c.before + c.added_first +
                                         "Name: Y\n$ 2 in debt.\n\n"}}));
  }
}

TEST(Append, WhatFollowsTheDebtIsTheNextCommandWord) {
  // " B" matches nothing; "\tB" neither. A CRLF line end leaves only a CR,
  // which is dropped: an empty command word.
  for (const char* rest : {" B", "\tB", "\r"}) {
    SCOPED_TRACE(rest);
    Result run =
        RunProgram(std::string("A\nCorner Shop\n250") + rest + "\nexit\n");
    EXPECT_EQ(run.out, kBanner + kPass + kAddDialogue + kPass + kPass);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kCorner}}));
  }
}

TEST(Append, RefusesADebtThatIsNotOneNumber) {
  const std::string not_a_number = "is not a number";
  struct Case {
    std::string debt;
    std::string why;
  } cases[] = {
      {"abc", not_a_number},
      {"1,000", not_a_number},
      {"100abc", not_a_number},
      {"25,50", not_a_number},
      {"0x10", not_a_number},
      {"1e", not_a_number},
      {"inf", not_a_number},
      {"nan", not_a_number},
      {"-", not_a_number},
      {".", not_a_number},
      {"$5", not_a_number},
      {"1,000 B", not_a_number},
      {"1e999", "is too large"},
      // Digits enough to be a number, but more than any amount needs.
      {std::string(2000, '1'), "is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debt.substr(0, 20));
    Result run = RunProgram("A\nBakery\n" + c.debt + "\nB\nexit\n",
                            {{"Clients.txt", kCorner}});
    // The rest of the debt's line is dropped, so "B" is the next command.
    EXPECT_EQ(run.out,
              kBanner + kPass + kAddDialogue + kPass + kCorner + kPass);
    EXPECT_EQ(run.err,
              "clients: the debt " + c.why + "; the client was not added\n");
    EXPECT_EQ(run.files, Files({{"Clients.txt", kCorner}}));
  }
}

TEST(Append, EndOfInputInTheDialogueAddsNothing) {
  struct Case {
    const char* input;
    std::string out;
  } cases[] = {
      {"A\n", CutOff(kAskName)},
      {"A\nBakery\n", CutOff(kAddDialogue)},
      {"A\nBakery\n  \n\n", CutOff(kAddDialogue)},
  };
  for (bool ledger_exists : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.input);
      Files files;
      if (ledger_exists) files["Clients.txt"] = kCorner;
      Result run = RunProgram(c.input, files);
      EXPECT_EQ(run.out, kBanner + kPass + c.out);
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.files, files);
    }
  }
}

TEST(Append, ADebtEndedByTheEndOfInputIsTaken) {
  Result run = RunProgram("A\nCorner Shop\n250");
  EXPECT_EQ(run.files, Files({{"Clients.txt", kCorner}}));
  EXPECT_EQ(run.status, 0);
}

TEST(Append, KeepsTheDefaultRenderingAfterAPayment) {
  Result run = RunProgram("P\nBakery\n25\nA\nKiosk\n2e6\n");
  EXPECT_EQ(
      run.files["Clients.txt"],
      "Name: Bakery\n$ -25.00 in debt.\n\nName: Kiosk\n$ 2e+06 in debt.\n\n");
}

TEST(Read, ListsEveryLineAsItStands) {
  std::string long_line(store::kBlockSize + store::kBlockSize / 2, 'x');
  // A CRLF whose CR is the last byte of a look-up's first block, which is
  // the edge of a listing's block too.
  const std::string filled(store::kBlockSize - 1, 'y');
  std::string straddling = filled + "\r\nz\r\n";
  // The same at the edge of a listing's smaller block.
  const std::string listing_filled(store::kListingBlockSize - 1, 'y');
  struct Case {
    std::string ledger;
    std::string listing;
  } cases[] = {
      {"", ""},
      {kCorner, kCorner},
      {kCorner + kCorner, kCorner + kCorner},
      {"Name: X\r\n$ 1 in debt.\r\n\r\n", "Name: X\n$ 1 in debt.\n\n"},
      {"a\nb", "a\nb\n"},      // a last line without a line feed
      {"a\rb\r\n", "a\rb\n"},  // a lone CR is part of its line
      {"a\r", "a\r\n"},
      {"\n\n", "\n\n"},
      {long_line + "\n" + kCorner, long_line + "\n" + kCorner},
      {straddling, filled + "\nz\n"},
      // ... and a lone CR there, and one that ends the ledger there.
      {filled + "\rz\n", filled + "\rz\n"},
      {filled + "\r", filled + "\r\n"},
      {listing_filled + "\r\nz\r\n", listing_filled + "\nz\n"},
      {listing_filled + "\rz\n", listing_filled + "\rz\n"},
      {listing_filled + "\r", listing_filled + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ledger.substr(0, 40));
    Result run = RunProgram("B\nexit\n", {{"Clients.txt", c.ledger}});
    EXPECT_EQ(run.out, kBanner + kPass + c.listing + kPass);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.ledger}}));
  }
}

TEST(Read, AMissingLedgerListsAsEmptyAndIsNotCreated) {
  Result run = RunProgram("B\nexit\n");
  EXPECT_EQ(run.out, kBanner + kPass + kPass);
  EXPECT_TRUE(run.files.empty());
}

TEST(End, EmptiesOrCreatesTheLedger) {
  for (bool ledger_exists : {false, true}) {
    Files files;
    if (ledger_exists) files["Clients.txt"] = kCorner + kCorner;
    Result run = RunProgram("C\nC\nB\nC\nC\nexit\n", files);
    EXPECT_EQ(run.out, kBanner + kPass + kClearConfirmation + kPass + kPass +
                           kClearConfirmation + kPass);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files, Files({{"Clients.txt", ""}}));
  }
}

TEST(Commands, LeaveAStrayScratchFileAlone) {
  Result run = RunProgram("A\nX\n1\nB\n", {{"temp.txt", "stray"}});
  EXPECT_EQ(run.files, Files({{"Clients.txt", "Name: X\n$ 1 in debt.\n\n"},
                              {"temp.txt", "stray"}}));
}

// A ledger marked read-only is not replaced, though replacing it would
// need only the folder's permission. (Root may change any file on Linux;
// permission_test.cc runs these as another user there.)
TEST(Commands, AReadOnlyLedgerIsNotReplaced) {
  if (!RunsWindowsProgram() && RunningAsRoot()) {
    GTEST_SKIP() << "root may change a read-only file";
  }
  for (const Command& c : kRewritingCommands) {
    SCOPED_TRACE(c.input);
    Folder folder({{"Clients.txt", kBakery}});
    ASSERT_EQ(chmod(folder.PathOf("Clients.txt").c_str(), 0444), 0);
    Result run = Process(folder, c.input).Finish();
    EXPECT_EQ(run.err,
              std::string("clients: Clients.txt: Permission denied; ") +
                  c.not_done + "\n");
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kBakery}}));
  }
}

}  // namespace
}  // namespace testing_clients
