// Several runs in one folder at once: their file work takes turns under a
// lock on the ledger, and a payment is never applied on stale records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "expected_dialogue.h"
#include "program.h"

namespace testing_clients {
namespace {

// What a payment says when the amount it was asked on moved meanwhile.
const std::string kChangedMeanwhile =
    "clients: Shared's balance changed "
    "meanwhile; the payment is taken from $";

// The amounts that the "changed meanwhile" lines of `err` name, and
// whether `err` holds nothing but those lines and waiting lines.
std::vector<double> TakenFrom(const std::string& err, bool* only_those) {
  std::vector<double> amounts;
  std::regex line(
      "clients: Shared's balance changed meanwhile; the payment "
      "is taken from \\$(-?[0-9.]+)\n|clients: Clients.txt: in "
      "use by another program; waiting \\(Ctrl-C gives up\\)\n");
  size_t covered = 0;
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end;
       ++it) {
    if ((*it)[1].matched) amounts.push_back(std::stod((*it)[1]));
    covered += static_cast<size_t>(it->length());
  }
  *only_those = covered == err.size();
  return amounts;
}

// Waits for `run` to end as typed, and expects it to have refused
// nothing: on standard error only waiting lines and "changed meanwhile"
// ones, whose amounts go to `taken_from` where given.
Result FinishRefusingNothing(Process& run,
                             std::vector<double>* taken_from = nullptr) {
  Result result = run.Finish();
  EXPECT_EQ(result.status, 255);
  bool only_those = false;
  std::vector<double> amounts = TakenFrom(result.err, &only_those);
  EXPECT_TRUE(only_those) << result.err;
  if (taken_from != nullptr) *taken_from = amounts;
  return result;
}

// name -> amount texts of its records, in ledger order.
std::map<std::string, std::vector<std::string>> RecordsOf(
    const std::string& ledger) {
  std::map<std::string, std::vector<std::string>> records;
  std::regex record("Name: (.*)\n\\$ (.*) in debt\\.\n\n");
  for (std::sregex_iterator it(ledger.begin(), ledger.end(), record), end;
       it != end; ++it) {
    records[(*it)[1]].push_back((*it)[2]);
  }
  return records;
}

const std::string kWaiting =
    "clients: Clients.txt: in use by another program; waiting (Ctrl-C gives "
    "up)\n";

TEST(Concurrency, ThreeOperatorsAtOnceLoseNothing) {
  // Each run pays the shared client its own power of ten, at most nine
  // times, so the final balance tells how many payments of each run took.
  const int kRuns = 3, kRounds = 9;
  Folder folder({{"Clients.txt", Record("Shared", "1000")}});
  std::vector<std::unique_ptr<Process>> runs;
  for (int i = 0; i < kRuns; ++i) {
    std::string input;
    for (int j = 0; j < kRounds; ++j) {
      std::string me = std::to_string(i) + "-" + std::to_string(j);
      input += "A\nAdded " + me + "\n" + std::to_string(i * 100 + j) + "\n";
      input += "P\nShared\n" +
               std::to_string(static_cast<int>(std::pow(10, i))) + "\n";
      input += "P\nOwn" + std::to_string(i) + "\n1\n";
    }
    runs.push_back(std::make_unique<Process>(folder, input + "exit\n"));
  }
  double expected = 1000;
  for (int i = 0; i < kRuns; ++i) {
    // No payment is refused: one whose amount moved meanwhile says so, and
    // a command that waited long for the others says so too.
    Result run = FinishRefusingNothing(*runs[i]);
    ASSERT_EQ(run.status, 255);
    expected -= kRounds * std::pow(10, i);
  }
  auto records = RecordsOf(folder.Contents()["Clients.txt"]);
  char shared[32];
  std::snprintf(shared, sizeof shared, "%.2f", expected);
  EXPECT_EQ(records["Shared"], std::vector<std::string>{shared});
  for (int i = 0; i < kRuns; ++i) {
    EXPECT_EQ(records["Own" + std::to_string(i)],
              std::vector<std::string>{"-9.00"});
    for (int j = 0; j < kRounds; ++j) {
      std::string me = std::to_string(i) + "-" + std::to_string(j);
      EXPECT_EQ(records["Added " + me],
                std::vector<std::string>{std::to_string(i * 100 + j)});
    }
  }
  EXPECT_EQ(records.size(), 1u + kRuns + kRuns * kRounds);
}

// Holds one run at the question of a payment of 5 to Shared while a second
// run does `meanwhile` to its end, then lets the first go on. Returns the
// first run's result; `second` gets the other's.
Result PayWhileAnotherRuns(const Folder& folder, const std::string& meanwhile,
                           Result* second) {
  Process first(folder);
  first.Type("P\nShared\n");
  EXPECT_TRUE(first.WaitForOutput(kPaymentQuestion));
  *second = Process(folder, meanwhile + "exit\n").Finish();
  first.Type("5\nexit\n");
  return first.Finish();
}

// The amount looked up before the question moved: the payment is taken
// from the ledger as locked, and the operator is told so before the
// balance, which is the one recorded.
TEST(Concurrency, APaymentIsTakenFromTheRecordsAsLocked) {
  struct Case {
    const char* meanwhile;
    std::string err;
    std::string balance;
    std::string after;
  } cases[] = {
      {"P\nShared\n10\n", kChangedMeanwhile + "90.00\n",
       "Shared now owes you: $85.00",
       Record("Other", "5") + Record("Shared", "85.00")},
      {"A\nShared\n7\n", kChangedMeanwhile + "7.00\n",
       "Shared now owes you: $2.00",
       Record("Other", "5") + Record("Shared", "2.00")},
      // Removed meanwhile: paid as a name with no record.
      {"D\nD\nShared\n",
       "clients: Shared's records were removed meanwhile; the payment is "
       "taken from $0.00, in a new record\n",
       "Shared now owes you: $-5.00",
       Record("Other", "5") + Record("Shared", "-5.00")},
      // The same amount, written anew: nothing to say.
      {"P\nShared\n0\n", "", "Shared now owes you: $95.00",
       Record("Other", "5") + Record("Shared", "95.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meanwhile);
    Folder folder(
        {{"Clients.txt", Record("Shared", "100") + Record("Other", "5")}});
    Result second;
    Result run = PayWhileAnotherRuns(folder, c.meanwhile, &second);
    EXPECT_EQ(second.status, 255);
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(
        run.out.ends_with(kPaymentQuestion + "\n" + c.balance + kPass + kPass))
        << run.out;
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", c.after}}));
  }
}

// Two tills pay one client at once, each many times: every payment is
// recorded, each from the balance the other left, and the balances shown
// are the ones written, one after the other.
TEST(Concurrency, TwoTillsPayingOneClientRefuseNothing) {
  const int kPayments = 20;
  Folder folder({{"Clients.txt", Record("Shared", "1000")}});
  std::string typed;
  for (int i = 0; i < kPayments; ++i) typed += "P\nShared\n1\n";
  Process first(folder, typed + "exit\n");
  Process second(folder, typed + "exit\n");
  std::vector<std::string> shown;
  for (Process* till : {&first, &second}) {
    std::vector<double> taken_from;
    Result run = FinishRefusingNothing(*till, &taken_from);
    std::vector<std::string> mine;
    std::regex balance("Shared now owes you: \\$([0-9.]+)");
    for (std::sregex_iterator it(run.out.begin(), run.out.end(), balance), end;
         it != end; ++it) {
      mine.push_back((*it)[1]);
    }
    EXPECT_EQ(mine.size(), static_cast<size_t>(kPayments));
    // A payment told of a move shows that amount less its own.
    for (double from : taken_from) {
      char expected[32];
      std::snprintf(expected, sizeof expected, "%.2f", from - 1);
      EXPECT_NE(std::find(mine.begin(), mine.end(), expected), mine.end())
          << from;
    }
    shown.insert(shown.end(), mine.begin(), mine.end());
  }
  std::sort(shown.begin(), shown.end());
  std::vector<std::string> every;
  for (int left = 1000 - 2 * kPayments; left < 1000; ++left) {
    every.push_back(std::to_string(left) + ".00");
  }
  EXPECT_EQ(shown, every);
  EXPECT_EQ(folder.Contents(),
            Files({{"Clients.txt", Record("Shared", "960.00")}}));
}

TEST(Concurrency, APaymentGoesThroughWhenOnlyOtherClientsChanged) {
  Folder folder(
      {{"Clients.txt", Record("Shared", "100") + Record("Other", "5")}});
  Result second;
  Result run = PayWhileAnotherRuns(folder, "P\nOther\n1\nA\nNew\n3\n", &second);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      folder.Contents()["Clients.txt"],
      Record("Other", "4.00") + Record("New", "3") + Record("Shared", "95.00"));
}

// The four commands that change the ledger, on one holding kKiosk.
struct WaitingCommand {
  const char* typed;
  std::string shown;  // the end of the dialogue, before the file work
  std::string after;  // the ledger once done
  const char* not_done;
};
const WaitingCommand kWaitingCommands[] = {
    {"A\nBakery\n100\n", kAskDebt, kKiosk + kBakery,
     "the client was not added"},
    {"C\nC\n", "Enter C again, if you are sure: ", "",
     "the ledger was not emptied"},
    {"D\nD\nKiosk\n", kAskRemovedName, "", "no client was removed"},
    {"P\nKiosk\n1\n", kPaymentQuestion + "\n", Record("Kiosk", "4.00"),
     "the payment was not recorded"},
};

TEST(Concurrency, ARunWaitsForTheLedgersLockAndSaysSo) {
  for (const WaitingCommand& c : kWaitingCommands) {
    SCOPED_TRACE(c.typed);
    Folder folder({{"Clients.txt", kKiosk}});
    HeldLock held(folder.PathOf("Clients.txt"));
    ASSERT_TRUE(held.taken());
    Process run(folder);
    run.Type(c.typed);
    ASSERT_TRUE(run.WaitForOutput(c.shown));
    ASSERT_TRUE(run.WaitForError(kWaiting));
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk}}))
        << "the ledger was changed under a held lock";
    held.Release();
    run.Type("exit\n");
    Result result = run.Finish();
    EXPECT_EQ(result.err, kWaiting);
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", c.after}}));
  }
}

// A busy shop: while one run waits, many changes go through, each putting
// a new ledger in place under the lock of the one before. Each time the
// run gets a lock, the ledger has been replaced: that is progress, and it
// waits on, however long, never refused.
TEST(Concurrency, ARunWaitingThroughManyChangesIsNeverRefused) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "a Windows run waiting holds the ledger open, which "
                    "Windows will not let another program replace";
  }
  Folder folder({{"Clients.txt", kKiosk}});
  auto held = std::make_unique<HeldLock>(folder.PathOf("Clients.txt"));
  ASSERT_TRUE(held->taken());
  Process run(folder, "D\nD\nKiosk\nexit\n");
  ASSERT_TRUE(run.WaitForError(kWaiting));
  const int kChanges = 250;
  for (int i = 0; i < kChanges; ++i) {
    const std::string next = folder.PathOf("next.txt");
    AppendToFile(next, kKiosk + Record("Change", std::to_string(i)));
    auto lock = std::make_unique<HeldLock>(next);
    ASSERT_TRUE(lock->taken());
    ASSERT_EQ(std::rename(next.c_str(), folder.PathOf("Clients.txt").c_str()),
              0);
    held = std::move(lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  held.reset();
  Result result = run.Finish();
  EXPECT_EQ(result.err, kWaiting);
  EXPECT_EQ(
      folder.Contents(),
      Files({{"Clients.txt", Record("Change", std::to_string(kChanges - 1))}}));
}

// Ctrl-C while a command waits ends the run, as it always has, and says
// what was not done: nothing was.
TEST(Concurrency, CtrlCWhileACommandWaitsSaysItWasNotDone) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "a Windows program's Ctrl-C is tried on a console";
  }
  for (const WaitingCommand& c : kWaitingCommands) {
    SCOPED_TRACE(c.typed);
    Folder folder({{"Clients.txt", kKiosk}});
    HeldLock held(folder.PathOf("Clients.txt"));
    ASSERT_TRUE(held.taken());
    Process run(folder);
    run.Type(c.typed);
    ASSERT_TRUE(run.WaitForError(kWaiting));
    run.Interrupt();
    Result result = run.Finish();
    EXPECT_EQ(result.status, 128 + SIGINT);
    EXPECT_EQ(result.err, kWaiting +
                              "clients: Clients.txt: the wait was given up; " +
                              c.not_done + "\n");
    EXPECT_TRUE(result.out.ends_with(c.shown)) << result.out;
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk}}));
  }
}

// What a run says on standard error starts a line of its own where the
// two streams show in one place (`together`: one file takes both, as 2>&1
// does): the question that an answer read from a pipe left open is ended
// first, on standard error. Where they go apart, nothing is added.
void ExpectAWaitingLineAfterAnOpenQuestion(bool together) {
  Folder folder({{"Clients.txt", kKiosk}});
  HeldLock held(folder.PathOf("Clients.txt"));
  ASSERT_TRUE(held.taken());
  Process run(
      folder,
      together ? std::vector<std::string>{"sh", "-c", "exec \"$@\" 2>&1", "sh"}
               : std::vector<std::string>{});
  run.Type("C\nC\n");
  const std::string question = "Enter C again, if you are sure: ";
  if (together) {
    ASSERT_TRUE(run.WaitForOutput(question + "\n" + kWaiting));
  } else {
    ASSERT_TRUE(run.WaitForError(kWaiting));
  }
  held.Release();
  run.Type("exit\n");
  Result result = run.Finish();
  if (together) {
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.ends_with(question + "\n" + kWaiting + kPass))
        << result.out;
  } else {
    EXPECT_EQ(result.err, kWaiting);
    EXPECT_TRUE(result.out.ends_with(question + kPass)) << result.out;
  }
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", ""}}));
}

TEST(Concurrency, AWaitingLineStartsALineOfItsOwnWhereTheStreamsMeet) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "Wine cannot tell which file takes a standard stream "
                    "that is a Linux file (GetFileInformationByHandle fails)";
  }
  ExpectAWaitingLineAfterAnOpenQuestion(true);
}

TEST(Concurrency, AWaitingLineAddsNothingWhereTheStreamsGoApart) {
  ExpectAWaitingLineAfterAnOpenQuestion(false);
}

// Runs `typed` in `folder` while the lock of its file `locked` is held,
// as by another run; once the run says it waits, with the ledger as it
// was, renames `replacement` over the ledger and lets go, as that run does
// when its change is done.
void ReplaceTheLedgerWhileARunWaits(const Folder& folder,
                                    const std::string& typed,
                                    const std::string& locked,
                                    const std::string& replacement,
                                    Result* result) {
  HeldLock held(folder.PathOf(locked));
  ASSERT_TRUE(held.taken());
  const std::string before = folder.Contents()["Clients.txt"];
  Process run(folder, typed + "exit\n");
  ASSERT_TRUE(run.WaitForError(kWaiting));
  EXPECT_EQ(folder.Contents()["Clients.txt"], before);
  ASSERT_EQ(std::rename(folder.PathOf(replacement).c_str(),
                        folder.PathOf("Clients.txt").c_str()),
            0);
  held.Release();
  *result = run.Finish();
}

TEST(Concurrency, ALedgerReplacedWhileARunWaitedIsLockedAnew) {
  // The run that held the lock replaced the ledger as it let go.
  struct Case {
    const char* typed;
    std::string after;
  } cases[] = {
      {"A\nKiosk\n5\n", kCorner + kBakery + kKiosk},
      {"D\nD\nBakery\n", kCorner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Folder folder({{"Clients.txt", kBakery}, {"new.txt", kCorner + kBakery}});
    Result result;
    ReplaceTheLedgerWhileARunWaits(folder, c.typed, "Clients.txt", "new.txt",
                                   &result);
    EXPECT_EQ(result.err, kWaiting);
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", c.after}}));
  }
}

TEST(Concurrency, ARewriteHoldsTheLockUntilItsRenameIsDone) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call; "
                    "it hands the lock over to the new ledger instead";
  }
  for (const Command& command : kRewritingCommands) {
    SCOPED_TRACE(command.input);
    Folder folder({{"Clients.txt", kBakery}});
    Result run = RunHeldWhile(
        folder, command.input, {"temp.txt", "renameat"},
        [&] { EXPECT_FALSE(HeldLock(folder.PathOf("Clients.txt")).taken()); });
    EXPECT_EQ(run.err, "");
  }
}

// A run that replaces the ledger where no open file may be replaced
// (Windows) locks its scratch file, the ledger to be, before it lets go
// of the old ledger's lock: until its rename, other runs wait.
TEST(Concurrency, ARunWaitsWhileAnotherHandsTheLedgerOver) {
  struct Case {
    const char* typed;
    std::string after;
  } cases[] = {
      {"A\nBakery\n100\n", kKiosk + kCorner + kBakery},
      {"P\nKiosk\n1\n", kCorner + Record("Kiosk", "4.00")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // The other run has added Corner Shop; its hand-over ends when the
    // scratch file becomes the ledger.
    Folder folder({{"Clients.txt", kKiosk}, {"temp.txt", kKiosk + kCorner}});
    Result result;
    ReplaceTheLedgerWhileARunWaits(folder, c.typed, "temp.txt", "temp.txt",
                                   &result);
    EXPECT_EQ(result.err, kWaiting);
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", c.after}}));
  }
}

TEST(Concurrency, ATempTxtThatIsTheLedgerUnderASecondNameIsNoHandOver) {
  Folder folder({{"Clients.txt", kKiosk}});
  ASSERT_EQ(link(folder.PathOf("Clients.txt").c_str(),
                 folder.PathOf("temp.txt").c_str()),
            0);
  Result run = Process(folder, "A\nBakery\n100\nexit\n").Finish(20);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk + kBakery},
                                      {"temp.txt", kKiosk + kBakery}}));
}

// One this user may not read may be another user's, made a moment ago: a
// rewrite waits for it to go, and takes it for a leftover if it stays. An
// add never looks at it.
TEST(Concurrency, AnUnreadableTempTxtIsWaitedForThenTakenForALeftover) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "Windows files have no permission bits";
  }
  for (bool goes : {true, false}) {
    SCOPED_TRACE(goes ? "it goes" : "it stays");
    Folder folder({{"Clients.txt", kKiosk}, {"temp.txt", kCorner}});
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(folder.PathOf("Clients.txt").c_str(), 0666), 0);
    ASSERT_EQ(chmod(folder.PathOf("temp.txt").c_str(), 0), 0);
    Result add =
        Process(folder, "A\nBakery\n100\nexit\n", Unprivileged()).Finish();
    EXPECT_EQ(add.err, "");
    Process run(folder, "P\nKiosk\n1\nexit\n", Unprivileged());
    if (goes) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      ASSERT_EQ(unlink(folder.PathOf("temp.txt").c_str()), 0);
    }
    Result result = run.Finish();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.Contents(),
              Files({{"Clients.txt", kBakery + Record("Kiosk", "4.00")}}));
  }
}

// One that cannot even be looked at refuses a rewrite before it begins;
// an add goes ahead.
TEST(Concurrency, ATempTxtThatCannotBeLookedAtRefusesARewrite) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  const struct {
    const char* typed;
    std::string err;
    std::string ledger;
  } cases[] = {
      {"A\nBakery\n100\nexit\n", "", kKiosk + kBakery},
      {"D\nD\nKiosk\nexit\n",
       "clients: temp.txt: Permission denied; no client was removed\n", kKiosk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Folder folder({{"Clients.txt", kKiosk}, {"temp.txt", kCorner}});
    Result run =
        Process(folder, c.typed,
                FailingCall("temp.txt", "newfstatat", "EACCES", kEveryCall))
            .Finish();
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folder.Contents(),
              Files({{"Clients.txt", c.ledger}, {"temp.txt", kCorner}}));
  }
}

// Two machines that share the folder: the Windows program under a second
// Wine server (another WINEPREFIX, which shares no handles with the first,
// only the system's record locks), or the Linux program beside it. Each
// run pays its own client and adds records, so that none may be refused.
// Neither sees the other's open files, so Windows' refusal to rename over
// a file open elsewhere, which the hand-over is for, shows only among the
// runs of one server (ThreeOperatorsAtOnceLoseNothing).
TEST(Concurrency, RunsOnTwoMachinesLoseNothing) {
  if (!RunsWindowsProgram()) {
    GTEST_SKIP() << "stands a Windows run beside another machine's";
  }
  const char* second_prefix = getenv("CLIENTS_SECOND_WINEPREFIX");
  if (second_prefix == nullptr || *second_prefix == '\0') {
    GTEST_SKIP() << "CLIENTS_SECOND_WINEPREFIX names no second Wine prefix";
  }
  const std::vector<std::string> others[] = {
      {"env", std::string("WINEPREFIX=") + second_prefix},
      AsTheLinuxProgram(),
  };
  const int kRounds = 40;
  const std::string names[] = {"First", "Second"};
  for (const std::vector<std::string>& other : others) {
    SCOPED_TRACE(other[0]);
    Folder folder(
        {{"Clients.txt", Record("First", "100") + Record("Second", "100") +
                             Record("Shared", "1000")}});
    Process first(folder);
    Process second(folder, other);
    Process* runs[] = {&first, &second};
    // Both are started before either is given its work, and the other,
    // which may be much the faster, begins once the first is under way.
    for (Process* run : runs) ASSERT_TRUE(run->WaitForOutput(kBanner));
    for (int i = 0; i < 2; ++i) {
      if (i == 1) {
        ASSERT_TRUE(first.WaitForOutput("First now owes you"));
      }
      std::string typed;
      for (int j = 0; j < kRounds; ++j) {
        typed += "P\n" + names[i] + "\n1\n";
        // Two tills paying one client: neither refuses the other's.
        typed += "P\nShared\n1\n";
        typed += "A\n" + names[i] + " " + std::to_string(j) + "\n" +
                 std::to_string(j) + "\n";
      }
      runs[i]->Type(typed + "exit\n");
    }
    for (Process* run : runs) (void)FinishRefusingNothing(*run);
    auto records = RecordsOf(folder.Contents()["Clients.txt"]);
    EXPECT_EQ(records["Shared"], std::vector<std::string>{"920.00"});
    for (const std::string& name : names) {
      EXPECT_EQ(records[name], std::vector<std::string>{"60.00"}) << name;
      for (int j = 0; j < kRounds; ++j) {
        EXPECT_EQ(records[name + " " + std::to_string(j)],
                  std::vector<std::string>{std::to_string(j)});
      }
    }
    EXPECT_EQ(records.size(), 3u + 2 * kRounds);
  }
}

// The portable build takes the process's record locks, the usual one the
// open file's; on Linux the two keep each other out, so a run of each,
// paying one client and adding records at once, lose nothing.
TEST(Concurrency, APortableRunAndAUsualRunKeepEachOtherOut) {
  const std::string partner = CLIENTS_PARTNER_PROGRAM;
  if (RunsWindowsProgram() || partner.empty() ||
      access(partner.c_str(), X_OK) != 0) {
    GTEST_SKIP() << "no build of the other configuration to run beside this "
                    "one (CLIENTS_PARTNER_PROGRAM; make test-portable)";
  }
  const int kRounds = 20;
  Folder folder({{"Clients.txt", Record("Shared", "1000")}});
  std::string typed[2];
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < kRounds; ++j) {
      typed[i] += "P\nShared\n1\nA\nRun" + std::to_string(i) + " " +
                  std::to_string(j) + "\n" + std::to_string(j) + "\n";
    }
    typed[i] += "exit\n";
  }
  Process usual(folder, typed[0]);
  Process other(folder, typed[1], AsTheProgram(partner));
  for (Process* run : {&usual, &other}) (void)FinishRefusingNothing(*run);
  auto records = RecordsOf(folder.Contents()["Clients.txt"]);
  EXPECT_EQ(records["Shared"], std::vector<std::string>{"960.00"});
  EXPECT_EQ(records.size(), 1u + 2 * kRounds);
}

TEST(Concurrency, ALockOnTheFolderStopsNothing) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "flock() is not the Windows program's";
  }
  // As `flock -s FOLDER sleep 600` would hold it.
  Folder folder({{"Clients.txt", kBakery}});
  int held = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_SH), 0);
  Result run = Process(folder, "A\nKiosk\n5\nexit\n").Finish(20);
  close(held);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kBakery + kKiosk}}));
}

TEST(Concurrency, AnAddKeepsTheLedgerThatAPaymentMadeToTryItsLock) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot stop a Windows program at a chosen call";
  }
  // With no ledger, a payment makes an empty one to learn whether the file
  // system takes its lock, and removes it again, here held at that
  // removal. An add that opened the new ledger meanwhile loses nothing.
  Folder folder;
  Result added;
  Result run = RunHeldWhile(
      folder, "P\nBakery\n5\nexit\n", {"Clients.txt", "unlinkat"},
      [&] { added = Process(folder, "A\nGarage\n50\nexit\n").Finish(); });
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(added.status, 255);
  EXPECT_EQ(folder.Contents(),
            Files({{"Clients.txt",
                    Record("Garage", "50") + Record("Bakery", "-5.00")}}));
}

TEST(Concurrency, ALockTheFileSystemRefusesRefusesTheCommandFirst) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  for (const Command& command : kChangingCommands) {
    SCOPED_TRACE(command.input);
    Result run = RunProgram(command.input, {{"Clients.txt", kBakery}},
                            FailingCall("Clients.txt", "fcntl", "ENOLCK"));
    EXPECT_EQ(run.err, std::string("clients: Clients.txt: No locks "
                                   "available; ") +
                           command.not_done + "\n");
    if (command.IsPayment()) {
      EXPECT_EQ(run.out, kBanner + kPass + kAskName + kPass + kPass);
    }
    EXPECT_EQ(run.files, Files({{"Clients.txt", kBakery}}));
  }
  // Nor is a ledger left where there was none, though it was made to be
  // locked and the file system then takes no lock to remove it under.
  for (const Command& command : kChangingCommands) {
    SCOPED_TRACE(command.input);
    Result run =
        RunProgram(command.input, {},
                   FailingCall("Clients.txt", "fcntl", "ENOLCK", kEveryCall));
    EXPECT_EQ(run.err, std::string("clients: Clients.txt: No locks "
                                   "available; ") +
                           command.not_done + "\n");
    EXPECT_EQ(run.files, Files({}));
  }
}
}  // namespace
}  // namespace testing_clients
