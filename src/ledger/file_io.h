#ifndef CLIENTS_LEDGER_FILE_IO_H_
#define CLIENTS_LEDGER_FILE_IO_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "ledger/status.h"

namespace ledger {

// The size of the buffers that the ledger passes through, so memory stays
// flat however large the ledger or one of its lines is. (A line reader
// grows past it only to hold a typed key longer than a block.)
constexpr size_t kBlockSize = 128 * 1024;

// Owns a file descriptor and closes it when it goes out of scope. Code
// that needs to see the result of close() calls Close() itself.
class ScopedFd {
 public:
  ScopedFd() = default;
  explicit ScopedFd(int fd) : fd_(fd) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  ~ScopedFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd);
  // Returns close()'s errno, or 0.
  int Close();

 private:
  int fd_ = -1;
};

// Opens `path` for reading. A file that does not exist is no failure:
// `fd` then stays invalid and the caller treats it as empty.
Status OpenForReading(const char* path, ScopedFd* fd);

// read(2) that retries on EINTR; `got` is 0 at the end of the file.
Status ReadSome(int fd, const char* name, char* buf, size_t cap, size_t* got);

// write(2) until every byte is out, retrying short writes and EINTR.
Status WriteAll(int fd, const char* name, std::string_view data);

// Makes a rename or a file creation in the working folder durable.
Status SyncFolder();

// Holds an exclusive advisory lock on the working folder, so that two runs
// in one folder take turns at changing the ledger. The folder itself is
// locked because the ledger is replaced by renames, and a lock on a file
// that is renamed away protects nothing; locking the folder also leaves no
// lock file behind. The lock goes when the object does.
class FolderLock {
 public:
  // Waits, silently, until the lock is free.
  Status Acquire();

 private:
  ScopedFd fd_;
};

// Collects small writes into one large buffer so that a file sees few
// large write(2) calls; data of half a block or more is written at once.
class FileWriter {
 public:
  FileWriter(int fd, const char* name);
  Status Append(std::string_view data);
  Status Flush();

 private:
  int fd_;
  const char* name_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  Status status_ = Status::Ok();
};

// Adds `record` at the end of the file `path`, creating it if needed, and
// makes it durable before returning. The record lands whole or not at all:
// on failure the file is cut back to its former length (and a file that
// this call created is removed). A last line without a line feed, left by
// a hand edit, is ended first so that the record starts on a line of its own.
Status DurableAppend(const char* path, std::string_view record);

}  // namespace ledger

#endif  // CLIENTS_LEDGER_FILE_IO_H_
