// SIGINT, SIGTERM or SIGHUP in the middle of a rewrite ends the run as
// usual, but removes the scratch file first; the ledger stays whole.
// strace delivers the signal at a chosen call, so no timing is involved.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "program.h"

namespace testing_clients {
namespace {

const std::string kBakery = Record("Bakery", "100");
const std::string kKiosk = Record("Kiosk", "5");

// Runs the program under strace, which sends `signal` at the `nth` call of
// `call` that touches `file`.
std::vector<std::string> SignalAt(const std::string& file,
                                  const std::string& call, const char* signal,
                                  int nth = 1) {
  return Injected({file}, call, std::string("signal=") + signal, nth);
}

struct Rewrite {
  const char* input;
  std::string after;
};
const Rewrite kRewrites[] = {
    {"C\nC\nexit\n", ""},
    {"D\nD\nBakery\nexit\n", kKiosk},
    {"P\nBakery\n25\nexit\n", kKiosk + "Name: Bakery\n$ 75.00 in debt.\n\n"},
};

TEST(Signals, ASignalDuringARewriteLeavesNoScratchFile) {
  // A ledger of many blocks, so that the copy takes many writes.
  std::string big;
  while (big.size() < 1024 * 1024) big += kKiosk;
  const std::string ledger = kBakery + big;
  struct Point {
    const char* call;
    int nth;
  } points[] = {{"openat", 1}, {"fchmod", 1}, {"write", 3}, {"fsync", 1}};
  for (const Rewrite& c : kRewrites) {
    for (const Point& point : points) {
      // Emptying the ledger writes nothing.
      if (c.input[0] == 'C' && std::string(point.call) == "write") continue;
      for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(std::string(c.input) + " " + point.call + " " + signal);
        Result run =
            RunProgram(c.input, {{"Clients.txt", ledger}},
                       SignalAt("temp.txt", point.call, signal, point.nth));
        int number = signal[0] == 'I'   ? SIGINT
                     : signal[0] == 'T' ? SIGTERM
                                        : SIGHUP;
        EXPECT_EQ(run.status, 128 + number);
        EXPECT_EQ(run.files, Files({{"Clients.txt", ledger}}));
      }
    }
  }
}

TEST(Signals, OutsideARewriteTheyKeepTheirUsualEffect) {
  // After the rename, while the folder is synced: the rewrite is done.
  for (const Rewrite& c : kRewrites) {
    SCOPED_TRACE(c.input);
    Result run = RunProgram(c.input, {{"Clients.txt", kBakery + kKiosk}},
                            SignalAt(".", "fsync", "TERM"));
    EXPECT_EQ(run.status, 128 + SIGTERM);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.after}}));
  }
}

TEST(Signals, ASignalThatWasIgnoredStaysIgnored) {
  // As under nohup: the rewrite goes on to its end.
  std::vector<std::string> wrapper = {"sh", "-c", "trap '' HUP; exec \"$@\"",
                                      "sh"};
  for (const std::string& arg : SignalAt("temp.txt", "fsync", "HUP")) {
    wrapper.push_back(arg);
  }
  Result run = RunProgram("D\nD\nBakery\nexit\n",
                          {{"Clients.txt", kBakery + kKiosk}}, wrapper);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.files, Files({{"Clients.txt", kKiosk}}));
}

}  // namespace
}  // namespace testing_clients
