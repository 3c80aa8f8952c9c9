#ifndef CLIENTS_STORE_FILE_IO_H_
#define CLIENTS_STORE_FILE_IO_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/files.h"
#include "os/signals.h"
#include "store/status.h"

namespace store {

// The size of the buffers that the ledger passes through, so memory stays
// flat however large the ledger or one of its lines is. (A line reader
// holds a block and room before it for a line that the block's edge cuts;
// it grows past them only to hold a typed key longer than a block.)
constexpr size_t kBlockSize = size_t{1024} * 1024;

// How failures name what is neither a file nor a folder.
constexpr const char* kNotRegular = "not a regular file";

// The system's file types, as the ledger's helpers use them.
using os::FileId;
using os::FileInfo;
using os::ScopedFd;

// The helpers below are the system's calls (os/files.h) with their
// failures turned into a Status that names the file as the operator knows
// it, `name` (or `shown`): the one place where the rooms above meet the
// system's error numbers.

// The folder a walk starts from: the current one, or the root `root`.
Status OpenStart(const std::string& root, const std::string& shown,
                 os::Place* place);
// Looks `name` up in `folder` without following a link (see os::Look).
// `exists` is false, and the call no failure, when nothing is there.
Status Look(const os::Place& folder, const std::string& name,
            const std::string& shown, os::Place* entry, FileInfo* info,
            bool* exists);
// Describes `place` itself.
Status Inspect(const os::Place& place, const std::string& shown,
               FileInfo* info);
// The target of the link `link` of `size` bytes.
Status ReadLink(const os::Place& link, uint64_t size, const std::string& shown,
                std::string* target);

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

// Creates `name` in `folder`, which must not be there, with `permissions`.
Status CreateNew(const os::Place& folder, const std::string& name,
                 const std::string& shown, os::OpenFor mode,
                 unsigned permissions, ScopedFd* fd);

// Whether the running user could open `name` of `folder` for writing.
Status CheckWritable(const os::Place& folder, const std::string& name,
                     const std::string& shown);
// Whether the system lets the open file `fd` be replaced (not append-only,
// not immutable).
Status CheckReplaceable(int fd, const std::string& name);

// Reads one byte at `offset`.
Status ReadByteAt(int fd, const char* name, uint64_t offset, char* byte);
// Closes `fd`, telling a failure: a file system may report a failed
// write only then.
Status Close(ScopedFd* fd, const std::string& name);
// Makes what was written to `fd` durable.
Status Sync(int fd, const std::string& name);
// Cuts the file `fd` back to `size` bytes.
Status Truncate(int fd, const std::string& name, uint64_t size);
// Removes `name` of `folder`; `missing_ok` takes a missing file as removed.
Status Remove(const os::Place& folder, const std::string& name,
              const std::string& shown, bool missing_ok = false);
// Puts `from` in the place of `to`, both in `folder`, in one step; a
// failure names `shown`.
Status Rename(const os::Place& folder, const std::string& from,
              const std::string& to, const std::string& shown);

// Reads up to `cap` bytes; `got` is 0 at the end of the file.
Status ReadSome(int fd, const char* name, char* buf, size_t cap, size_t* got);

// Writes every byte of `data`, keeping `progress` (if given) up to date.
Status WriteAll(int fd, const char* name, std::string_view data,
                os::WriteProgress* progress = nullptr);

// The guard that keeps a signal from ending the run with a file
// half-done (os/signals.h), as failures name it. A command that cannot be
// guarded is not begun.
constexpr const char* kSignalGuard = "signal handling";
// Holds the signals that end the run back while `held` lives.
Status HoldSignals(os::SignalsHeld* held);
// The outcome of arming a guard.
Status ArmSignalGuard(int err);

// How the operator knows a folder: "the current folder", or its path.
std::string FolderName(const std::string& folder);

// Makes a rename or a file creation in `folder`, known as `shown`,
// durable.
Status SyncFolder(const os::Place& folder, const std::string& shown);

}  // namespace store

#endif  // CLIENTS_STORE_FILE_IO_H_
