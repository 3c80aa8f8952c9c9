// The banner, the command words and the confirmation dialogues.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_dialogue.h"
#include "owners.h"
#include "program.h"

namespace testing_clients {
namespace {

// Each case pairs typed input with the output and status it must give. An "exit" line, in any case
// and with or without a line feed or a carriage return, ends the run with 255. Running out of
// input ends it with 0, and an empty input shows only the banner. Each command line read adds one
// kPass.
TEST(Console, ExitAndEndOfInputEndTheRun) {
  struct Case {
    std::string input;
    std::string out;
    int status;
  } cases[] = {
      {"exit\n", kBanner + kPass, 255},
      {"Exit\n", kBanner + kPass, 255},
      {"exit", kBanner + kPass, 255},  // last line without a line feed
      {"exit\r\n", kBanner + kPass, 255},
      {"exit\nB\n", kBanner + kPass, 255},  // nothing after exit runs
      {"", kBanner, 0},
      {"\n", kBanner + kPass, 0},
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

// Near misses of a command are each just a line that prints one kPass and touches no file: the
// wrong case, added spaces, tabs or carriage returns inside the word, or a doubled letter. The
// second kPass then comes from the following "exit".
TEST(Console, WordsThatNameNoCommandOnlyEndThreeLines) {
  const char* words[] = {"",    "a",   "b",    "c",     "d",
                         "A ",  " A",  "EXIT", "exit ", "AA",
                         "\tB", "P P", "B\rB", "C\r\r", "x\xff\x01"};
  for (const char* word : words) {
    SCOPED_TRACE(word);
    Result run = RunProgram(std::string(word) + "\nexit\n");
    EXPECT_EQ(run.out, kBanner + kPass + kPass);
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.files.empty());
  }
}

TEST(Console, AHugeCommandWordIsNotHeldWhole) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "the memory wrapper cannot measure a Windows program";
  }
  // The word starts like "exit" and is far longer than any command.
  std::string huge = "exit" + std::string(64 << 20, 'x');
  // The first huge word must not count as "exit" although it starts with it. Put after C, it must
  // cancel the clearing, which the unchanged ledger checks. Only the last line ends the run, with
  // 255.
  Result run = RunProgram(huge + "\nC\n" + huge + "\nexit\n",
                          {{"Clients.txt", "Name: X\n$ 1 in debt.\n\n"}},
                          MeasuringPeakMemory());
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.files, Files({{"Clients.txt", "Name: X\n$ 1 in debt.\n\n"}}));
  EXPECT_LT(std::stol(run.wrapper_output), 48 << 10);
}

// An answer line prints no kPass of its own. So the one kPass after the confirmation comes from
// the final exit, even when the answer itself is "exit": it only cancels and does not end the run.
TEST(Console, ClearingIsCancelledByAnyOtherAnswer) {
  const char* answers[] = {"c", "C ", " C", "D", "", "CC", "exit"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    Result run = RunProgram(std::string("C\n") + answer + "\nexit\n",
                            {{"Clients.txt", kBakery}});
    EXPECT_EQ(run.out, kBanner + kPass + kClearConfirmation + kPass);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
  }
}

TEST(Console, RemovalIsCancelledByAnyOtherAnswer) {
  const char* answers[] = {"d", "D ", "C", "", "exit"};
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    // The name that would follow is then a command word that does nothing.
    Result run = RunProgram(std::string("D\n") + answer + "\nBakery\nexit\n",
                            {{"Clients.txt", kBakery}});
    EXPECT_EQ(run.out, kBanner + kPass + kRemoveConfirmation + kPass + kPass);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
  }
}

// End of input at either confirmation gives status 0 and no error. A confirming last line without
// a line feed still clears, as "C\nC" shows. "D\nD" confirms, but input ends before a name, so the
// ledger is kept.
TEST(Console, EndOfInputAtAConfirmationCancels) {
  struct Case {
    const char* input;
    std::string ledger_after;
  } cases[] = {
      {"C\n", kBakery},
      {"C\nC", ""},  // a last line without a line feed still confirms
      {"D\n", kBakery},
      {"D\nD", kBakery},  // confirmed, but no name was typed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Result run = RunProgram(c.input, {{"Clients.txt", kBakery}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.ledger_after}}));
  }
}

// Only an exact first argument is answered. "-h" counts as help, but "--HELP", "-h " and an
// unknown first word start a session, and any later --help or --version is then ignored.
TEST(Console, HelpAndVersionAreAnsweredOnlyAsTheFirstArgument) {
  const std::string help = "Usage: clients [--help | --version]\n";
  const std::string version = "clients " CLIENTS_VERSION "\n";
  // Where the help sends a reader for the rest: the manual page, or on
  // Windows the README that comes with the program.
  const std::string more = RunsWindowsProgram() ? "README.txt" : "man clients";
  struct Case {
    std::vector<std::string> arguments;
    std::string answer;  // how the answer starts; empty: a session runs
    std::vector<std::string> mentions;
  } cases[] = {
      {{"--help"},
       help,
       {"Clients.txt", "exit", "--version", "ignored", "one-word name",
        "negative amount", "cannot be undone", more}},
      {{"-h", "--version"}, help, {}},
      {{"--version"}, version, {"2026 the clients developers", "MIT"}},
      {{"--version", "--help"}, version, {}},
      {{}, "", {}},
      {{"--frobnicate"}, "", {}},
      {{"--frobnicate", "--help"}, "", {}},
      {{"--HELP"}, "", {}},
      {{"-h "}, "", {}},
  };
  // A session empties the ledger; an answer reads nothing that is typed.
  const std::string clearing = kBanner + kPass + kClearConfirmation + kPass;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
    // Every case gets the same input. An answer never reads it, so the ledger stays kBakery and
    // the status is 0. A session clears the ledger and exits with 255.
    Result run =
        RunProgram("C\nC\nexit\n", {{"Clients.txt", kBakery}}, {}, c.arguments);
    EXPECT_EQ(run.err, "");
    if (c.answer.empty()) {
      EXPECT_EQ(run.out, clearing);
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.files, Files({{"Clients.txt", ""}}));
      continue;
    }
    // Only the start of the answer is fixed. Each mention may appear anywhere in it.
    EXPECT_TRUE(run.out.starts_with(c.answer)) << run.out;
    for (const std::string& word : c.mentions) {
      EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
  }
}

TEST(Console, TheWindowsProgramCarriesItsVersionAndManifest) {
  if (!RunsWindowsProgram()) {
    GTEST_SKIP() << "only the Windows program carries resources";
  }
  // The resources as the resource compiler reads them back.
  const std::string rc =
      Output("x86_64-w64-mingw32-windres -O rc -i '" + ProgramPath() + "'");
  // The dotted version becomes the comma list of the binary version fields, and ", 0" fills the
  // fourth field. For example, 1.2.3 becomes "1, 2, 3, 0".
  std::string numbers = CLIENTS_VERSION;
  for (size_t dot; (dot = numbers.find('.')) != std::string::npos;) {
    numbers.replace(dot, 1, ", ");
  }
  // In the rc text, quotes inside a quoted string appear doubled, which is why the manifest's
  // level is matched as ""asInvoker"".
  for (const std::string& expected :
       {" FILEVERSION " + numbers + ", 0\n",
        " PRODUCTVERSION " + numbers + ", 0\n",
        std::string("VALUE \"FileVersion\", \"" CLIENTS_VERSION "\""),
        std::string("VALUE \"ProductVersion\", \"" CLIENTS_VERSION "\""),
        std::string("VALUE \"ProductName\", \"clients\""),
        std::string("2026 the clients developers. MIT License."),
        std::string("level=\"\"asInvoker\"\""), std::string("supportedOS")}) {
    EXPECT_NE(rc.find(expected), std::string::npos) << expected << "\n" << rc;
  }
}

// "C\r\n" must read as "C" for the clearing to be confirmed. A carriage return inside a word, as
// in "B\rB", is kept.
TEST(Console, CarriageReturnsBeforeLineFeedsAreDropped) {
  Result run = RunProgram("C\r\nC\r\nexit\r\n",
                          {{"Clients.txt", "Name: X\n$ 1 in debt.\n\n"}});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.files, Files({{"Clients.txt", ""}}));
}

}  // namespace
}  // namespace testing_clients
