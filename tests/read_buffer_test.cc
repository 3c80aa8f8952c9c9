// The ledger is read through a buffer of 128 KiB and searched a buffer at a
// time: a record that the buffer's edge cuts, at any byte, is removed, kept
// and looked up like any other.
#include <gtest/gtest.h>

#include <string>

#include "store/file_io.h"
#include "program.h"

namespace testing_clients {
namespace {

constexpr size_t kBuffer = store::kBlockSize;

// The removal's filter-copy, line by line: a line equal to "Name: <name>"
// goes with the two lines after it; every other line is kept, without the
// CR of a CRLF, and ends with a line feed.
std::string Without(const std::string& ledger, const std::string& name) {
  std::string out;
  int lines_to_drop = 0;
  size_t pos = 0;
  while (pos < ledger.size()) {
    size_t lf = ledger.find('\n', pos);
    size_t end = lf == std::string::npos ? ledger.size() : lf;
    std::string line = ledger.substr(pos, end - pos);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    pos = end + 1;
    if (lines_to_drop > 0) {
      --lines_to_drop;
    } else if (line == "Name: " + name) {
      lines_to_drop = 2;
    } else {
      out += line + "\n";
    }
  }
  return out;
}

// `size` bytes of lines that hold no record of A: one long line, or many
// short ones.
std::string Filler(size_t size, bool one_line) {
  if (one_line) return std::string(size - 1, 'f') + "\n";
  std::string filler;
  while (filler.size() + 8 < size) filler += "Name: Z\n";
  return filler + std::string(size - filler.size() - 1, 'z') + "\n";
}

// Records of A (one in CRLF) and of others, starting `size` bytes in.
std::string LedgerAt(size_t size, bool one_line) {
  return Filler(size, one_line) + "Name: A\r\n$ 10 in debt.\r\n\r\n" +
         "Name: AA\n$ 5 in debt.\n\n" + "Name: A\n$ 20 in debt.\n\n" +
         "Name: B\r\n$ 7 in debt.\r\n\r\n";
}

// Runs `input` on ledgers whose records of A start at every offset around
// the buffer's edge, behind filler of both kinds, and hands each run and
// its ledger to `check`.
template <typename Check>
void AtTheBuffersEdge(const std::string& input, Check check) {
  for (bool one_line : {true, false}) {
    for (size_t size = kBuffer - 80; size <= kBuffer + 8; ++size) {
      SCOPED_TRACE(std::to_string(size) + (one_line ? " one line" : " lines"));
      const std::string ledger = LedgerAt(size, one_line);
      Result run = RunProgram(input, {{"Clients.txt", ledger}});
      ASSERT_EQ(run.status, 255);
      check(run, ledger);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ReadBuffer, RemovalCutsNoRecordAtTheBuffersEdge) {
  AtTheBuffersEdge(
      "D\nD\nA\nexit\n", [](const Result& run, const std::string& ledger) {
        ASSERT_EQ(run.files, Files({{"Clients.txt", Without(ledger, "A")}}));
      });
}

TEST(ReadBuffer, PaymentFindsTheRecordsAtTheBuffersEdge) {
  AtTheBuffersEdge("P\nA\n1\nexit\n", [](const Result& run,
                                         const std::string& ledger) {
    ASSERT_NE(run.out.find("A now owes you: $19.00"), std::string::npos);
    ASSERT_EQ(run.files,
              Files({{"Clients.txt", Without(ledger, "A") +
                                         "Name: A\n$ 19.00 in debt.\n\n"}}));
  });
}

}  // namespace
}  // namespace testing_clients
