#ifndef CLIENTS_DIALOGUE_REPORT_H_
#define CLIENTS_DIALOGUE_REPORT_H_

#include <string>
#include <string_view>

#include "store/lock_wait.h"
#include "store/status.h"

// The one place that tells the operator what went wrong, on standard error.
// Each message starts a line of its own (see BeginErrorLine()).
namespace dialogue {

// What failed and what became of the command: "clients: Clients.txt: Is a
// directory; <not_done>", or, when the change had been made before the
// failure, "...; <done>, but this may not survive a power cut", or, when
// it may have been made, "...; <perhaps>".
void Report(const store::Status& status, std::string_view not_done,
            std::string_view done, std::string_view perhaps);

// The same, for a command whose change is never left in doubt.
inline void Report(const store::Status& status, std::string_view not_done,
                   std::string_view done) {
  Report(status, not_done, done, not_done);
}

// The same, for work that changes nothing.
inline void Report(const store::Status& status, std::string_view not_done) {
  Report(status, not_done, not_done);
}

// A command that ran out of memory (a typed line too long to hold, say):
// "clients: out of memory; <not_done>".
void ReportOutOfMemory(std::string_view not_done);
// The same before the run has any memory to spare: written straight to
// standard error, without the streams, which need some.
void ReportNoMemoryToStart();

// That a command waits for another program that changes the ledger: the
// one line on standard error that tells of no failure. Should the run be
// ended while it waits (Ctrl-C), it says so, in the usual form, with the
// command's `not_done`.
class WaitTold : public store::WaitNotice {
 public:
  explicit WaitTold(std::string_view not_done);
  void Tell() override;
  void Blocking(bool on) override;

 private:
  std::string on_interrupt_;
};

// Why typed input, or a command, was refused: "clients: <why>".
void Refuse(std::string_view why);

// What the operator should know of a command that goes on: "clients:
// <what>".
void Notice(std::string_view what);

}  // namespace dialogue

#endif  // CLIENTS_DIALOGUE_REPORT_H_
