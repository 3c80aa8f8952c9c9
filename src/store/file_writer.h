#ifndef CLIENTS_STORE_FILE_WRITER_H_
#define CLIENTS_STORE_FILE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "store/status.h"

namespace store {

// Collects small writes into one large buffer so that a file sees few
// large write(2) calls; data of half a block or more is written at once.
// What has been written is handed to the disk every few MiB, so that the
// final sync of a large file does not start from nothing.
class FileWriter {
 public:
  FileWriter(int fd, const char* name);
  Status Append(std::string_view data);
  Status Flush();

 private:
  // Whether `size` bytes are copied into the buffer rather than written.
  bool Fits(size_t size) const;
  // Writes `data` out, and starts the disk on what has been written.
  Status Send(std::string_view data);

  int fd_;
  const char* name_;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  uint64_t handed_to_disk_ = 0;
  Status status_ = Status::Ok();
};

}  // namespace store

#endif  // CLIENTS_STORE_FILE_WRITER_H_
