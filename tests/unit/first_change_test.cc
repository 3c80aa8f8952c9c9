// Where a copy without one client's records first differs from the
// ledger: what comes before is what a file system that shares blocks may
// share with the new ledger instead of copying it.
#include "store/first_change.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "fixtures.h"
#include "store/page_buffer.h"
#include "unit/in_folder.h"

namespace unit {
namespace {

using store::kBlockSize;
using testing_clients::kA;
using testing_clients::kB;
using testing_clients::Record;
using testing_clients::WithCrlf;

uint64_t FirstChange(const std::string& text, const std::string& key) {
  ReadableFile file(text);
  uint64_t at = 0;
  EXPECT_TRUE(store::FindFirstChange(file.fd(), key, &at).ok());
  return at;
}

TEST(FirstChange, IsTheFirstKeyLineOrCrOfACrlf) {
  const std::string z = Record("Z", "9");
  const std::string long_line(3 * kBlockSize, 'x');
  struct Case {
    const char* what;
    std::string text;
    uint64_t at;
  } cases[] = {
      {"empty", "", 0},
      {"no key, no CR", kA + kB, (kA + kB).size()},
      {"key first", z + kA, 0},
      {"key after others", kA + kB + z + z, (kA + kB).size()},
      {"key as a line's end", "xName: Z\n" + kA, 9 + kA.size()},
      {"key as a prefix", "Name: ZZ\n" + kA, 9 + kA.size()},
      {"CRLF first", kA + WithCrlf(kB) + z, kA.size() + 7},
      {"key before a CRLF", kA + z + WithCrlf(kB), kA.size()},
      {"a CR that ends no line", "a\rb\n" + z, 4},
      {"key on an unended last line", kA + "Name: Z", kA.size()},
      {"unended last line", kA + "tail", kA.size() + 4},
      {"key after a line longer than the buffer", long_line + "\n" + z,
       long_line.size() + 1},
      {"CRLF ending a line longer than the buffer", long_line + "\r\n" + z,
       long_line.size()},
      {"key past a block's edge", std::string(kBlockSize - 3, 'x') + "\n" + z,
       kBlockSize - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FirstChange(c.text, "Name: Z"), c.at);
  }
}

}  // namespace
}  // namespace unit
