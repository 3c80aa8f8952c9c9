#include "store/file_writer.h"

#include <cstring>

#include "store/file_io.h"

namespace store {

FileWriter::FileWriter(int fd, const char* name)
    : fd_(fd), name_(name), buf_(new char[kBlockSize]) {}

bool FileWriter::Fits(size_t size) const {
  // Data of half a block or more goes out in a write of its own, straight
  // from where it is: copying it into the buffer first would save few
  // write(2) calls and cost a copy of every byte.
  return size < kBlockSize / 2 && size <= kBlockSize - used_;
}

Status FileWriter::Append(std::string_view data) {
  if (!Fits(data.size()) && status_.ok()) status_ = Flush();
  if (!status_.ok()) return status_;
  if (Fits(data.size())) {
    std::memcpy(buf_.get() + used_, data.data(), data.size());
    used_ += data.size();
  } else {
    status_ = WriteAll(fd_, name_, data);
  }
  return status_;
}

Status FileWriter::Flush() {
  if (!status_.ok() || used_ == 0) return status_;
  status_ = WriteAll(fd_, name_, std::string_view(buf_.get(), used_));
  used_ = 0;
  return status_;
}

}  // namespace store
