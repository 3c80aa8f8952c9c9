#ifndef CLIENTS_LEDGER_STATUS_H_
#define CLIENTS_LEDGER_STATUS_H_

#include <string>
#include <string_view>

namespace ledger {

// The outcome of a piece of file work: success, or the file that failed
// with the system's reason (or a reason of the program's own, for a file
// it will not work on). A failure that came after the change had
// already been made (the folder could not be synced after a rename) is
// marked as such, so that the operator is not told the change was lost.
class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  static Status Ok() { return Status(); }
  static Status Failed(std::string file, int err) {
    return Status(std::move(file), err, "", false);
  }
  // The outcome of a system call that gave `err` (0 for success).
  static Status Of(int err, std::string file) {
    return err == 0 ? Ok() : Failed(std::move(file), err);
  }
  // A file the program will not work on, with the reason: "not a
  // regular file".
  static Status Refused(std::string file, std::string reason) {
    return Status(std::move(file), 0, std::move(reason), false);
  }
  // The same failure, coming after the change itself had been made.
  Status AfterChange() const { return Status(file_, err_, reason_, true); }

  bool ok() const { return !failed_; }
  const std::string& file() const { return file_; }
  // True when the change was made but may not survive a power cut.
  bool changed() const { return changed_; }
  // "Clients.txt: No space left on device".
  std::string ToString() const;

 private:
  Status(std::string file, int err, std::string reason, bool changed)
      : failed_(true),
        file_(std::move(file)),
        err_(err),
        reason_(std::move(reason)),
        changed_(changed) {}

  bool failed_ = false;
  std::string file_;
  int err_ = 0;
  std::string reason_;
  bool changed_ = false;
};

// Tells the operator, on standard error, what failed and what became of
// the command: "clients: Clients.txt: Is a directory; <not_done>", or, when
// the change had been made before the failure, "...; <done>, but this may
// not survive a power cut".
void Report(const Status& status, std::string_view not_done,
            std::string_view done);

// The same, for file work that changes nothing.
inline void Report(const Status& status, std::string_view not_done) {
  Report(status, not_done, not_done);
}

// Tells the operator, on standard error, why typed input was refused.
void Refuse(std::string_view why);

}  // namespace ledger

#endif  // CLIENTS_LEDGER_STATUS_H_
