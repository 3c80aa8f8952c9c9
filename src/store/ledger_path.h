#ifndef CLIENTS_STORE_LEDGER_PATH_H_
#define CLIENTS_STORE_LEDGER_PATH_H_

#include <deque>
#include <string>
#include <vector>

#include "store/file_io.h"
#include "store/status.h"

namespace store {

// In a folder's mode: only the owner of a file, or of the folder, may
// remove or rename the file.
constexpr unsigned kStickyBit = 01000;

// Where the ledger is. Clients.txt may be a symbolic link, or a chain of
// them, to a file kept elsewhere: the ledger is then that file, and it is
// rewritten in its own folder (with the scratch file and the lock there),
// so that the link stays a link and keeps leading to the current ledger.
class LedgerPath {
 public:
  // Follows Clients.txt to the end of its links, one name at a time, each
  // looked up in the folder found before it, as the system resolves a path
  // (a file followed by a name or a slash is "Not a directory"). The
  // ledger's folder stays held, so that every later step works in the
  // folder that was checked. In a folder that everyone may write (such as
  // /tmp), a link or folder on the way must be the running user's or the
  // folder owner's: otherwise that user could choose which file a command
  // empties. What is neither a regular file nor missing is refused.
  Status Locate();

  // The folder the ledger lives in, as the operator knows it: "." for the
  // current folder. It is held open: see place().
  const std::string& folder() const { return folder_; }
  const os::Place& place() const { return place_; }
  // The ledger's name in its folder, and its path.
  const std::string& name() const { return name_; }
  std::string file() const;
  // The path of the scratch file of the ledger's folder.
  std::string scratch() const;
  // Whether the ledger's own name is that of the scratch file.
  bool IsScratch() const;
  // Whether `id` is one of the links on the way to the ledger.
  bool HasLink(const FileId& id) const;
  // Whether the ledger was there when it was found, and what it was then.
  bool exists() const { return exists_; }
  const FileInfo& found() const { return found_; }
  // Whether a folder on the way to the ledger is missing: the ledger then
  // reads as empty, and nothing can be written there.
  bool folder_missing() const { return folder_missing_; }

  // The folder the ledger lives in, as it was found.
  const FileInfo& folder_info() const { return folder_info_; }
  // Whether `entry`, found in the ledger's folder, may be followed or
  // written: in a folder that everyone may write (such as /tmp), only an
  // entry of the running user's or of the folder owner's, as Linux's
  // protected_symlinks and protected_regular have it.
  bool Trusts(const FileInfo& entry) const;

 private:
  // The steps of Locate(): where the walk starts (the current folder, or
  // a root that a link names), a name that is not there, a link, a folder
  // on the way, and what the path ends in.
  Status StartAt(const std::string& root);
  Status Missing(const std::string& name, const std::deque<std::string>& ahead);
  Status Follow(const std::string& path, const os::Place& link,
                const FileInfo& info, std::deque<std::string>* ahead,
                int* links);
  Status Enter(const std::string& path, const std::string& name,
               os::Place folder, const FileInfo& info);
  Status Arrive(const std::string& name, const FileInfo& info);

  std::string folder_ = ".";
  std::string name_;
  os::Place place_;
  FileInfo folder_info_;
  bool exists_ = false;
  FileInfo found_;
  bool folder_missing_ = false;
  std::vector<FileId> links_;
};

}  // namespace store

#endif  // CLIENTS_STORE_LEDGER_PATH_H_
