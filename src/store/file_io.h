#ifndef CLIENTS_STORE_FILE_IO_H_
#define CLIENTS_STORE_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/files.h"
#include "store/status.h"

namespace store {

// The size of the buffers that the ledger passes through, so memory stays
// flat however large the ledger or one of its lines is. (A line reader
// grows past it only to hold a typed key longer than a block.)
constexpr size_t kBlockSize = size_t{128} * 1024;

// How failures name what is neither a file nor a folder.
constexpr const char* kNotRegular = "not a regular file";

// The system's file types, as the ledger's helpers use them.
using os::FileId;
using os::FileInfo;
using os::ScopedFd;

// The helpers below are the system's calls (system/files.h) with their
// failures turned into a Status that names the file as the operator knows
// it, `name`.

// Describes the open file `fd`.
Status Inspect(int fd, const std::string& name, FileInfo* info);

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

// Whether the running user could open `name` of `folder` for writing.
Status CheckWritable(const os::Place& folder, const std::string& name,
                     const std::string& shown);

// Reads up to `cap` bytes; `got` is 0 at the end of the file.
Status ReadSome(int fd, const char* name, char* buf, size_t cap, size_t* got);

// Writes every byte of `data`.
Status WriteAll(int fd, const char* name, std::string_view data);

// How the operator knows a folder: "the current folder", or its path.
std::string FolderName(const std::string& folder);

// Makes a rename or a file creation in `folder`, known as `shown`,
// durable.
Status SyncFolder(const os::Place& folder, const std::string& shown);

// Holds an exclusive advisory lock on the ledger's folder, so that two runs
// in one folder take turns at changing the ledger. The folder itself is
// locked because the ledger is replaced by renames, and a lock on a file
// that is renamed away protects nothing; locking the folder also leaves no
// lock file behind. The lock goes when the object does.
class FolderLock {
 public:
  // Waits, silently, until the lock on `folder`, known as `shown`, is
  // free.
  Status Acquire(const os::Place& folder, const std::string& shown);

 private:
  os::FolderLock lock_;
};

}  // namespace store

#endif  // CLIENTS_STORE_FILE_IO_H_
