#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "os/place_access.h"
#include "os/signals.h"

namespace os {

namespace {

// Those that tell of the program's own fault (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT, SIGSYS, SIGTRAP) are left alone: after one, nothing the
// run holds can be trusted, and sanitizers and debuggers want them.
bool EndsTheRun(int signal) {
  switch (signal) {
    case SIGINT:
    case SIGTERM:
    case SIGHUP:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGVTALRM:
    case SIGPROF:
    case SIGXCPU:
#ifdef SIGPOLL
    case SIGPOLL:
#endif
#ifdef SIGPWR
    case SIGPWR:
#endif
#ifdef SIGSTKFLT
    case SIGSTKFLT:
#endif
      return true;
    default:
#ifdef SIGRTMIN
      return signal >= SIGRTMIN && signal <= SIGRTMAX;
#else
      return false;
#endif
  }
}

sigset_t TheSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (EndsTheRun(signal)) sigaddset(&set, signal);
  }
  return set;
}

// The handler may use only what is async-signal-safe: what it works on is
// kept in plain buffers, filled before it is armed.
// A file is named by the descriptor of its folder and its name there.
struct Entry {
  int folder;
  char name[PATH_MAX];

  // False when the name does not fit: it cannot be a file that was made.
  bool Set(const Place& place, const std::string& entry) {
    std::string given = PlaceAccess::Name(place, entry);
    if (given.size() >= sizeof name) return false;
    folder = PlaceAccess::Fd(place);
    std::memcpy(name, given.c_str(), given.size() + 1);
    return true;
  }
};

// A file to remove: the scratch file of a rewrite, or a ledger made to be
// locked, which goes only while it is still empty and still that file.
struct Removal {
  Entry file;
  bool only_while_empty;
  FileId id;
};
// One of each at most: a rewrite may have made the ledger it replaces.
constexpr int kSlots = 2;
Removal to_remove[kSlots];
volatile sig_atomic_t removing[kSlots] = {};

struct Append {
  int fd;
  uint64_t old_size;
  const WriteProgress* progress;
};
Append append;
volatile sig_atomic_t undoing = 0;

struct sigaction former[NSIG];
bool installed[NSIG];
int guards = 0;
sigset_t mask_before_hold;

// A write to a regular file is not interrupted by a signal, so the handler
// mostly finds the record written whole; it may also find it cut short by
// a failure, or not begun.
void UndoAppend() {
  struct stat now;
  if (::fstat(append.fd, &now) != 0) return;
  uint64_t size = static_cast<uint64_t>(now.st_size);
  uint64_t least = append.old_size + append.progress->done;
  if (size < least || size > least + append.progress->in_call) return;
  if (size > append.old_size) {
    if (::ftruncate(append.fd, static_cast<off_t>(append.old_size)) != 0) {
      return;
    }
    (void)::fsync(append.fd);
  }
}

// The folder is not synced: should a removal be lost, what stays is an
// empty ledger, which reads as no ledger, or a scratch file, which the
// next rewrite removes.
void Remove(const Removal& removal) {
  const Entry& file = removal.file;
  if (removal.only_while_empty) {
    struct stat named;
    if (::fstatat(file.folder, file.name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_size != 0 ||
        static_cast<uint64_t>(named.st_dev) != removal.id.device ||
        static_cast<uint64_t>(named.st_ino) != removal.id.inode) {
      return;
    }
  }
  (void)::unlinkat(file.folder, file.name, 0);
}

extern "C" void FinishAndResignal(int signal) {
  int saved = errno;
  // An add is cut back first: a ledger it made is then empty again.
  if (undoing) UndoAppend();
  for (int slot = 0; slot < kSlots; ++slot) {
    if (removing[slot]) Remove(to_remove[slot]);
  }
  // SA_RESETHAND has put back the default action. The signal is blocked
  // while the handler runs, and ends the run as soon as it returns.
  // Nothing is left to do if it failed: the run goes on as if uncaught.
  (void)::raise(signal);
  errno = saved;
}

void RestoreAll() {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (installed[signal]) (void)::sigaction(signal, &former[signal], nullptr);
    installed[signal] = false;
  }
}

// Puts back what Install() had installed when its call failed with `err`.
int Abandon(int err) {
  RestoreAll();
  return err;
}

// Installs the handler for every signal that would end the run, unless it
// was ignored or is handled by someone else. A call that fails leaves
// nothing installed: a guard that covers some signals only would let the
// others end the run with a file half-done.
int Install() {
  if (guards > 0) {
    ++guards;
    return 0;
  }
  struct sigaction action = {};
  action.sa_handler = FinishAndResignal;
  action.sa_flags = SA_RESETHAND;
  action.sa_mask = TheSignals();  // one at a time
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!EndsTheRun(signal)) continue;
    struct sigaction now;
    if (::sigaction(signal, nullptr, &now) != 0) return Abandon(errno);
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) {
      continue;
    }
    if (::sigaction(signal, &action, &former[signal]) != 0) {
      return Abandon(errno);
    }
    installed[signal] = true;
  }
  guards = 1;
  return 0;
}

void Restore() {
  if (--guards == 0) RestoreAll();
}

}  // namespace

// The system's own actions end the run outside the guards.
int EndRunOnInterrupt() { return 0; }

int RemoveOnSignal::Arm(const Place& folder, const std::string& name) {
  return ArmSlot(folder, name, false, FileId());
}

int RemoveOnSignal::ArmWhileEmpty(const Place& folder, const std::string& name,
                                  const FileId& id) {
  return ArmSlot(folder, name, true, id);
}

int RemoveOnSignal::ArmSlot(const Place& folder, const std::string& name,
                            bool only_while_empty, const FileId& id) {
  int slot = 0;
  while (slot < kSlots && removing[slot]) ++slot;
  if (slot == kSlots) return EBUSY;
  Removal& removal = to_remove[slot];
  if (!removal.file.Set(folder, name)) return 0;
  removal.only_while_empty = only_while_empty;
  removal.id = id;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  removing[slot] = 1;
  if (int err = Install()) {
    removing[slot] = 0;
    return err;
  }
  slot_ = slot;
  return 0;
}

RemoveOnSignal::~RemoveOnSignal() {
  if (slot_ < 0) return;
  removing[slot_] = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  Restore();
}

int UndoAppendOnSignal::Arm(int fd, uint64_t old_size,
                            const WriteProgress* progress) {
  append.fd = fd;
  append.old_size = old_size;
  append.progress = progress;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  undoing = 1;
  if (int err = Install()) {
    undoing = 0;
    return err;
  }
  armed_ = true;
  return 0;
}

void UndoAppendOnSignal::Done() {
  undoing = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

UndoAppendOnSignal::~UndoAppendOnSignal() {
  if (!armed_) return;
  Done();
  Restore();
}

int SignalsHeld::Hold() {
  sigset_t set = TheSignals();
  if (::sigprocmask(SIG_BLOCK, &set, &mask_before_hold) != 0) return errno;
  held_ = true;
  return 0;
}

SignalsHeld::~SignalsHeld() {
  // Cannot fail: the mask is one the system gave.
  if (held_) (void)::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

}  // namespace os
