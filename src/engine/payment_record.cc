#include "engine/payment_record.h"

#include <string>

#include "engine/removal.h"
#include "store/format.h"
#include "store/line_reader.h"

namespace engine {

using store::Status;

namespace {

// Hands each run of lines to the copy and to the lookup alike.
class CopyAndLookUp : public store::LineSink {
 public:
  CopyAndLookUp(std::string_view key, store::Replacement& out)
      : filter_(key, out), scanner_(key) {}

  // The run is searched for key lines once, by the copy, for both.
  Status Lines(std::string_view lines) override {
    Status s = filter_.Lines(lines);
    if (s.ok()) scanner_.ScanLines(lines, filter_.keys());
    return s;
  }
  Status Piece(const store::LinePiece& piece) override {
    Status s = filter_.Piece(piece);
    return s.ok() ? scanner_.Piece(piece) : s;
  }
  RecordsSeen Finish() { return scanner_.Finish(); }

 private:
  RecordFilter filter_;
  RecordScanner scanner_;
};

}  // namespace

Status subkill(std::string_view name, const RecordsSeen& seen,
               store::Replacement& out) {
  const std::string key = store::RecordKey(name);
  store::LineReader reader(out.old_ledger(), store::kLedgerFile, key.size());
  CopyAndLookUp pass(key, out);
  Status s = reader.Feed(pass);
  if (s.ok() && pass.Finish() != seen) return Status::ChangedMeanwhile();
  return s;
}

Status subappend(std::string_view name, double new_balance,
                 store::Replacement& out) {
  return out.Write(store::RecordText(name, store::FixedRendering(new_balance)));
}

Status RecordPayment(std::string_view name, const RecordsSeen& seen,
                     double new_balance) {
  store::Replacement rewrite;
  Status s = rewrite.Open();
  if (s.ok()) s = subkill(name, seen, rewrite);
  if (s.ok()) s = subappend(name, new_balance, rewrite);
  if (s.ok()) s = rewrite.Commit();
  return s;
}

}  // namespace engine
