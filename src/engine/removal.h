#ifndef CLIENTS_ENGINE_REMOVAL_H_
#define CLIENTS_ENGINE_REMOVAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/format.h"
#include "store/key_search.h"
#include "store/ledger_change.h"
#include "store/line_reader.h"
#include "store/status.h"

namespace engine {

// Copies the ledger's lines, as they stream past, into a replacement,
// leaving out the records of one client: every line equal to its record
// key, together with the two lines after it, whatever they hold. Every
// other line is copied in order and ends with a line feed.
class RecordFilter : public store::LineSink {
 public:
  RecordFilter(std::string_view key, store::LedgerChange& out)
      : keys_(key), out_(out) {}

  // The copy goes on after `front`, which the new ledger starts with
  // already.
  void Follow(const store::ClonedFront& front) { copied_.Note(front.end); }

  store::Status Lines(std::string_view lines) override;
  store::Status Piece(const store::LinePiece& piece) override;
  // The key lines of the run that Lines() was given last.
  const store::KeyLines& keys() const { return keys_; }
  // The end of what has been copied, for a record to follow it.
  const store::LedgerEnd& copied() const { return copied_; }

 private:
  store::Status WriteLines(std::string_view lines);
  store::Status Write(std::string_view data);

  store::KeyLines keys_;
  store::LedgerChange& out_;
  store::LedgerEnd copied_;
  int lines_to_drop_ = 0;
};

// Copies the old ledger of `out` into it through `sink`, whose copy is made
// by `filter`, without the records whose key line is `key`. Where the file
// system can, the unchanged front is cloned first (up to `first_change`,
// where that is known already), and only the rest is read and copied. A
// missing ledger copies as an empty one.
store::Status CopyWithout(const std::string& key, store::LedgerChange& out,
                          RecordFilter& filter, store::LineSink& sink,
                          std::optional<uint64_t> first_change = {});

// Rewrites the ledger without any record of `name`.
store::Status RemoveClient(std::string_view name, store::WaitNotice* waiting);

}  // namespace engine

#endif  // CLIENTS_ENGINE_REMOVAL_H_
