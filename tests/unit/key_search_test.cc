// The key search's two paths, the vector one and the plain one, held to
// the answer of a line-by-line reading on the same runs: keys at every
// place around the edges of the vector's rounds and at the run's end,
// near misses that share the compared bytes, and CRLF.
#include "store/key_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace unit {
namespace {

const size_t npos = std::string_view::npos;

// Where the first line of `lines` that reads as `key` starts, one line at
// a time.
size_t Reference(std::string_view lines, std::string_view key) {
  for (size_t at = 0; at < lines.size();) {
    size_t lf = lines.find('\n', at);
    if (lf == npos) break;
    std::string_view line = lines.substr(at, lf - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == key) return at;
    at = lf + 1;
  }
  return npos;
}

// `lines` again, on the heap and no longer than they are, so that the
// address sanitizer catches a search that reads past the run's end (a
// std::string has room after it).
class ExactCopy {
 public:
  explicit ExactCopy(std::string_view lines)
      : bytes_(new char[lines.size()]), size_(lines.size()) {
    std::copy(lines.begin(), lines.end(), bytes_.get());
  }
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

void ExpectBothPathsFind(std::string_view text, std::string_view key) {
  const ExactCopy copy(text);
  const std::string_view lines = copy.view();
  const store::KeySearch search(key);
  const size_t want = Reference(lines, key);
  EXPECT_EQ(search.Find(lines), want) << "vector path";
  EXPECT_EQ(search.FindPlain(lines), want) << "plain path";
}

// Lines that almost read as `key`: each of its bytes changed, one byte
// more or less, the key inside a longer line, a CR that is no line end.
std::vector<std::string> NearMisses(const std::string& key) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < key.size(); ++i) {
    std::string changed = key;
    changed[i] = static_cast<char>(changed[i] ^ 0x20);
    lines.push_back(changed + "\n");
  }
  lines.push_back(key.substr(0, key.size() - 1) + "\n");
  lines.push_back(key + key.back() + "\n");
  lines.push_back("x" + key + "\n");
  lines.push_back(key + " \n");
  lines.push_back(key + "\r\r\n");
  lines.push_back(key + "\rx\n");
  lines.push_back(key.substr(1) + "\n");
  return lines;
}

TEST(KeySearchPaths, AgreeWhereverTheKeyLineStands) {
  const std::string keys[] = {
      "Name: Target",
      "Name: A",
      "Name: ",
      "Name: aaaaaaaa",
      "Name: Bob\r",  // read from a line typed with CRLF
      "Name: Zo\xc3\xab Dupr\xc3\xa9",
      "Name: " + std::string(90, 'q') + "g",
  };
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    std::string misses;
    for (const std::string& line : NearMisses(key)) misses += line;
    for (const char* end : {"\n", "\r\n"}) {
      // The key line after 0 to 130 bytes of lines, so that it starts at
      // each place of two 64-byte rounds and then falls into the plain
      // tail; with near misses before it, and more after it or none.
      for (size_t shift = 0; shift <= 130; ++shift) {
        SCOPED_TRACE(shift);
        std::string before = shift == 0 ? "" : std::string(shift - 1, '.');
        if (shift > 0) before += "\n";
        const std::string line = key + end;
        ExpectBothPathsFind(before + line, key);
        ExpectBothPathsFind(before + line + misses, key);
        ExpectBothPathsFind(misses + before + line, key);
        ExpectBothPathsFind(before + misses, key);
        if (testing::Test::HasFailure()) return;
      }
    }
  }
}

TEST(KeySearchPaths, FindOnlyWholeLinesAtTheRunsEdges) {
  struct Case {
    std::string lines;
    size_t at;
  };
  const Case cases[] = {
      {"", npos},
      {"\n", npos},
      {"Name: A\n", 0},
      {"Name: A\r\n", 0},
      {"Name: A\rName: A\n", npos},
      {"Name: B\nName: A\n", 8},
      {"Name: AName: A\n", npos},
      {"Name: A\nName: A\n", 0},
      {std::string(200, 'A') + "\nName: A\n", 201},
      {std::string(200, 'A') + "Name: A\n", npos},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    const ExactCopy copy(c.lines);
    const store::KeySearch search("Name: A");
    EXPECT_EQ(search.Find(copy.view()), c.at);
    EXPECT_EQ(search.FindPlain(copy.view()), c.at);
  }
}

TEST(KeySearchPaths, CompareRareBytesOfTheName) {
  // Not those of "Name: ", which every name line has, nor the first
  // letter when a rarer one follows.
  const store::KeySearch target("Name: Target");
  EXPECT_GE(target.first_offset(), 7u);
  EXPECT_GE(target.second_offset(), 6u);
  EXPECT_NE(target.first_offset(), target.second_offset());
  const store::KeySearch one("Name: A");
  EXPECT_EQ(one.first_offset(), 6u);
}

TEST(KeySearchPaths, CompareAByteOfTheKeyWordWhenTheNameHasTooFewRareOnes) {
  // A name of one byte, or one whose other bytes rank with those of
  // "Name: ", leaves one of these to be compared: the 'e' of "Name".
  const store::KeySearch one("Name: A");
  EXPECT_EQ(one.second_offset(), 3u);
  const store::KeySearch common("Name: ab");
  EXPECT_EQ(common.first_offset(), 7u);
  EXPECT_EQ(common.second_offset(), 3u);
}

}  // namespace
}  // namespace unit
