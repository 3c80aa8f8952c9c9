#include "store/file_io.h"

#include <cerrno>
#include <cstring>

namespace store {

Status Inspect(int fd, const std::string& name, FileInfo* info) {
  return Status::Of(os::Inspect(fd, info), name);
}

Status InspectEntry(const os::Place& folder, const std::string& name,
                    const std::string& shown, FileInfo* info, bool* exists) {
  int err = os::InspectEntry(folder, name, info);
  *exists = err == 0;
  return Status::Of(err == ENOENT ? 0 : err, shown);
}

Status OpenRegular(const os::Place& folder, const std::string& name,
                   const std::string& shown, os::OpenFor mode, ScopedFd* fd,
                   FileInfo* info) {
  int err = os::OpenExisting(folder, name, mode, fd);
  if (err == ELOOP) {
    return Status::Refused(shown, "was replaced by a link meanwhile");
  }
  if (err != 0) return Status::Of(err == ENOENT ? 0 : err, shown);
  // The kind is checked on what was opened, so that nothing can be
  // swapped in between.
  Status s = Inspect(fd->get(), shown, info);
  if (s.ok() && info->folder) s = Status::Failed(shown, EISDIR);
  if (s.ok() && !info->regular) s = Status::Refused(shown, kNotRegular);
  if (!s.ok()) fd->reset(-1);
  return s;
}

Status CheckWritable(const os::Place& folder, const std::string& name,
                     const std::string& shown) {
  return Status::Of(os::CheckWritable(folder, name), shown);
}

Status ReadSome(int fd, const char* name, char* buf, size_t cap, size_t* got) {
  return Status::Of(os::Read(fd, buf, cap, got), name);
}

Status WriteAll(int fd, const char* name, std::string_view data) {
  return Status::Of(os::Write(fd, data), name);
}

std::string FolderName(const std::string& folder) {
  return folder == "." ? "the current folder" : folder;
}

Status SyncFolder(const os::Place& folder, const std::string& shown) {
  return Status::Of(os::SyncFolder(folder), FolderName(shown));
}

Status FolderLock::Acquire(const os::Place& folder, const std::string& shown) {
  return Status::Of(lock_.Acquire(folder), FolderName(shown));
}

}  // namespace store
