// The line reader and the key search, in-process, where a block of the
// read buffer ends: whatever the edge cuts, every line comes out whole and
// a key line is found only where a whole line equals the key.
#include "store/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ledger_rules.h"
#include "store/key_search.h"
#include "store/page_buffer.h"
#include "unit/in_folder.h"

namespace unit {
namespace {

using store::kBlockSize;

// Puts back together the lines that a reader hands out, in runs and in
// pieces alike.
class Collector : public store::LineSink {
 public:
  store::Status Lines(std::string_view run) override {
    EXPECT_EQ(run.back(), '\n') << "a run of whole lines ends with a line feed";
    for (const std::string& line : testing_clients::LinesOf(std::string(run))) {
      lines_.push_back(line);
    }
    return store::Status::Ok();
  }
  store::Status Piece(const store::LinePiece& piece) override {
    EXPECT_EQ(piece.starts_line, partial_.empty() && !in_line_);
    partial_ += piece.text;
    in_line_ = !piece.ends_line;
    if (piece.ends_line) {
      lines_.push_back(partial_);
      partial_.clear();
    }
    return store::Status::Ok();
  }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::string partial_;
  bool in_line_ = false;
};

std::vector<std::string> ReadLines(const std::string& text,
                                   size_t whole_up_to) {
  ReadableFile file(text);
  store::LineReader reader(file.fd(), "test", whole_up_to);
  Collector collector;
  EXPECT_TRUE(reader.Feed(collector).ok());
  return collector.lines();
}

TEST(LineReader, HandsOutEveryLineWholeAroundTheBlockEdge) {
  // Each of these ends, or has its CR, at or around the first block's end,
  // behind short lines that move it byte by byte.
  const std::string tails[] = {
      std::string(kBlockSize - 1, 'a') + "\n",  // fills the buffer exactly
      std::string(kBlockSize, 'a') + "\n",      // one block long
      std::string(kBlockSize + 1, 'a') + "\n",
      std::string(kBlockSize - 1, 'a') + "\r\n",   // CR at the block's end
      std::string(kBlockSize - 1, 'a') + "\rb\n",  // a CR inside a line
      std::string(kBlockSize - 1, 'a') + "\r",     // last, with no line feed
      std::string(3 * kBlockSize, 'a'),
      "Name: A\r\n$ 1 in debt.\r\n\r\n",
  };
  for (const std::string& tail : tails) {
    for (size_t shift : {0, 1, 2, 9}) {
      std::string text = std::string(shift, '\n') + tail + "last\n";
      SCOPED_TRACE("tail of " + std::to_string(tail.size()) + " bytes after " +
                   std::to_string(shift) + " line feeds");
      for (size_t whole_up_to : {size_t{0}, size_t{7}}) {
        EXPECT_EQ(ReadLines(text, whole_up_to), testing_clients::LinesOf(text));
      }
    }
  }
}

TEST(LineReader, AMissingFileReadsAsEmpty) {
  store::LineReader reader(-1, "test");
  Collector collector;
  EXPECT_TRUE(reader.Feed(collector).ok());
  EXPECT_TRUE(collector.lines().empty());
}

TEST(KeySearch, FindsOnlyWholeLinesEqualToTheKey) {
  struct Case {
    std::string lines;
    size_t at;
  };
  const size_t npos = std::string_view::npos;
  const Case cases[] = {
      {"Name: A\n", 0},       {"Name: A\r\n", 0},
      {"xName: A\n", npos},  // the key at the end of a longer line
      {"Name: AB\n", npos},  // ... and at its start
      {"Name: A\rx\n", npos}, {"Name: B\nxName: A\nName: A\n", 17},
      {"Name: A \n", npos},   {"\nName: A\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(store::KeySearch("Name: A").Find(c.lines), c.at);
    store::KeyLines keys("Name: A");
    keys.Index(c.lines);
    EXPECT_EQ(keys.Find(c.lines), c.at);
  }
}

TEST(KeySearch, AnIndexedRunAnswersFromEveryLineStart) {
  const std::string run =
      "Name: A\n$ 1 in debt.\n\nName: B\nName: A\r\n\nxName: A\nName: A\n"
      "Name: AA\n";
  store::KeyLines keys("Name: A");
  keys.Index(run);
  std::string_view rest = run;
  while (!rest.empty()) {
    SCOPED_TRACE(std::string(rest));
    EXPECT_EQ(keys.Find(rest), store::KeySearch("Name: A").Find(rest));
    rest.remove_prefix(rest.find('\n') + 1);
  }
  EXPECT_EQ(keys.Find(rest), std::string_view::npos);
}

}  // namespace
}  // namespace unit
