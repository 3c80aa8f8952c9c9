#ifndef CLIENTS_STORE_LINE_READER_H_
#define CLIENTS_STORE_LINE_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "store/page_buffer.h"
#include "store/status.h"

namespace store {

// A line, or a piece of one, as LineReader hands it out. The text never
// holds the line's terminator: a line feed, or a CR and line feed.
struct LinePiece {
  std::string_view text;
  bool starts_line = false;
  bool ends_line = false;  // the line's last piece
  // The bytes of the line's end that follow the last piece: 1 for a line
  // feed, 2 for a CR and line feed, 0 for a last line without one.
  size_t terminator = 0;

  bool whole_line() const { return starts_line && ends_line; }
};

// The first of `lines`, a run of whole lines as LineReader::WholeLines()
// gives them: its text without its terminator, a line feed or a CR and
// line feed. `taken` is set to its length with the terminator.
inline std::string_view FirstLine(std::string_view lines, size_t* taken) {
  size_t lf = lines.find('\n');
  *taken = lf + 1;
  size_t cr = lf > 0 && lines[lf - 1] == '\r' ? 1 : 0;
  return lines.substr(0, lf - cr);
}

// What LineReader::Feed() hands a file's lines to.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // A run of whole lines, terminators included.
  virtual Status Lines(std::string_view lines) = 0;
  // A piece of a line that is not whole in the buffer: one longer than the
  // buffer, or a last line without a line feed.
  virtual Status Piece(const LinePiece& piece) = 0;
  // Whether the sink needs no more lines: Feed() then stops early.
  virtual bool Satisfied() const { return false; }
};

// Hands out a file's lines through one fixed buffer. A line that fits in
// the buffer comes whole; a longer one comes in pieces, so memory never
// grows with a line's length. A last line without a line feed is still a
// line. An invalid descriptor (a missing file) reads as an empty file.
//
// The file is read in blocks of kBlockSize (more for a longer key), each
// from an offset that is a multiple of it, into the same page-aligned
// place: the system copies aligned data fastest. The unended line at a
// block's end moves just before that place, into room for a block, where
// the next block goes on with it.
class LineReader {
 public:
  // Lines of up to `whole_up_to` bytes always come whole.
  LineReader(int fd, const char* name, size_t whole_up_to = 0);

  // The read position is in the middle of a line, whose rest comes first
  // as a piece that does not start a line.
  void StartMidLine() { at_line_start_ = false; }

  // Hands every line from the read position to the end of the file to
  // `sink`, in order: in runs of whole lines where the buffer holds them,
  // in pieces otherwise. Stops at the first failure, the sink's included.
  Status Feed(LineSink& sink);

 private:
  // Sets `piece` to the next piece; `done` is set at the end of the file.
  Status Next(LinePiece* piece, bool* done);

  // Sets `lines` to every whole line that the buffer holds from the read
  // position on, terminators included, reading more first when it holds
  // none, and leaves them unread: the caller passes over what it used with
  // Skip(). Scanning a block of lines at once saves a call per line. It is
  // empty at the end of the file and where the next line is not whole in
  // the buffer (one longer than the buffer, or a last line without a line
  // feed): Next() hands that line out.
  Status WholeLines(std::string_view* lines);

  // Passes over the first `n` bytes of what WholeLines() gave.
  void Skip(size_t n) { pos_ += n; }

  // Moves the unread bytes to just before the block's place and reads the
  // next block there.
  Status Fill();
  // Whether the unread bytes are more than the room before the block's
  // place can take: the line they start is handed out in pieces.
  bool Full() const { return static_cast<size_t>(end_ - pos_) > block_; }
  LinePiece Take(const char* stop, bool ends_line);

  int fd_;
  const char* name_;
  size_t block_;
  PageBuffer buf_;  // room for a line that a block's edge cuts, then the block
  char* block_at_;  // where each block is read
  const char* pos_;
  const char* end_;
  bool eof_;
  bool at_line_start_ = true;
};

}  // namespace store

#endif  // CLIENTS_STORE_LINE_READER_H_
