#ifndef CLIENTS_LEDGER_SIGNAL_CLEANUP_H_
#define CLIENTS_LEDGER_SIGNAL_CLEANUP_H_

#include <string>

namespace ledger {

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

}  // namespace ledger

#endif  // CLIENTS_LEDGER_SIGNAL_CLEANUP_H_
