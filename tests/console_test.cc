// The banner, the command words and the confirmation dialogues.
#include <gtest/gtest.h>

#include <string>

#include "program.h"

namespace testing_clients {
namespace {

const std::string kBannerText = kBanner;

TEST(Console, ExitAndEndOfInputEndTheRun) {
  struct Case {
    std::string input;
    std::string out;
    int status;
  } cases[] = {
      {"exit\n", kBannerText + kPass, 255},
      {"Exit\n", kBannerText + kPass, 255},
      {"exit", kBannerText + kPass, 255},  // last line without a line feed
      {"exit\r\n", kBannerText + kPass, 255},
      {"exit\nB\n", kBannerText + kPass, 255},  // nothing after exit runs
      {"", kBannerText, 0},
      {"\n", kBannerText + kPass, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result run = RunProgram(c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.files.empty());
  }
}

TEST(Console, WordsThatNameNoCommandOnlyEndThreeLines) {
  const char* words[] = {"",    "a",   "b",    "c",     "d",
                         "A ",  " A",  "EXIT", "exit ", "AA",
                         "\tB", "P P", "B\rB", "C\r\r", "x\xff\x01"};
  for (const char* word : words) {
    SCOPED_TRACE(word);
    Result run = RunProgram(std::string(word) + "\nexit\n");
    EXPECT_EQ(run.out, kBannerText + kPass + kPass);
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.files.empty());
  }
}

TEST(Console, AHugeCommandWordIsNotHeldWhole) {
  // The word starts like "exit" and is far longer than any command.
  std::string huge = "exit" + std::string(64 << 20, 'x');
  Result run = RunProgram(huge + "\nC\n" + huge + "\nexit\n",
                          {{"Clients.txt", "Name: X\n$ 1 in debt.\n\n"}},
                          MeasuringPeakMemory());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.files, Files({{"Clients.txt", "Name: X\n$ 1 in debt.\n\n"}}));
  EXPECT_LT(std::stol(run.wrapper_output), 48 << 10);
}

TEST(Console, ClearingIsCancelledByAnyOtherAnswer) {
  const std::string ledger = "Name: Bakery\n$ 100 in debt.\n\n";
  const std::string question =
      "Are you sure you wish to delete the entire file? You will lose the "
      "information.\nEnter C again, if you are sure: ";
  const char* answers[] = {"c", "C ", " C", "D", "", "CC", "exit"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    Result run = RunProgram(std::string("C\n") + answer + "\nexit\n",
                            {{"Clients.txt", ledger}});
    EXPECT_EQ(run.out, kBannerText + kPass + question + kPass);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", ledger}}));
  }
}

TEST(Console, RemovalIsCancelledByAnyOtherAnswer) {
  const std::string ledger = "Name: Bakery\n$ 100 in debt.\n\n";
  const std::string question =
      "Are you sure you wish to delete a client?\n"
      "If you are sure press D again.\n ";
  const char* answers[] = {"d", "D ", "C", "", "exit"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    // The name that would follow is then a command word that does nothing.
    Result run = RunProgram(std::string("D\n") + answer + "\nBakery\nexit\n",
                            {{"Clients.txt", ledger}});
    EXPECT_EQ(run.out, kBannerText + kPass + question + kPass + kPass);
    EXPECT_EQ(run.files, Files({{"Clients.txt", ledger}}));
  }
}

TEST(Console, EndOfInputAtAConfirmationCancels) {
  const std::string ledger = "Name: Bakery\n$ 100 in debt.\n\n";
  struct Case {
    const char* input;
    std::string ledger_after;
  } cases[] = {
      {"C\n", ledger},
      {"C\nC", ""},  // a last line without a line feed still confirms
      {"D\n", ledger},
      {"D\nD", ledger},  // confirmed, but no name was typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result run = RunProgram(c.input, {{"Clients.txt", ledger}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.ledger_after}}));
  }
}

TEST(Console, CarriageReturnsBeforeLineFeedsAreDropped) {
  Result run = RunProgram("C\r\nC\r\nexit\r\n",
                          {{"Clients.txt", "Name: X\n$ 1 in debt.\n\n"}});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.files, Files({{"Clients.txt", ""}}));
}

}  // namespace
}  // namespace testing_clients
