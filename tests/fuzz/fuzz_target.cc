/*
 * Runs one fuzz case through the real command loop inside a scratch folder and compares what it
 * leaves with the oracle's prediction and the ledger invariants, aborting with a report on the
 * first mismatch. RunCase splits the bytes, points the shared current at the case so that any
 * report, a watchdog timeout included, can describe it, then checks the outcome. Prepare must run
 * once before the first case; SetContext sets the text every case description starts with.
 */
#include "fuzz_target.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "dialogue/command_loop.h"
#include "fuzz_case.h"
#include "invariants.h"
#include "oracle.h"
#include "sandbox.h"
#include "watchdog.h"

namespace fuzz {

namespace {

// Far more than any case needs, even under the sanitizers.
constexpr std::chrono::seconds kRunLimit{20};

struct Outcome {
  std::optional<std::string> ledger;
  int status = 0;
  std::vector<std::string> entries;  // the folder's contents afterwards
};

std::string context;
// Null outside RunCase, so a report made then carries only its own details.
const Case* current = nullptr;  // read by the watchdog's report

std::string Describe(const char* title,
                     const std::optional<std::string>& file) {
  if (!file) return std::string("--- ") + title + ": no file ---\n";
  return std::string("--- ") + title + " (" + std::to_string(file->size()) +
         " bytes) ---\n" + Escaped(*file) + "\n";
}

std::string DescribeCase(const Case& c) {
  return "context: " + context + "\n" +
         Describe("Clients.txt before", c.ledger) +
         Describe("typed input", c.typed);
}

// The message is flushed by hand because abort does not flush stdio buffers.
[[noreturn]] void Fail(const std::string& what, const std::string& details) {
  std::string text = "\nclients fuzz: FAILED: " + what + "\n" +
                     (current ? DescribeCase(*current) : "") + details;
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

void ReportTimeout() {
  Fail("the run did not end within " + std::to_string(kRunLimit.count()) +
           " seconds",
       "");
}

// The watchdog is armed only around the loop, and the inner block ends the console's lifetime
// before the folder is read back.
Outcome RunInProcess(const Case& c) {
  WorkFolder folder;
  if (c.ledger) WriteFile("Clients.txt", *c.ledger);
  Outcome outcome;
  {
    Console console(c.typed);
    ArmWatchdog(kRunLimit, ReportTimeout);
    outcome.status = client::RunCommandLoop();
    DisarmWatchdog();
  }
  outcome.ledger = ReadFile("Clients.txt");
  outcome.entries = folder.Entries();
  return outcome;
}

// Where two files part, with a little of each from just before there.
std::string FirstDifference(const std::optional<std::string>& a,
                            const std::optional<std::string>& b) {
  if (!a || !b) return "";
  size_t i = 0;
  while (i < a->size() && i < b->size() && (*a)[i] == (*b)[i]) ++i;
  // Shows up to 100 bytes before the first differing byte: a difference at byte 250 is shown from
  // byte 150, one at byte 40 from byte 0.
  size_t from = i < 100 ? 0 : i - 100;
  return "first difference at byte " + std::to_string(i) + "; from byte " +
         std::to_string(from) + ", expected:\n" +
         Escaped(std::string_view(*a).substr(from), 400) + "\nactual:\n" +
         Escaped(std::string_view(*b).substr(from), 400) + "\n";
}

// Stray files are checked first, then the ledger's bytes, the status and the invariants; the first
// that fails aborts, so later ones go unreported.
void Check(const Case& c, const Prediction& expected, const Outcome& got) {
  for (const std::string& name : got.entries) {
    if (name != "Clients.txt") Fail("the run left \"" + name + "\" behind", "");
  }
  if (got.ledger != expected.ledger) {
    Fail("Clients.txt is not what the ledger rules predict",
         Describe("expected Clients.txt", expected.ledger) +
             Describe("actual Clients.txt", got.ledger) +
             FirstDifference(expected.ledger, got.ledger));
  }
  // A run the oracle predicts ends by exiting must return -1, any other must return 0.
  int status = expected.exited ? -1 : 0;
  if (got.status != status) {
    Fail("the command loop returned " + std::to_string(got.status) + ", not " +
             std::to_string(status),
         "");
  }
  std::string broken = BrokenInvariant(c, got.ledger);
  if (!broken.empty()) Fail(broken, Describe("actual Clients.txt", got.ledger));
}

}  // namespace

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  SilenceStandardOutput();
}

void SetContext(std::string text) { context = std::move(text); }

void RunCase(std::string_view bytes) {
  const Case c = SplitCase(bytes);
  current = &c;
  Check(c, Predict(c.ledger, c.typed), RunInProcess(c));
  current = nullptr;
}

}  // namespace fuzz
