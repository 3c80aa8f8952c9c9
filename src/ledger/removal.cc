#include "ledger/removal.h"

#include <iostream>
#include <string>

#include "client/console.h"
#include "ledger/file_io.h"
#include "ledger/format.h"
#include "ledger/line_reader.h"
#include "payment/current_client.h"

namespace ledger {

Status CopyWithout(std::string_view name, Replacement& out) {
  ScopedFd fd;
  Status s = OpenForReading(kLedgerFile, &fd);
  if (!s.ok()) return s;
  const std::string key = RecordKey(name);
  LineReader reader(fd.get(), kLedgerFile, key.size());
  int lines_to_drop = 0;
  for (;;) {
    LinePiece piece;
    bool done;
    s = reader.Next(&piece, &done);
    if (!s.ok() || done) return s;
    if (lines_to_drop > 0) {
      if (piece.ends_line) --lines_to_drop;
      continue;
    }
    if (piece.whole_line() && piece.text == key) {
      lines_to_drop = 2;
      continue;
    }
    s = out.Write(piece.text);
    if (s.ok() && piece.ends_line) s = out.Write("\n");
    if (!s.ok()) return s;
  }
}

void kill() {
  std::cout << "What Client do you wish to delete from the database?\n";
  std::string name;
  if (!console::ReadLine(&name)) return;
  FolderLock lock;
  Replacement copy;
  Status s = lock.Acquire();
  if (s.ok()) s = copy.Open();
  if (s.ok()) s = CopyWithout(name, copy);
  if (s.ok()) s = copy.Commit();
  if (!s.ok()) Report(s, "no client was removed", "the client was removed");
}

Status subkill(Replacement& out) {
  return CopyWithout(payment::vS::S, out);
}

}  // namespace ledger
