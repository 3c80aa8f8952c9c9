#ifndef CLIENTS_STORE_FILE_WRITER_H_
#define CLIENTS_STORE_FILE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "store/page_buffer.h"
#include "store/status.h"

namespace store {

// Collects writes into one large buffer so that a file sees few large
// write(2) calls. The buffer is laid out as the file's pages: each byte
// stands at the place within a page that it takes in the file, so the
// system copies it at full speed. A piece of half a block or more that
// stands so already (the lines of a block read from a page-aligned offset
// and passed on unchanged) goes out straight from where it is.
// What has been written is handed to the disk every few MiB, so that the
// final sync of a large file does not start from nothing.
class FileWriter {
 public:
  // The file's position is `start`: what goes before it is there already.
  FileWriter(int fd, const char* name, uint64_t start = 0);
  Status Append(std::string_view data);
  Status Flush();

 private:
  // Whether `data` is written straight from where it is.
  bool Direct(std::string_view data) const;
  // Writes `data` out, and starts the disk on what has been written.
  Status Send(std::string_view data);

  int fd_;
  const char* name_;
  PageBuffer buf_;
  // The buffered bytes are those from `from_` to `used_`; `from_` is the
  // place within a page of the file's end.
  size_t from_ = 0;
  size_t used_ = 0;
  uint64_t written_ = 0;
  uint64_t handed_to_disk_ = 0;
  Status status_ = Status::Ok();
};

}  // namespace store

#endif  // CLIENTS_STORE_FILE_WRITER_H_
