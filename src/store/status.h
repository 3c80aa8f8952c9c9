#ifndef CLIENTS_STORE_STATUS_H_
#define CLIENTS_STORE_STATUS_H_

#include <string>
#include <utility>

namespace store {

// The outcome of a piece of the ledger's work: success, or the file that
// failed with the system's reason (or a reason of the program's own, for a
// file it will not work on). A failure that came after the change had
// already been made (the folder could not be synced after a rename) is
// marked as such, so that the operator is not told the change was lost.
class [[nodiscard]] Status {
 public:
  enum class Code {
    kOk,
    kFailed,  // a file failed, or was refused: see file() and ToString()
    // What a command was about to change no longer reads as it did when
    // the operator was asked about it; nothing was changed.
    kChangedMeanwhile,
  };

  Status() = default;  // success
  static Status Ok() { return Status(); }
  static Status Failed(std::string file, int err) {
    return Status(Code::kFailed, std::move(file), err, "", false);
  }
  // The outcome of a system call that gave `err` (0 for success).
  static Status Of(int err, std::string file) {
    return err == 0 ? Ok() : Failed(std::move(file), err);
  }
  // A file the program will not work on, with the reason: "not a
  // regular file".
  static Status Refused(std::string file, std::string reason) {
    return Status(Code::kFailed, std::move(file), 0, std::move(reason), false);
  }
  static Status ChangedMeanwhile() {
    return Status(Code::kChangedMeanwhile, "", 0, "", false);
  }
  // The same failure, coming after the change itself had been made.
  Status AfterChange() const {
    return Status(code_, file_, err_, reason_, true);
  }

  bool ok() const { return code_ == Code::kOk; }
  Code code() const { return code_; }
  const std::string& file() const { return file_; }
  // True when the change was made but may not survive a power cut.
  bool changed() const { return changed_; }
  // "Clients.txt: No space left on device".
  std::string ToString() const;

 private:
  Status(Code code, std::string file, int err, std::string reason, bool changed)
      : code_(code),
        file_(std::move(file)),
        err_(err),
        reason_(std::move(reason)),
        changed_(changed) {}

  Code code_ = Code::kOk;
  std::string file_;
  int err_ = 0;
  std::string reason_;
  bool changed_ = false;
};

}  // namespace store

#endif  // CLIENTS_STORE_STATUS_H_
