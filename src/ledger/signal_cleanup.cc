#include "ledger/signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace ledger {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// The handler may use only what is async-signal-safe: the path is kept in
// a plain buffer, filled before the handler can run.
char path_to_remove[PATH_MAX];
volatile sig_atomic_t armed = 0;
struct sigaction former[kCount];
bool installed[kCount];

extern "C" void RemoveAndResignal(int signal) {
  if (armed) ::unlink(path_to_remove);
  // SA_RESETHAND has put back the default action; the signal is blocked
  // while this runs and ends the run as soon as the handler returns.
  ::raise(signal);
}

}  // namespace

RemoveOnSignal::RemoveOnSignal(const std::string& path) {
  if (path.size() >= sizeof path_to_remove) return;
  std::memcpy(path_to_remove, path.c_str(), path.size() + 1);
  armed = 1;
  struct sigaction action = {};
  action.sa_handler = RemoveAndResignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kCount; ++i) {
    struct sigaction now;
    installed[i] = ::sigaction(kSignals[i], nullptr, &now) == 0 &&
                   now.sa_handler != SIG_IGN &&
                   ::sigaction(kSignals[i], &action, &former[i]) == 0;
  }
}

RemoveOnSignal::~RemoveOnSignal() {
  for (int i = 0; i < kCount; ++i) {
    if (installed[i]) ::sigaction(kSignals[i], &former[i], nullptr);
    installed[i] = false;
  }
  armed = 0;
}

}  // namespace ledger
