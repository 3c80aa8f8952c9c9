#ifndef CLIENTS_OS_SIGNALS_H_
#define CLIENTS_OS_SIGNALS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "os/files.h"

// A signal that ends the run (Ctrl-C, Ctrl-\\, kill, a hang-up, a CPU time
// limit...) must find no file half-done: while a change has steps in its
// undo list (undo_list.h), the signal first undoes them, by the routine
// the change itself undoes them with, then ends the run as it would have.
// Which signals: every one whose default is to end the run and that a
// program may catch, except those that tell of a fault of the program's
// own (a bad memory access, an abort); SIGPIPE and SIGXFSZ are ignored for
// the whole run (GuardStandardStreams). A signal that was ignored when the
// run started (as under nohup) stays ignored.
namespace os {

// Makes Ctrl-C end the run as the system's default would, with the same
// status, also where no change has steps to undo: on Windows this installs
// the console's control handler (Wine's default one ends a run with status
// 0, which reads as the end of input). 0, or the error.
int EndRunOnInterrupt();

// While a command waits in the system for another run, told to the
// operator: a signal that ends the run meanwhile writes `line` on standard
// error first, so that the operator learns what was not done. An empty
// `line` says nothing again. 0, or the error of the call that could not
// install the handler (the run then ends unsaid, as before).
int SayOnInterrupt(std::string_view line);

// Holds those signals back from Hold() until it goes; one that comes
// meanwhile is delivered then. Creating a file and noting it in the undo
// list under it leaves no moment where a signal could end the run with
// the file made but not noted. Holds may nest, within one thread.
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
