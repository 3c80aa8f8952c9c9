/*
 * Wraps the system's file calls so that a missing entry is no failure: Look and InspectEntry map
 * ENOENT to success and report it through `exists`, and OpenRegular leaves `fd` invalid instead.
 * Every failure is named by `shown`, the file as the operator knows it.
 */
#include "store/file_io.h"

#include <cerrno>

namespace store {

Status Look(const os::Place& folder, const std::string& name,
            const std::string& shown, os::Place* entry, FileInfo* info,
            bool* exists) {
  int err = os::Look(folder, name, entry, info);
  *exists = err == 0;
  // A missing entry is turned into success here; `exists` is then false, so callers must check it
  // before trusting `entry` or `info`.
  return Status::Of(err == ENOENT ? 0 : err, shown);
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
  Status s = Status::Of(os::Inspect(fd->get(), info), shown);
  if (s.ok() && info->folder) s = Status::Failed(shown, EISDIR);
  if (s.ok() && !info->regular) s = Status::Refused(shown, kNotRegular);
  // On any refusal after the open, `fd` goes back to invalid, so callers see the same thing as for
  // a missing file and never keep the refused descriptor.
  if (!s.ok()) fd->reset(-1);
  return s;
}

Status Remove(const os::Place& folder, const std::string& name,
              const std::string& shown, bool missing_ok) {
  int err = os::Remove(folder, name);
  if (missing_ok && err == ENOENT) err = 0;
  return Status::Of(err, shown);
}

std::string FolderName(const std::string& folder) {
  return folder == "." ? "the current folder" : folder;
}

Status SyncFolder(const os::Place& folder, const std::string& shown) {
  return Status::Of(os::SyncFolder(folder), FolderName(shown));
}

}  // namespace store
