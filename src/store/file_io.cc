#include "store/file_io.h"

#include <cerrno>
#include <cstring>

namespace store {

Status OpenStart(const std::string& root, const std::string& shown,
                 os::Place* place) {
  return Status::Of(os::OpenStart(root, place), shown);
}

Status Look(const os::Place& folder, const std::string& name,
            const std::string& shown, os::Place* entry, FileInfo* info,
            bool* exists) {
  int err = os::Look(folder, name, entry, info);
  *exists = err == 0;
  return Status::Of(err == ENOENT ? 0 : err, shown);
}

Status Inspect(const os::Place& place, const std::string& shown,
               FileInfo* info) {
  return Status::Of(os::Inspect(place, info), shown);
}

Status ReadLink(const os::Place& link, uint64_t size, const std::string& shown,
                std::string* target) {
  return Status::Of(os::ReadLink(link, size, target), shown);
}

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

Status CreateNew(const os::Place& folder, const std::string& name,
                 const std::string& shown, os::OpenFor mode,
                 unsigned permissions, ScopedFd* fd) {
  return Status::Of(os::CreateNew(folder, name, mode, permissions, fd), shown);
}

Status CheckReplaceable(int fd, const std::string& name) {
  return Status::Of(os::CheckReplaceable(fd), name);
}

Status ReadByteAt(int fd, const char* name, uint64_t offset, char* byte) {
  return Status::Of(os::ReadByteAt(fd, offset, byte), name);
}

Status Close(ScopedFd* fd, const std::string& name) {
  return Status::Of(fd->Close(), name);
}

Status Sync(int fd, const std::string& name) {
  return Status::Of(os::Sync(fd), name);
}

Status Truncate(int fd, const std::string& name, uint64_t size) {
  return Status::Of(os::Truncate(fd, size), name);
}

Status Remove(const os::Place& folder, const std::string& name,
              const std::string& shown, bool missing_ok) {
  int err = os::Remove(folder, name);
  if (missing_ok && err == ENOENT) err = 0;
  return Status::Of(err, shown);
}

Status Rename(const os::Place& folder, const std::string& from,
              const std::string& to, const std::string& shown) {
  return Status::Of(os::Rename(folder, from, to), shown);
}

Status ReadSome(int fd, const char* name, char* buf, size_t cap, size_t* got) {
  return Status::Of(os::Read(fd, buf, cap, got), name);
}

Status WriteAll(int fd, const char* name, std::string_view data,
                os::WriteProgress* progress) {
  return Status::Of(os::Write(fd, data, progress), name);
}

Status HoldSignals(os::SignalsHeld* held) {
  return Status::Of(held->Hold(), kSignalGuard);
}

Status ArmSignalGuard(int err) { return Status::Of(err, kSignalGuard); }

std::string FolderName(const std::string& folder) {
  return folder == "." ? "the current folder" : folder;
}

Status SyncFolder(const os::Place& folder, const std::string& shown) {
  return Status::Of(os::SyncFolder(folder), FolderName(shown));
}

}  // namespace store
