/*
 * Paces a command's waits for another run's lock. It makes quick tries every 50 ms until a second
 * has passed since construction, then tells the notice once and blocks in the system, with
 * Blocking calls around that wait. Take acquires the lock and WaitWhileHeld only watches it. Both
 * share start_ and told_, so the second counts across every wait.
 */
#include "store/lock_wait.h"

#include <cerrno>
#include <thread>

namespace store {

namespace {

constexpr auto kUntold = std::chrono::seconds(1);
// Between the quick tries: waiting costs next to no processor time.
constexpr auto kBetweenTries = std::chrono::milliseconds(50);

}  // namespace

bool LockWait::IsLong() const { return Clock::now() - start_ >= kUntold; }

void LockWait::TellIfLong() {
  if (IsLong() && !told_ && notice_ != nullptr) notice_->Tell();
  told_ = told_ || IsLong();
}

int LockWait::Take(os::LedgerLock& lock, int fd) {
  int err = lock.Take(fd, false);
  while (err == EWOULDBLOCK) {
    if (IsLong()) {
      TellIfLong();
      Blocking(true);
      err = lock.Take(fd, true);
      Blocking(false);
    } else {
      std::this_thread::sleep_for(kBetweenTries);
      err = lock.Take(fd, false);
    }
  }
  return err;
}

int LockWait::WaitWhileHeld(int fd) {
  bool held = true;
  int err = os::IsLockHeld(fd, &held);
  // A failed look ends the wait at once with its error, and nothing is told.
  while (err == 0 && held && !IsLong()) {
    std::this_thread::sleep_for(kBetweenTries);
    err = os::IsLockHeld(fd, &held);
  }
  if (err == 0 && held) {
    TellIfLong();
    Blocking(true);
    err = os::WaitUntilUnlocked(fd);
    Blocking(false);
  }
  return err;
}

void LockWait::Blocking(bool on) {
  if (notice_ != nullptr) notice_->Blocking(on);
}

}  // namespace store
