#ifndef CLIENTS_OS_SIGNALS_H_
#define CLIENTS_OS_SIGNALS_H_

#include <cstdint>
#include <string>

#include "os/files.h"

// A signal that ends the run (Ctrl-C, Ctrl-\, kill, a hang-up, a CPU time
// limit...) must find no file half-done: the guards below are armed around
// the steps where it would, and make the signal first finish the file work
// that the run can no longer finish, then end the run as it would have.
// Which signals: every one whose default is to end the run and that a
// program may catch, except those that tell of a fault of the program's
// own (a bad memory access, an abort); SIGPIPE and SIGXFSZ are ignored for
// the whole run (GuardStandardStreams). A signal that was ignored when the
// run started (as under nohup) stays ignored.
namespace os {

// Makes Ctrl-C end the run as the system's default would, with the same
// status, also where no guard below is armed: on Windows this installs the
// console's control handler (Wine's default one ends a run with status 0,
// which reads as the end of input). 0, or the error.
int EndRunOnInterrupt();

// While one of these is armed, a signal removes the file `name` of
// `folder` first: a rewrite ended in the middle leaves no scratch file
// behind, and a command leaves no ledger that it made to lock. Two may be
// armed at once.
class RemoveOnSignal {
 public:
  RemoveOnSignal() = default;
  ~RemoveOnSignal();
  RemoveOnSignal(const RemoveOnSignal&) = delete;
  RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

  // Arms the guard: 0, or the error of the call that could not install it
  // (nothing is armed then, and the caller must not go on unguarded).
  int Arm(const Place& folder, const std::string& name);
  // The same for a file this run made empty, as `id`: it is removed only
  // while it is still empty (and, where the system can tell in a signal
  // handler, still that file), so that nothing another run wrote there
  // meanwhile goes with it.
  int ArmWhileEmpty(const Place& folder, const std::string& name,
                    const FileId& id);

 private:
  int ArmSlot(const Place& folder, const std::string& name,
              bool only_while_empty, const FileId& id);

  int slot_ = -1;  // armed when 0 or more
};

// While one of these is armed, and until Done(), a signal undoes the record
// being appended to the open file `fd`, as a failed add is undone: the file
// is cut back to `old_size` and synced. It is cut only while its size is
// `old_size` plus what `progress` says was written (plus, at most, the
// write call under way), so that nothing another program wrote there is
// lost; a file that cannot be cut (append-only) keeps what it got. A
// ledger that the add made goes with a RemoveOnSignal, after the cut.
// Done() says the record is on the disk: from then on it stays. (On
// Windows, where the signal comes on a thread of its own, it waits instead
// until the add is done or undone.)
class UndoAppendOnSignal {
 public:
  UndoAppendOnSignal() = default;
  ~UndoAppendOnSignal();
  UndoAppendOnSignal(const UndoAppendOnSignal&) = delete;
  UndoAppendOnSignal& operator=(const UndoAppendOnSignal&) = delete;

  // Arms the guard, as RemoveOnSignal::Arm() does.
  int Arm(int fd, uint64_t old_size, const WriteProgress* progress);

  void Done();

 private:
  bool armed_ = false;
};

// Holds those signals back from Hold() until it goes; one that comes
// meanwhile is delivered then. Creating a file and arming its guard under
// it leaves no moment where a signal could end the run with the file made
// but not armed. One at a time.
class SignalsHeld {
 public:
  SignalsHeld() = default;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

  // 0, or the error of the call that could not hold them back.
  int Hold();

 private:
  bool held_ = false;
};

}  // namespace os

#endif  // CLIENTS_OS_SIGNALS_H_
