// The ledger is read through a buffer of one block (store::kBlockSize) and
// searched a buffer at a time: a record that the buffer's edge cuts, at any
// byte, is removed, kept and looked up like any other.
#include <gtest/gtest.h>

#include <string>

#include "program.h"
#include "store/page_buffer.h"

namespace testing_clients {
namespace {

constexpr size_t kBuffer = store::kBlockSize;

// `size` bytes of lines that hold no record of A: one long line, or many
// short ones.
std::string Filler(size_t size, bool one_line) {
  if (one_line) return std::string(size - 1, 'f') + "\n";
  std::string filler = RepeatedUntil("Name: Z\n", size - 8);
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
      ASSERT_EQ(run.status, 255) << run.err;
      check(run, ledger);
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(ReadBuffer, RemovalCutsNoRecordAtTheBuffersEdge) {
  AtTheBuffersEdge("D\nD\nA\nexit\n", [](const Result& run,
                                         const std::string& ledger) {
    ASSERT_EQ(run.files, Files({{"Clients.txt", LedgerWithout(ledger, "A")}}));
  });
}

TEST(ReadBuffer, PaymentFindsTheRecordsAtTheBuffersEdge) {
  AtTheBuffersEdge("P\nA\n1\nexit\n", [](const Result& run,
                                         const std::string& ledger) {
    ASSERT_NE(run.out.find("A now owes you: $19.00"), std::string::npos);
    ASSERT_EQ(
        run.files,
        Files({{"Clients.txt", Appended(LedgerWithout(ledger, "A"),
                                        "Name: A\n$ 19.00 in debt.\n\n")}}));
  });
}

}  // namespace
}  // namespace testing_clients
