#ifndef CLIENTS_LEDGER_LINE_READER_H_
#define CLIENTS_LEDGER_LINE_READER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "ledger/status.h"

namespace ledger {

// A line, or a piece of one, as LineReader hands it out. The text never
// holds the line's terminator: a line feed, or a CR and line feed.
struct LinePiece {
  std::string_view text;
  bool starts_line = false;
  bool ends_line = false;  // the line's last piece

  bool whole_line() const { return starts_line && ends_line; }
};

// Hands out a file's lines through one fixed buffer. A line that fits in
// the buffer comes whole; a longer one comes in pieces, so memory never
// grows with a line's length. A last line without a line feed is still a
// line. An invalid descriptor (a missing file) reads as an empty file.
class LineReader {
 public:
  // Lines of up to `whole_up_to` bytes always come whole.
  LineReader(int fd, const char* name, size_t whole_up_to = 0);

  // Sets `piece` to the next piece; `done` is set at the end of the file.
  Status Next(LinePiece* piece, bool* done);

  // Passes over white space, line feeds included, and reads the word that
  // follows, keeping at most `limit` bytes of it (`cut` tells whether it
  // was longer). The white space after the word stays unread, and lines
  // go on from there. `found` is false at the end of the file.
  Status ReadWord(size_t limit, std::string* word, bool* cut, bool* found);

 private:
  // Moves the unread bytes to the front and reads more after them.
  Status Fill();
  // Waits for data at pos_; returns with pos_ == end_ only at end of file.
  Status Want();
  LinePiece Take(const char* stop, bool ends_line);

  int fd_;
  const char* name_;
  size_t capacity_;
  std::unique_ptr<char[]> buf_;
  const char* pos_;
  const char* end_;
  bool eof_;
  bool at_line_start_ = true;
};

}  // namespace ledger

#endif  // CLIENTS_LEDGER_LINE_READER_H_
