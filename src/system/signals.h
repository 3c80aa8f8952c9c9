#ifndef CLIENTS_SYSTEM_SIGNALS_H_
#define CLIENTS_SYSTEM_SIGNALS_H_

#include <string>

namespace os {

// While one of these lives, SIGINT, SIGTERM and SIGHUP first remove the
// file `path` and then end the run as they would have: Ctrl-C in the middle
// of a rewrite leaves no scratch file behind. A signal that was ignored
// when the run started (as under nohup) stays ignored. One at a time.
class RemoveOnSignal {
 public:
  explicit RemoveOnSignal(const std::string& path);
  ~RemoveOnSignal();
  RemoveOnSignal(const RemoveOnSignal&) = delete;
  RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;
};

// Holds SIGINT, SIGTERM and SIGHUP back while it lives; one that comes
// meanwhile is delivered when it goes. Creating a file and arming its
// RemoveOnSignal under it leaves no moment where a signal could end the
// run with the file made but not armed. One at a time.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace os

#endif  // CLIENTS_SYSTEM_SIGNALS_H_
