#ifndef CLIENTS_STORE_FILE_IO_H_
#define CLIENTS_STORE_FILE_IO_H_

#include <string>

#include "os/files.h"
#include "store/status.h"

namespace store {

// How failures name what is neither a file nor a folder.
constexpr const char* kNotRegular = "not a regular file";

// The system's file types, as the ledger's helpers use them.
using os::FileId;
using os::FileInfo;
using os::ScopedFd;

// Whether two looks at one file show no change of its contents between
// them: the same size and modification time. Within the clock's tick, a
// change that keeps the size is not seen.
inline bool SameContents(const FileInfo& a, const FileInfo& b) {
  return a.size == b.size && a.modified_ns == b.modified_ns;
}

// The same, and no change of the file itself either (its change time,
// which a file made anew in its place also has anew).
inline bool SameStamps(const FileInfo& a, const FileInfo& b) {
  return SameContents(a, b) && a.changed_ns == b.changed_ns;
}

// The file helpers that add meaning to the system's calls (os/files.h): a
// missing file that is no failure, the kind of what was opened, the name a
// folder is told by. Elsewhere the store calls the system directly, and
// names what failed with Status::Of(err, shown). `name` is always an entry
// of a folder, `shown` the file as the operator knows it.

// Looks `name` up in `folder` without following a link (see os::Look).
// `exists` is false, and the call no failure, when nothing is there.
Status Look(const os::Place& folder, const std::string& name,
            const std::string& shown, os::Place* entry, FileInfo* info,
            bool* exists);
// Describes what `name` is in `folder`; a link is described, not
// followed. `exists` is false, and the call no failure, when there is
// nothing there. Failures name the entry `shown`.
Status InspectEntry(const os::Place& folder, const std::string& name,
                    const std::string& shown, FileInfo* info, bool* exists);

// Opens `name` of `folder`, which is no link, without waiting on a named
// pipe or a device, and refuses what is not a regular file: a folder is
// told as "Is a directory", anything else as not a regular file. A link
// there (put in its place since the ledger was found) is refused. A file
// that does not exist is no failure: `fd` then stays invalid. Failures
// name the file `shown`.
Status OpenRegular(const os::Place& folder, const std::string& name,
                   const std::string& shown, os::OpenFor mode, ScopedFd* fd,
                   FileInfo* info);

// Removes `name` of `folder`; `missing_ok` takes a missing file as removed.
Status Remove(const os::Place& folder, const std::string& name,
              const std::string& shown, bool missing_ok = false);
// How the operator knows a folder: "the current folder", or its path.
std::string FolderName(const std::string& folder);

// Makes a rename or a file creation in `folder`, known as `shown`,
// durable.
Status SyncFolder(const os::Place& folder, const std::string& shown);

}  // namespace store

#endif  // CLIENTS_STORE_FILE_IO_H_
