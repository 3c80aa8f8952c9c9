#include "store/line_reader.h"

#include <algorithm>
#include <cstring>

#include "os/byte_search.h"
#include "store/file_io.h"

namespace store {

LineReader::LineReader(int fd, const char* name, size_t whole_up_to)
    : fd_(fd),
      name_(name),
      // Room for the line, its CR and its line feed.
      block_(WholePages(std::max(kBlockSize, whole_up_to + 2))),
      buf_(2 * block_),
      block_at_(buf_.data() + block_),
      pos_(block_at_),
      end_(block_at_),
      eof_(fd < 0) {}

Status LineReader::Fill() {
  size_t kept = static_cast<size_t>(end_ - pos_);
  char* to = block_at_ - kept;
  std::memmove(to, pos_, kept);
  pos_ = to;
  end_ = block_at_;
  size_t got;
  Status s = Status::Of(os::Read(fd_, block_at_, block_, &got), name_);
  if (!s.ok()) return s;
  end_ += got;
  eof_ = got == 0;
  return Status::Ok();
}

LinePiece LineReader::Take(const char* stop, bool ends_line) {
  LinePiece piece;
  piece.text = std::string_view(pos_, static_cast<size_t>(stop - pos_));
  piece.starts_line = at_line_start_;
  piece.ends_line = ends_line;
  at_line_start_ = ends_line;
  return piece;
}

Status LineReader::Next(LinePiece* piece, bool* done) {
  *done = false;
  for (;;) {
    size_t avail = static_cast<size_t>(end_ - pos_);
    const char* lf = static_cast<const char*>(std::memchr(pos_, '\n', avail));
    if (lf != nullptr) {
      const char* stop = lf > pos_ && lf[-1] == '\r' ? lf - 1 : lf;
      *piece = Take(stop, true);
      piece->terminator = stop == lf ? 1 : 2;
      pos_ = lf + 1;
      return Status::Ok();
    }
    if (eof_) {
      if (avail == 0 && at_line_start_) {
        *done = true;
      } else {
        // The end of a last line without a line feed. It is empty when the
        // line's earlier pieces took all of it, and still ends the line.
        *piece = Take(end_, true);
        pos_ = end_;
      }
      return Status::Ok();
    }
    if (Full()) {
      // A line longer than the buffer: pass on what is here. A CR at the
      // end may be the first half of a CRLF, so it waits for the next round.
      const char* stop = end_[-1] == '\r' ? end_ - 1 : end_;
      *piece = Take(stop, false);
      pos_ = stop;
      return Status::Ok();
    }
    Status s = Fill();
    if (!s.ok()) return s;
  }
}

Status LineReader::WholeLines(std::string_view* lines) {
  *lines = {};
  // In the middle of a long line, Next() goes on with it.
  if (!at_line_start_) return Status::Ok();
  for (;;) {
    size_t avail = static_cast<size_t>(end_ - pos_);
    const char* lf = os::FindLastByte(pos_, avail, '\n');
    if (lf != nullptr) {
      *lines = std::string_view(pos_, static_cast<size_t>(lf + 1 - pos_));
      return Status::Ok();
    }
    if (eof_ || Full()) return Status::Ok();
    Status s = Fill();
    if (!s.ok()) return s;
  }
}

Status LineReader::Feed(LineSink& sink) {
  for (;;) {
    std::string_view lines;
    Status s = WholeLines(&lines);
    if (!s.ok()) return s;
    if (!lines.empty()) {
      s = sink.Lines(lines);
      Skip(lines.size());
    } else {
      LinePiece piece;
      bool done;
      s = Next(&piece, &done);
      if (!s.ok() || done) return s;
      s = sink.Piece(piece);
    }
    if (!s.ok() || sink.Satisfied()) return s;
  }
}

}  // namespace store
