/*
 * Keeps one detached thread watching a shared deadline. ArmWatchdog sets the deadline and callback
 * and wakes the thread, and DisarmWatchdog clears the deadline. If an armed deadline passes, the
 * thread calls on_timeout with the mutex held, then aborts the whole process.
 */
#include "watchdog.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

namespace fuzz {

namespace {

using Clock = std::chrono::steady_clock;

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Clock::time_point> deadline;
  void (*on_timeout)() = nullptr;
};

void Watch(State* state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  // Every wakeup re-reads the state, so spurious wakeups and a re-arm to a new deadline are
  // handled alike.
  for (;;) {
    if (!state->deadline) {
      state->changed.wait(lock);
    } else if (Clock::now() < *state->deadline) {
      state->changed.wait_until(lock, *state->deadline);
    } else {
      state->on_timeout();
      std::abort();
    }
  }
}

// Made on first use and never destroyed, so the thread that waits on it
// can outlive main() without touching freed memory.
State& Shared() {
  static State* state = [] {
    State* made = new State;
    std::thread(Watch, made).detach();
    return made;
  }();
  return *state;
}

}  // namespace

void ArmWatchdog(std::chrono::seconds limit, void (*on_timeout)()) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.deadline = Clock::now() + limit;
  state.on_timeout = on_timeout;
  state.changed.notify_one();
}

void DisarmWatchdog() {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.deadline.reset();
  state.changed.notify_one();
}

}  // namespace fuzz
