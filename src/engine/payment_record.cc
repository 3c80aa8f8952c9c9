/*
 * Carries out a payment's rewrite under the lock. Begin locks the ledger and, through subkill,
 * copies it without the client's records while a RecordScanner reads their old amount in the same
 * pass. Finish then appends the new balance record through subappend and commits. PaymentRewrite
 * holds the change, the copy's end and the findings between the two calls, and Finish relies on
 * what Begin set.
 */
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
  CopyAndLookUp(std::string_view key, store::LedgerChange& out)
      : filter_(key, out), scanner_(key) {}

  // The run is searched for key lines once, by the copy, for both.
  Status Lines(std::string_view lines) override {
    // The filter indexes the run's key lines; the scanner then reuses that index, so it must run
    // after the filter.
    Status s = filter_.Lines(lines);
    if (s.ok()) scanner_.ScanLines(lines, filter_.keys());
    return s;
  }
  Status Piece(const store::LinePiece& piece) override {
    // A failed copy skips the scanner and hands back the copy's failure.
    Status s = filter_.Piece(piece);
    return s.ok() ? scanner_.Piece(piece) : s;
  }
  RecordsSeen Finish() { return scanner_.Finish(); }
  const store::LedgerEnd& copied() const { return filter_.copied(); }
  RecordFilter& filter() { return filter_; }

 private:
  RecordFilter filter_;
  RecordScanner scanner_;
};

}  // namespace

Status subkill(std::string_view name, store::LedgerChange& out,
               store::LedgerEnd* copied, RecordsSeen* found,
               std::optional<uint64_t> first_change) {
  const std::string key = store::RecordKey(name);
  CopyAndLookUp pass(key, out);
  // The pass serves both as the filter that follows the cloned front and as the sink, so each line
  // read reaches the copy and the look-up together.
  Status s = CopyWithout(key, out, pass.filter(), pass, first_change);
  *copied = pass.copied();
  *found = pass.Finish();
  return s;
}

Status subappend(std::string_view name, double new_balance,
                 const store::LedgerEnd& copied, store::LedgerChange& out) {
  // The copy's end supplies any separator the new record needs, so one write carries both.
  std::string text(copied.BeforeRecord());
  text += store::RecordText(name, store::FixedRendering(new_balance));
  return out.Write(text);
}

Status PaymentRewrite::Begin(std::string_view name, const LookedUp* looked_up,
                             store::WaitNotice* waiting) {
  name_ = name;
  Status s = change_.BeginRewrite(waiting);
  if (!s.ok()) return s;
  std::optional<uint64_t> first_change;
  // The look-up's first change is used only when the locked ledger is the same file with the same
  // size and times; otherwise none is passed.
  if (looked_up != nullptr && looked_up->IsUnchanged(change_.ledger_info())) {
    first_change = looked_up->first_change;
  }
  return subkill(name_, change_, &copied_, &found_, first_change);
}

Status PaymentRewrite::Finish(double new_balance) {
  Status s = subappend(name_, new_balance, copied_, change_);
  if (s.ok()) s = change_.Commit();
  return s;
}

}  // namespace engine
