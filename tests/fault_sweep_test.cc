// Every file-system call that a command makes on the ledger, the scratch
// file and the folder is made to fail, and separately made the point where
// the process is killed. Whatever happens, the ledger afterwards is exactly
// the one from before the command or the one the command should produce.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program.h"
#include "sanitizers.h"

namespace testing_clients {
namespace {

const std::vector<std::string> kWatched = {"Clients.txt", "temp.txt", "."};

// Records before the ones the commands work on, over several blocks: where
// the file system shares blocks between files, a rewrite clones them.
const std::string kLongFront = FrontOf(5 * kSharedBlock + 1234);

// A command that changes the ledger, run on kLedger (after `front`, where
// given) or on none at all.
struct Swept {
  const Command* command;
  bool on_ledger;
  const std::string* front = nullptr;

  std::optional<std::string> before() const {
    return on_ledger ? std::optional<std::string>(Front() + kLedger)
                     : std::nullopt;
  }
  // The ledger a fault-free run leaves.
  std::string after() const {
    return on_ledger ? Front() + command->after
                     : command->after_none.value_or("");
  }
  std::string name() const {
    return std::string(command->name) + (on_ledger ? "" : "ToNoLedger") +
           (front ? "AfterALongFront" : "");
  }

 private:
  std::string Front() const { return front ? *front : ""; }
};

// Every command that changes the ledger (kChangingCommands); an add makes
// one where there is none, with calls of its own; a removal after a long
// front clones it where the file system can, with calls of its own too.
const Swept kSwept[] = {
    {&kEveryCommand[0], true},
    {&kEveryCommand[0], false},
    {&kEveryCommand[1], true},
    {&kEveryCommand[2], true},
    {&kEveryCommand[3], true},
    {&kEveryCommand[2], true, &kLongFront},
    {&kEveryCommand[3], true, &kLongFront},
};

// What a run told on standard error of its command.
enum class Told { kNothing, kNotDone, kDoneButMayNotLast, kSomethingElse };

// Every message is "clients: <what failed>; <what became of the command>\n",
// and what became of it is the command's not-done text, or its done text
// and ", but this may not survive a power cut".
Told WhatWasTold(const std::string& err, const Command& c) {
  if (err.empty()) return Told::kNothing;
  auto is_message = [&err](const std::string& outcome) {
    const std::string head = "clients: ", tail = "; " + outcome + "\n";
    return err.size() > head.size() + tail.size() && err.starts_with(head) &&
           err.ends_with(tail) && err.find('\n') == err.size() - 1;
  };
  if (is_message(c.not_done)) return Told::kNotDone;
  if (is_message(std::string(c.done) +
                 ", but this may not survive a power cut")) {
    return Told::kDoneButMayNotLast;
  }
  return Told::kSomethingElse;
}

void PrintTo(const Swept& swept, std::ostream* out) { *out << swept.name(); }

// One call from a trace: the system call and the watched file it touched.
struct Call {
  std::string name;
  std::string file;  // "Clients.txt", "temp.txt" or "."
};

// Reads the watched file out of an strace line such as
//   write(3</tmp/x/work/Clients.txt>, "Name: ...", 22) = 22
//   renameat(3</tmp/x/work>, "temp.txt", 3</tmp/x/work>, "Clients.txt") = 0
//   openat(AT_FDCWD</tmp/x/work>, "temp.txt", ...) = 4</tmp/x/work/temp.txt>
// A call on a name in a folder ("...at") names it after the folder; one
// with an empty name works on the descriptor itself.
std::string FileOf(const std::string& line) {
  std::string call = line.substr(0, line.find('('));
  size_t quote = line.find('"');
  size_t open = line.find('<');
  if (call.ends_with("at") && quote != std::string::npos &&
      line[quote + 1] != '"') {
    open = quote;
  }
  if (open == std::string::npos) return "";
  size_t close = line.find(line[open] == '<' ? '>' : '"', open + 1);
  std::string path = line.substr(open + 1, close - open - 1);
  for (const char* name : {"Clients.txt", "temp.txt"}) {
    if (path == name || path.ends_with(std::string("/") + name)) return name;
  }
  return ".";
}

class FaultSweep : public ::testing::TestWithParam<Swept> {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "strace cannot trace a Windows program";
    if (kUnderSanitizers) {
      GTEST_SKIP() << "the sanitizers' own work under a tracer is not swept";
    }
  }

  Files Before() const {
    std::optional<std::string> before = GetParam().before();
    return before ? Files{{"Clients.txt", *before}} : Files{};
  }
  const Command& command() const { return *GetParam().command; }

  std::vector<Call> Trace(const std::string& input) const {
    Result run = RunProgram(input, Before(),
                            Traced(kWatched, {"-y", "-o", kWrapperOutput}));
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "");
    std::vector<Call> calls;
    std::istringstream lines(run.wrapper_output);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty() || line[0] == '+' || line[0] == '-') continue;
      calls.push_back({line.substr(0, line.find('(')), FileOf(line)});
    }
    return calls;
  }

  // Every call of the fault-free run, as the system call and which of its
  // traced occurrences it is, counting from 1 (strace's "when=").
  // The calls that a run makes before its banner (its check that standard
  // output is not the ledger) are left out: they change nothing, and one
  // that fails leaves the run going (see output_is_ledger_test.cc).
  std::vector<std::pair<std::string, int>> CallPoints() const {
    std::map<std::string, int> before_banner;
    for (const Call& call : Trace("exit\n")) ++before_banner[call.name];
    std::map<std::string, int> counts;
    for (const Call& call : Trace(command().input)) ++counts[call.name];
    std::vector<std::pair<std::string, int>> points;
    for (const auto& [call, count] : counts) {
      for (int nth = before_banner[call] + 1; nth <= count; ++nth) {
        points.emplace_back(call, nth);
      }
    }
    return points;
  }

  // Runs the command once with the `nth` `call` made to do `action`.
  Result RunWith(const std::string& call, int nth, const std::string& action) {
    return RunProgram(command().input, Before(),
                      Injected(kWatched, call, action, nth));
  }

  // The ledger is the old one or the new one, whole. Where there was no
  // ledger, an empty one is the same ledger: a crash between creating the
  // file and writing the record may leave one.
  void ExpectOldOrNew(const Result& run) const {
    const Swept& c = GetParam();
    auto ledger = run.files.find("Clients.txt");
    if (ledger == run.files.end()) {
      EXPECT_FALSE(c.on_ledger) << "the ledger is gone";
      return;
    }
    const std::string before = c.before().value_or("");
    EXPECT_TRUE(ledger->second == c.after() || ledger->second == before)
        << "ledger: " << ledger->second;
  }
};

size_t IndexOf(const std::vector<Call>& calls, const std::string& name,
               const std::string& file, size_t from = 0) {
  for (size_t i = from; i < calls.size(); ++i) {
    if (calls[i].name == name && calls[i].file == file) return i;
  }
  return std::string::npos;
}

TEST_P(FaultSweep, ChangesReachTheDiskInAnOrderAPowerCutCannotBreak) {
  std::vector<Call> calls = Trace(command().input);
  ASSERT_FALSE(calls.empty());
  size_t renamed = IndexOf(calls, "renameat", "temp.txt");
  if (renamed != std::string::npos) {
    // The scratch file's data is synced before the rename, and the folder
    // after it.
    size_t last_write = 0;
    for (size_t i = 0; i < renamed; ++i) {
      if (calls[i].name == "write" && calls[i].file == "temp.txt")
        last_write = i;
    }
    size_t synced = IndexOf(calls, "fsync", "temp.txt", last_write);
    EXPECT_LT(synced, renamed);
    EXPECT_NE(IndexOf(calls, "fsync", ".", renamed), std::string::npos);
  } else {
    // A direct write to the ledger is synced before the command ends.
    size_t written = IndexOf(calls, "write", "Clients.txt");
    ASSERT_NE(written, std::string::npos);
    size_t synced = IndexOf(calls, "fsync", "Clients.txt", written);
    ASSERT_NE(synced, std::string::npos);
    if (!GetParam().on_ledger) {
      EXPECT_NE(IndexOf(calls, "fsync", ".", synced), std::string::npos);
    }
  }
}

TEST_P(FaultSweep, EveryFailingCallIsToldAndLosesNothing) {
  for (const auto& [call, nth] : CallPoints()) {
    SCOPED_TRACE(call + " #" + std::to_string(nth));
    Result run =
        RunWith(call, nth, call == "write" ? "error=ENOSPC" : "error=EIO");
    EXPECT_EQ(run.status, 255) << "the run did not go on to its exit";
    ExpectOldOrNew(run);
    const Told told = WhatWasTold(run.err, command());
    EXPECT_NE(told, Told::kSomethingElse)
        << "not a command's message: " << run.err;
    // Only closing a file that was just read may fail unnoticed, and the
    // payment's look at the ledger's file system, which only tells whether
    // its look-up keeps the ledger open for the rewrite (without, the
    // rewrite searches the ledger again).
    bool harmless = (call == "close" || call == "fstatfs") &&
                    run.files["Clients.txt"] == GetParam().after();
    if (!harmless) {
      EXPECT_NE(told, Told::kNothing) << "the failure was not told";
    }
    // What the message says became of the command is what became of it.
    // An empty ledger may stand for a missing one after a crash, but not
    // after a failure that the run saw and told.
    const Swept& c = GetParam();
    if (told == Told::kNotDone && c.on_ledger) {
      EXPECT_EQ(run.files["Clients.txt"], *c.before()) << "told as not done";
    } else if (told == Told::kNotDone) {
      EXPECT_FALSE(run.files.contains("Clients.txt"))
          << "a failed run left a ledger where there was none";
    } else if (told == Told::kDoneButMayNotLast) {
      EXPECT_EQ(run.files["Clients.txt"], c.after()) << "told as done";
    }
  }
}

TEST_P(FaultSweep, ACrashAtAnyCallLosesNothing) {
  for (const auto& [call, nth] : CallPoints()) {
    SCOPED_TRACE(call + " #" + std::to_string(nth));
    Result run = RunWith(call, nth, "signal=KILL");
    EXPECT_EQ(run.status, 128 + 9);
    ExpectOldOrNew(run);
  }
}

// A file system that keeps failing: every call of one name from the
// `nth` on fails. Whatever the run then says became of the command is what
// became of it, and it leaves no scratch file, nor a ledger it made, unless
// the calls that would remove them, or tell that they are still the files
// made, are among those that fail.
TEST_P(FaultSweep, ACallThatKeepsFailingIsToldTruly) {
  const Swept& c = GetParam();
  for (const auto& [call, nth] : CallPoints()) {
    SCOPED_TRACE(call + " #" + std::to_string(nth) + " on");
    const std::string error = call == "write" ? "ENOSPC" : "EIO";
    Result run = RunProgram(
        command().input, Before(),
        Traced(kWatched, {"-o", "/dev/null", "-e",
                          "inject=" + call + ":error=" + error +
                              ":when=" + std::to_string(nth) + "+"}));
    EXPECT_EQ(run.status, 255) << "the run did not go on to its exit";
    ExpectOldOrNew(run);
    const Told told = WhatWasTold(run.err, command());
    EXPECT_NE(told, Told::kSomethingElse) << run.err;
    if (told == Told::kNothing) {
      EXPECT_EQ(run.files["Clients.txt"], c.after()) << "a failure untold";
    }
    const bool gone = !run.files.contains("Clients.txt");
    if (told == Told::kNotDone && c.on_ledger) {
      EXPECT_EQ(run.files["Clients.txt"], *c.before()) << "told as not done";
    } else if (told == Told::kDoneButMayNotLast) {
      EXPECT_EQ(run.files["Clients.txt"], c.after()) << "told as done";
    }
    const bool removes = call == "unlinkat";
    const bool tells_same =
        call == "newfstatat" || call == "fstat" || call == "statx";
    if (!removes && !tells_same) {
      EXPECT_FALSE(run.files.contains("temp.txt")) << "a scratch file is left";
      if (told == Told::kNotDone && !c.on_ledger) {
        EXPECT_TRUE(gone) << "a failed run left a ledger where there was none";
      }
    }
  }
}

// The whole commands that run beside a swept one. The first is one fixed
// command a kind, none of them on the swept command's client, so that both
// can always be carried out, on the same ledger and on a second one linked
// into the folder. Beside a payment, a payment of the same client too,
// on the same ledger: two tills.
std::vector<std::string> OtherRunsInputs(const Command& swept) {
  const std::string name = swept.name;
  if (name == "Pay") return {"D\nD\nKiosk\nexit\n", "P\nBakery\n10\nexit\n"};
  if (name == "Add") return {"D\nD\nKiosk\nexit\n"};
  if (name == "Clear") return {"A\nZed\n5\nexit\n"};
  return {"P\nKiosk\n1\nexit\n"};
}

// What one run in a folder holding `files` leaves and shows.
Result RunAlone(const std::string& input, const Files& files) {
  Result run = RunProgram(input, files);
  EXPECT_EQ(run.err, "") << input;
  return run;
}

const char* const kWaitingLine =
    "clients: Clients.txt: in use by another program; waiting (Ctrl-C gives "
    "up)\n";

// What a run beside another may say: that it waits, and, for a payment
// whose client's amount the other run moved between its look-up and its
// lock, that it is taken from the new amount (`*moved` is then set).
bool SaysOnlyWhatMayBeSaid(const std::string& err, bool* moved) {
  static const std::regex kMaySay(
      "(clients: Clients.txt: in use by another program; waiting \\(Ctrl-C "
      "gives up\\)\n)?(clients: Bakery's balance changed meanwhile; the "
      "payment is taken from \\$[0-9.]+\n)?");
  std::smatch said;
  if (!std::regex_match(err, said, kMaySay)) return false;
  *moved = said[2].matched;
  return true;
}

// The swept run X is stopped (SIGSTOP) just after each of its calls in
// turn; a whole second run Y is then started, on the same ledger, or on a
// second ledger linked into the same folder; once Y has ended, or says it
// waits, X goes on. Whatever the interleaving, the ledgers are what X and
// Y give one after the other, in some order, each run shows what it would
// alone, no scratch file is left, and a run that waits does so asleep.
TEST_P(FaultSweep, EveryInterleavingWithASecondRunIsSomeSerialOrder) {
  if (!GetParam().on_ledger || GetParam().front != nullptr) {
    GTEST_SKIP() << "swept once a command, on the two-client ledger";
  }
  const std::string x_input = command().input;
  const std::vector<std::string> y_inputs = OtherRunsInputs(command());
  for (const std::string& y_input : y_inputs) {
    SCOPED_TRACE("beside " + y_input);
    // The serial orders, run one after the other.
    const Result x_first = RunAlone(x_input, {{"Clients.txt", kLedger}});
    const Result y_second = RunAlone(y_input, x_first.files);
    const Result y_first = RunAlone(y_input, {{"Clients.txt", kLedger}});
    const Result x_second = RunAlone(x_input, y_first.files);
    for (bool linked : {false, true}) {
      if (linked && y_input != y_inputs.front()) continue;
      for (const auto& [call, nth] : CallPoints()) {
        SCOPED_TRACE(call + " #" + std::to_string(nth) +
                     (linked ? ", the second ledger linked in" : ""));
        Folder folder({{"Clients.txt", kLedger}});
        if (linked) AppendToFile(folder.PathOf("b.txt"), kLedger);
        Folder other(linked
                         ? Files{{"Clients.txt", Link(folder.PathOf("b.txt"))}}
                         : Files{});
        Process x(folder, x_input,
                  Traced(kWatched, {"-o", kWrapperOutput, "-e",
                                    "inject=" + call + ":signal=SIGSTOP:when=" +
                                        std::to_string(nth)}));
        bool stopped = x.WaitForWrapperOutput("stopped by SIGSTOP");
        Process y(linked ? other : folder, y_input);
        auto waits = [&y] {
          auto deadline =
              std::chrono::steady_clock::now() + std::chrono::seconds(30);
          while (!y.HasEnded() && std::chrono::steady_clock::now() < deadline) {
            if (y.ErrorSoFar().find(kWaitingLine) != std::string::npos) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        };
        if (stopped) waits();
        x.Continue();
        Result xr = x.Finish(30);
        Result yr = y.Finish(30);
        ASSERT_TRUE(stopped) << "X never stopped";
        EXPECT_EQ(xr.status, 255);
        EXPECT_EQ(yr.status, 255);
        bool x_moved = false, y_moved = false;
        EXPECT_TRUE(SaysOnlyWhatMayBeSaid(xr.err, &x_moved)) << xr.err;
        EXPECT_TRUE(SaysOnlyWhatMayBeSaid(yr.err, &y_moved)) << yr.err;
        if (yr.err.starts_with(kWaitingLine)) {
          EXPECT_LT(yr.processor_seconds, 1.0) << "a wait that spins";
        }
        Files left = folder.Contents();
        EXPECT_FALSE(left.contains("temp.txt")) << "a scratch file was left";
        if (linked) {
          EXPECT_EQ(left,
                    (Files{{"Clients.txt", x_first.files.at("Clients.txt")},
                           {"b.txt", y_first.files.at("Clients.txt")}}));
          EXPECT_EQ(xr.out, x_first.out);
          EXPECT_EQ(yr.out, y_first.out);
          EXPECT_EQ(other.Contents().size(), 1u);
          EXPECT_FALSE(x_moved || y_moved);
        } else {
          // A payment told that its amount moved came second.
          bool x_then_y = left == y_second.files && xr.out == x_first.out &&
                          yr.out == y_second.out && !x_moved;
          bool y_then_x = left == x_second.files && yr.out == y_first.out &&
                          xr.out == x_second.out && !y_moved;
          EXPECT_TRUE(x_then_y || y_then_x)
              << "ledger: " << left["Clients.txt"] << "X showed: " << xr.out
              << xr.err << "Y showed: " << yr.out << yr.err;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(kSwept),
                         [](const auto& info) { return info.param.name(); });

}  // namespace
}  // namespace testing_clients
