#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "system/signals.h"

namespace os {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// The handler may use only what is async-signal-safe: the path is kept in
// a plain buffer, filled before the handler is installed.
char path_to_remove[PATH_MAX];
struct sigaction former[kCount];
bool installed[kCount];
sigset_t mask_before_hold;

sigset_t TheSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kSignals) sigaddset(&set, signal);
  return set;
}

extern "C" void RemoveAndResignal(int signal) {
  ::unlink(path_to_remove);
  // SA_RESETHAND has put back the default action. The signal is blocked
  // while the handler runs, and ends the run as soon as it returns.
  // Nothing is left to do if it failed: the run goes on as if uncaught.
  (void)::raise(signal);
}

}  // namespace

RemoveOnSignal::RemoveOnSignal(const std::string& path) {
  // A path that does not fit cannot be a file that was created.
  if (path.size() >= sizeof path_to_remove) return;
  std::memcpy(path_to_remove, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  struct sigaction action = {};
  action.sa_handler = RemoveAndResignal;
  action.sa_flags = SA_RESETHAND;
  action.sa_mask = TheSignals();  // one removal at a time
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
}

SignalsHeld::SignalsHeld() {
  sigset_t set = TheSignals();
  ::sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
}

SignalsHeld::~SignalsHeld() {
  ::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}  // namespace os
