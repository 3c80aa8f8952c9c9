#include "store/file_writer.h"

#include <cstring>

#include "store/file_io.h"

namespace store {

namespace {

// Large enough that the calls cost nothing next to the writes, small
// enough that the disk is kept busy while the copy goes on.
constexpr uint64_t kWriteBackStep = 8 << 20;

}  // namespace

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
    status_ = Send(data);
  }
  return status_;
}

Status FileWriter::Flush() {
  if (!status_.ok() || used_ == 0) return status_;
  status_ = Send(std::string_view(buf_.get(), used_));
  used_ = 0;
  return status_;
}

Status FileWriter::Send(std::string_view data) {
  Status s = WriteAll(fd_, name_, data);
  written_ += data.size();
  if (s.ok() && written_ - handed_to_disk_ >= kWriteBackStep) {
    os::StartWriteBack(fd_, handed_to_disk_, written_ - handed_to_disk_);
    handed_to_disk_ = written_;
  }
  return s;
}

}  // namespace store
