#ifndef CLIENTS_STORE_LOCK_WAIT_H_
#define CLIENTS_STORE_LOCK_WAIT_H_

#include <chrono>

#include "os/files.h"

namespace store {

// What a command tells the operator of its waits for another run.
class WaitNotice {
 public:
  // The command has waited a second: said once.
  virtual void Tell() = 0;
  // A wait, once told, blocks in the system (`on`), or is over: a signal
  // that ends the run meanwhile is told as the command not done.
  virtual void Blocking(bool on) = 0;

 protected:
  ~WaitNotice() = default;
};

// A command's waits for the locks it needs (the ledger's, the scratch
// file's), told to the operator once, when they have taken a second in
// all: a run that holds a lock mostly lets go sooner.
class LockWait {
 public:
  // `notice` may be null: nothing is told.
  explicit LockWait(WaitNotice* notice) : notice_(notice) {}
  bool IsLong() const;
  void TellIfLong();
  // Takes `lock` on the file open as `fd` (for writing), waiting while
  // another run (or any program) holds it: with quick tries at first,
  // then, once the wait is told, blocked in the system. 0, or the error.
  int Take(os::LedgerLock& lock, int fd);
  // Waits, taking nothing, while a run holds the lock of the file open as
  // `fd` (for reading): the same quick looks, then a wait in the system.
  // 0, or the error.
  int WaitWhileHeld(int fd);

 private:
  using Clock = std::chrono::steady_clock;
  void Blocking(bool on);

  WaitNotice* notice_;
  Clock::time_point start_ = Clock::now();
  bool told_ = false;
};

}  // namespace store

#endif  // CLIENTS_STORE_LOCK_WAIT_H_
