#ifndef CLIENTS_ENGINE_LOOKUP_H_
#define CLIENTS_ENGINE_LOOKUP_H_

#include <optional>
#include <string>
#include <string_view>

#include "store/file_io.h"
#include "store/first_change.h"
#include "store/key_search.h"
#include "store/line_reader.h"
#include "store/status.h"

namespace engine {

// What the ledger says a client owes.
struct RecordsSeen {
  bool matched = false;  // some name line equals the record key
  // The second word after the last matching name line that is followed by
  // two words; in a record written by this program, its amount.
  std::string amount_text;
  bool cut = false;  // the amount text was too long to be a number

  // The old amount: 0 for a client with no record; nothing when the
  // amount text is not one whole finite number.
  std::optional<double> OldAmount() const;

  bool operator==(const RecordsSeen&) const = default;
};

// Reads a client's records out of the ledger's lines as they stream past,
// so that a pass that does other work with them (the payment's rewrite)
// looks the client up on the way. After each name line equal to the key,
// the two words that follow are read, across line ends if need be; the
// lines those words take are not searched for the key.
class RecordScanner : public store::LineSink {
 public:
  // Where `find_first_change`, it also follows the lines to where a copy
  // without the client's records would first change the ledger.
  explicit RecordScanner(std::string_view key, bool find_first_change = false)
      : keys_(key), find_first_change_(find_first_change) {}

  store::Status Lines(std::string_view lines) override;
  store::Status Piece(const store::LinePiece& piece) override;
  // Lines() with the run's key lines found already.
  void ScanLines(std::string_view lines, const store::KeyLines& keys);
  // What was found, once the whole ledger has gone past.
  RecordsSeen Finish();
  // Where a copy without the client's records would first change the
  // ledger (see store::FirstChange), once it has gone past from its start;
  // asked for at construction.
  uint64_t first_change() const { return change_.at(); }

 private:
  enum class State { kSearch, kBeforeWord, kInWord, kBeforeAmount, kInAmount };

  // Takes bytes while the state is one of the words'; returns the rest.
  std::string_view TakeWords(std::string_view data);
  // A line's end, or the ledger's: white space that no byte stands for.
  void EndOfText();
  void TakeAmount();

  store::KeyLines keys_;
  State state_ = State::kSearch;
  std::string word_;
  bool word_cut_ = false;
  RecordsSeen found_;
  bool find_first_change_;
  store::FirstChange change_;
};

// Scans the ledger open at `fd` for the records of `name`, from where it
// is read up to its end. An invalid `fd`, a missing ledger, has none.
// `first_change`, where given, is set to where a copy without them would
// first change the ledger, read from its start.
store::Status LookUpIn(int fd, std::string_view name, RecordsSeen* found,
                       uint64_t* first_change = nullptr);

// A client looked up before a payment's question.
struct LookedUp {
  RecordsSeen found;
  // The ledger read, kept open where that is safe (see LookUp()), so that
  // no other file can take its identity while the operator types: the
  // rewrite under the lock may then trust what was learnt here, where the
  // ledger it locks is this same file, unchanged.
  store::ScopedFd ledger;
  store::FileInfo info;  // as opened, once `ledger` is kept
  uint64_t first_change = 0;

  // Whether the ledger locked, as `locked`, is the one read here, with the
  // same size and times: its first change is then known.
  bool IsUnchanged(const store::FileInfo& locked) const;
};

// Finds and opens the ledger and scans it. A ledger that a payment could
// not rewrite is refused here, before the payment is asked for. The
// ledger is kept open in `looked_up` where a lock belongs to the open file
// (another descriptor may come and go) and the file system is local and
// clones (the kept findings save a read; holding it holds up no other
// run's rename).
store::Status LookUp(std::string_view name, LookedUp* looked_up);

}  // namespace engine

#endif  // CLIENTS_ENGINE_LOOKUP_H_
