#include "store/file_io.h"

#include <cerrno>
#include <cstring>

namespace store {

Status Inspect(int fd, const std::string& name, FileInfo* info) {
  return Status::Of(os::Inspect(fd, info), name);
}

Status InspectPath(const std::string& path, FileInfo* info, bool* exists) {
  int err = os::InspectPath(path, info);
  *exists = err == 0;
  return Status::Of(err == ENOENT ? 0 : err, path);
}

Status OpenRegular(const std::string& path, const std::string& name,
                   os::OpenFor mode, ScopedFd* fd, FileInfo* info) {
  int err = os::OpenExisting(path, mode, fd);
  if (err != 0) return Status::Of(err == ENOENT ? 0 : err, name);
  // The kind is checked on what was opened, so that nothing can be
  // swapped in between.
  Status s = Inspect(fd->get(), name, info);
  if (s.ok() && info->folder) s = Status::Failed(name, EISDIR);
  if (s.ok() && !info->regular) s = Status::Refused(name, kNotRegular);
  if (!s.ok()) fd->reset(-1);
  return s;
}

Status CheckWritable(const std::string& path, const std::string& name) {
  return Status::Of(os::CheckWritable(path), name);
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

Status SyncFolder(const std::string& folder) {
  return Status::Of(os::SyncFolder(folder), FolderName(folder));
}

Status FolderLock::Acquire(const std::string& folder) {
  return Status::Of(lock_.Acquire(folder), FolderName(folder));
}

}  // namespace store
