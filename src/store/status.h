#ifndef CLIENTS_STORE_STATUS_H_
#define CLIENTS_STORE_STATUS_H_

#include <string>
#include <utility>

namespace store {

// The outcome of a piece of the ledger's work: success, or the file that
// failed with the system's reason (or a reason of the program's own, for a
// file it will not work on). A failure that came after the change had
// already been made (the folder could not be synced after a rename) is
// marked as such, so that the operator is not told the change was lost;
// so is one after which the change may or may not stand (an add that could
// not be undone without cutting another program's bytes).
class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kFailed,  // a file failed, or was refused: see file() and ToString()
  };

  Status() = default;  // success
  static Status Ok() { return Status(); }
  static Status Failed(std::string file, int err) {
    return Status(Code::kFailed, std::move(file), err, "", Outcome::kNotDone);
  }
  // The outcome of a system call that gave `err` (0 for success).
  static Status Of(int err, std::string file) {
    return err == 0 ? Ok() : Failed(std::move(file), err);
  }
  // A file the program will not work on, with the reason: "not a
  // regular file".
  static Status Refused(std::string file, std::string reason) {
    return Status(Code::kFailed, std::move(file), 0, std::move(reason),
                  Outcome::kNotDone);
  }
  // The same failure, coming after the change itself was made: the change
  // stands, but may not survive a power cut.
  Status DoneButNotDurable() const {
    return Status(code_, file_, err_, reason_, Outcome::kDone);
  }
  // The same failure, after which the change may or may not stand.
  Status PerhapsDone() const {
    return Status(code_, file_, err_, reason_, Outcome::kPerhapsDone);
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& file() const { return file_; }
  // True when the change was made but may not survive a power cut.
  bool done_but_not_durable() const { return outcome_ == Outcome::kDone; }
  // True when the change may have been made, or not.
  bool perhaps_done() const { return outcome_ == Outcome::kPerhapsDone; }
  // "Clients.txt: No space left on device".
  std::string ToString() const;

 private:
  // What became of the change that a failed command was making.
  enum class Outcome { kNotDone, kDone, kPerhapsDone };

  Status(Code code, std::string file, int err, std::string reason,
         Outcome outcome)
      : code_(code),
        file_(std::move(file)),
        err_(err),
        reason_(std::move(reason)),
        outcome_(outcome) {}

  Code code_ = Code::kOk;
  std::string file_;
  int err_ = 0;
  std::string reason_;
  Outcome outcome_ = Outcome::kNotDone;
};

}  // namespace store

#endif  // CLIENTS_STORE_STATUS_H_
