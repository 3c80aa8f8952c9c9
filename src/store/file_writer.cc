#include "store/file_writer.h"

#include <algorithm>
#include <cstring>

#include "store/file_io.h"

namespace store {

namespace {

// Large enough that the calls cost nothing next to the writes, small
// enough that the disk is kept busy while the copy goes on.
constexpr uint64_t kWriteBackStep = 8 << 20;

// A full buffer ends where a page of the file does.

}  // namespace

// The hand-over to the disk counts from `start`: what is before it is the
// file system's business (blocks shared with another file).
FileWriter::FileWriter(int fd, const char* name, uint64_t start)
    : fd_(fd),
      name_(name),
      buf_(kBlockSize),
      from_(static_cast<size_t>(start % kPageSize)),
      used_(from_),
      written_(start),
      handed_to_disk_(start) {}

bool FileWriter::Direct(std::string_view data) const {
  // Copying a large piece that already stands as in the file's pages
  // would cost a copy of every byte and save few write(2) calls; one that
  // does not is copied, which costs less than the system's slower copy.
  const uint64_t lands_at = written_ + (used_ - from_);
  return data.size() >= kBlockSize / 2 &&
         PlaceInPage(data.data()) == lands_at % kPageSize;
}

Status FileWriter::Append(std::string_view data) {
  if (!status_.ok()) return status_;
  if (Direct(data)) {
    status_ = Flush();
    if (status_.ok()) status_ = Send(data);
    from_ = used_ = static_cast<size_t>(written_ % kPageSize);
    return status_;
  }
  while (!data.empty()) {
    const size_t take = std::min(kBlockSize - used_, data.size());
    std::memcpy(buf_.data() + used_, data.data(), take);
    used_ += take;
    data.remove_prefix(take);
    if (used_ == kBlockSize) {
      status_ = Flush();
      if (!status_.ok()) return status_;
    }
  }
  return status_;
}

Status FileWriter::Flush() {
  if (!status_.ok() || used_ == from_) return status_;
  status_ = Send(std::string_view(buf_.data() + from_, used_ - from_));
  from_ = used_ = static_cast<size_t>(written_ % kPageSize);
  return status_;
}

Status FileWriter::Send(std::string_view data) {
  Status s = Status::Of(os::Write(fd_, data), name_);
  written_ += data.size();
  if (s.ok() && written_ - handed_to_disk_ >= kWriteBackStep) {
    os::StartWriteBack(fd_, handed_to_disk_, written_ - handed_to_disk_);
    handed_to_disk_ = written_;
  }
  return s;
}

}  // namespace store
