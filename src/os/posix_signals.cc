#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "os/features.h"
#include "os/place_access.h"
#include "os/signals.h"
#include "os/undo_list.h"

namespace os {

namespace {

// One past the highest signal number.
#if CLIENTS_HAVE_NSIG
constexpr int kSignals = NSIG;
#else
constexpr int kSignals = 129;  // past any system's
#endif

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
  for (int signal = 1; signal < kSignals; ++signal) {
    if (EndsTheRun(signal)) sigaddset(&set, signal);
  }
  return set;
}

// The handler may use only what is async-signal-safe: the steps it undoes
// are kept in plain buffers, filled before they are counted in.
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

enum class Kind { kMadeFile, kAppend, kScratch };

struct Step {
  Kind kind;
  Entry file;  // kMadeFile, kScratch
  FileId id;   // kMadeFile
  int fd;      // kAppend
  uint64_t old_size;
  const WriteProgress* progress;
};

// One step of each kind at most, in the order noted.
constexpr int kMostSteps = 3;
Step steps[kMostSteps];
volatile sig_atomic_t step_count = 0;

// What a signal says before the run ends (SayOnInterrupt): `said` bytes.
char saying[512];
volatile sig_atomic_t said = 0;

struct sigaction former[kSignals];
bool installed[kSignals];
int guards = 0;
sigset_t mask_before_hold;
int holds = 0;

// Cuts the file back to its old size while it holds exactly what the
// step wrote (in a signal, a write call under way may have written part or
// all of its bytes: a write to a regular file is not interrupted), and
// syncs it.
Undone UndoAppend(const Step& step) {
  struct stat now;
  const uint64_t done = step.progress->done;
  if (::fstat(step.fd, &now) != 0) {
    return done > 0 ? Undone::kAppendStays : Undone::kAll;
  }
  const uint64_t size = static_cast<uint64_t>(now.st_size);
  const uint64_t least = step.old_size + done;
  if (size < least || size > least + step.progress->in_call) {
    return done > 0 ? Undone::kOtherWroteAfter : Undone::kAll;
  }
  if (size > step.old_size) {
    if (::ftruncate(step.fd, static_cast<off_t>(step.old_size)) != 0) {
      return Undone::kAppendStays;
    }
    (void)::fsync(step.fd);
  }
  return Undone::kAll;
}

// Removes the file the step made, while its name still leads to it (and,
// for a made ledger, while it is still empty). The folder is not synced:
// should a removal be lost, what stays is an empty ledger, which reads as
// no ledger, or a scratch file, which the next rewrite removes.
void UndoMadeFile(const Step& step, bool only_while_empty) {
  const bool id_known = step.id.device != 0 || step.id.inode != 0;
  struct stat named;
  if (id_known && (::fstatat(step.file.folder, step.file.name, &named,
                             AT_SYMLINK_NOFOLLOW) != 0 ||
                   (only_while_empty && named.st_size != 0) ||
                   static_cast<uint64_t>(named.st_dev) != step.id.device ||
                   static_cast<uint64_t>(named.st_ino) != step.id.inode)) {
    return;
  }
  (void)::unlinkat(step.file.folder, step.file.name, 0);
}

// The one routine that undoes a step, on the run's way and in a handler.
Undone Undo(const Step& step) {
  switch (step.kind) {
    case Kind::kAppend:
      return UndoAppend(step);
    case Kind::kMadeFile:
      UndoMadeFile(step, true);
      return Undone::kAll;
    case Kind::kScratch:
      UndoMadeFile(step, false);
      return Undone::kAll;
  }
  return Undone::kAll;
}

// Undoes the steps, the last first. What an append's undoing came to is
// what counts: the other steps leave nothing of the change that matters.
Undone UndoSteps() {
  Undone outcome = Undone::kAll;
  for (int i = step_count - 1; i >= 0; --i) {
    Undone undone = Undo(steps[i]);
    if (steps[i].kind == Kind::kAppend) outcome = undone;
  }
  return outcome;
}

extern "C" void FinishAndResignal(int signal) {
  int saved = errno;
  (void)UndoSteps();
  if (said > 0) (void)::write(STDERR_FILENO, saying, static_cast<size_t>(said));
  // SA_RESETHAND has put back the default action. The signal is blocked
  // while the handler runs, and ends the run as soon as it returns.
  // Nothing is left to do if it failed: the run goes on as if uncaught.
  (void)::raise(signal);
  errno = saved;
}

void RestoreAll() {
  for (int signal = 1; signal < kSignals; ++signal) {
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
  for (int signal = 1; signal < kSignals; ++signal) {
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

namespace {

// Counts `step` in: from here on a signal undoes it.
int Note(const Step& step) {
  if (step_count == kMostSteps) return EBUSY;
  if (int err = Install()) return err;
  steps[step_count] = step;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  step_count = step_count + 1;
  return 0;
}

// A file made as `id`, `name` of `folder`: a made ledger or a scratch file.
int NoteFile(Kind kind, const Place& folder, const std::string& name,
             const FileId& id) {
  Step step = {};
  step.kind = kind;
  step.id = id;
  // A name too long to keep cannot be of a file that was made.
  if (!step.file.Set(folder, name)) return 0;
  return Note(step);
}

void Forget(Kind kind) {
  for (int i = 0; i < step_count; ++i) {
    if (steps[i].kind != kind) continue;
    for (int j = i + 1; j < step_count; ++j) steps[j - 1] = steps[j];
    std::atomic_signal_fence(std::memory_order_seq_cst);
    step_count = step_count - 1;
    Restore();
    return;
  }
}

}  // namespace

int UndoList::NoteMadeFile(const Place& folder, const std::string& name,
                           const FileId& id) {
  return NoteFile(Kind::kMadeFile, folder, name, id);
}

int UndoList::NoteAppend(int fd, uint64_t old_size,
                         const WriteProgress* progress) {
  Step step = {};
  step.kind = Kind::kAppend;
  step.fd = fd;
  step.old_size = old_size;
  step.progress = progress;
  return Note(step);
}

int UndoList::NoteScratch(const Place& folder, const std::string& name,
                          const FileId& id) {
  return NoteFile(Kind::kScratch, folder, name, id);
}

int SayOnInterrupt(std::string_view line) {
  SignalsHeld held;
  if (int err = held.Hold()) return err;
  if (said > 0) {
    said = 0;
    Restore();
  }
  if (line.empty()) return 0;
  if (int err = Install()) return err;
  const size_t size = line.size() < sizeof saying ? line.size() : sizeof saying;
  std::memcpy(saying, line.data(), size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  said = static_cast<sig_atomic_t>(size);
  return 0;
}

void UndoList::ForgetMadeFile() { Forget(Kind::kMadeFile); }
void UndoList::ForgetAppend() { Forget(Kind::kAppend); }
void UndoList::ForgetScratch() { Forget(Kind::kScratch); }

Undone UndoList::UndoAll() {
  Undone outcome = UndoSteps();
  while (step_count > 0) Forget(steps[step_count - 1].kind);
  return outcome;
}

UndoList::~UndoList() {
  if (step_count == 0) return;
  SignalsHeld held;
  (void)held.Hold();
  while (step_count > 0) Forget(steps[step_count - 1].kind);
}

// Holds may nest: the outermost one holds the signals, and gives them
// back as it goes.
int SignalsHeld::Hold() {
  if (holds == 0) {
    sigset_t set = TheSignals();
    if (::sigprocmask(SIG_BLOCK, &set, &mask_before_hold) != 0) return errno;
  }
  ++holds;
  held_ = true;
  return 0;
}

SignalsHeld::~SignalsHeld() {
  // Cannot fail: the mask is one the system gave.
  if (held_ && --holds == 0) {
    (void)::sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
  }
}

}  // namespace os
