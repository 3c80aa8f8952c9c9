#ifndef CLIENTS_STORE_LOCK_WAIT_H_
#define CLIENTS_STORE_LOCK_WAIT_H_

#include <chrono>

#include "os/files.h"

namespace store {

// Tells the operator, once, that a command waits for another run.
using WaitNotice = void (*)();

// A command's waits for the locks it needs (the ledger's, the scratch
// file's), told to the operator once, when they have taken a second in
// all: a run that holds a lock mostly lets go sooner.
class LockWait {
 public:
  explicit LockWait(WaitNotice notice) : notice_(notice) {}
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
  WaitNotice notice_;
  Clock::time_point start_ = Clock::now();
  bool told_ = false;
};

}  // namespace store

#endif  // CLIENTS_STORE_LOCK_WAIT_H_
