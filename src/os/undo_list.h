#ifndef CLIENTS_OS_UNDO_LIST_H_
#define CLIENTS_OS_UNDO_LIST_H_

#include <cstdint>
#include <string>

#include "os/files.h"

namespace os {

// What undoing a change's steps came to.
enum class Undone {
  kAll,             // the file system is as the change found it
  kAppendStays,     // bytes appended could not be taken back
  kOtherWroteAfter  // another program wrote after the bytes appended
};

// The steps a change has made on the file system that are to be undone
// should it not finish, in the order made: a ledger made to be locked, the
// bytes appended to it, a scratch file made. They are kept in fixed
// storage, so that the handler of a signal that ends the run (see
// signals.h) undoes them too, by the same routine, before the run ends.
// One list at a time (the storage is the process's); its steps are noted
// and forgotten with signals held (SignalsHeld), so that no signal finds
// one half-noted.
class UndoList {
 public:
  UndoList() = default;
  // Forgets whatever is left: a list that goes undoes nothing.
  ~UndoList();
  UndoList(const UndoList&) = delete;
  UndoList& operator=(const UndoList&) = delete;

  // Each returns 0, or the error of the call that could not install the
  // signal handler (nothing is noted then, and the change must not go on).
  //
  // `name` of `folder`, made empty as `id`: removed while it is still
  // empty and still that file, so that nothing another run wrote there
  // goes with it.
  int NoteMadeFile(const Place& folder, const std::string& name,
                   const FileId& id);
  // Bytes being appended to the file open as `fd`, of `old_size` bytes: it
  // is cut back to that size while it is exactly as long as `progress`
  // says was written (plus, in a signal, the write call under way), and
  // synced; a file that cannot be cut (append-only) keeps them.
  int NoteAppend(int fd, uint64_t old_size, const WriteProgress* progress);
  // A scratch file `name` of `folder`, made as `id`: removed while the
  // name still leads to it (or whatever is there, where `id` is unknown,
  // all zero, and the system cannot tell in a handler: Windows).
  int NoteScratch(const Place& folder, const std::string& name,
                  const FileId& id);

  // What each step did now stays, or is another run's: it is forgotten.
  void ForgetMadeFile();
  void ForgetAppend();
  void ForgetScratch();

  // Undoes every step noted, the last first, and forgets them. Errors of
  // the undoing that leave nothing of the change behind are not told.
  Undone UndoAll();
};

}  // namespace os

#endif  // CLIENTS_OS_UNDO_LIST_H_
