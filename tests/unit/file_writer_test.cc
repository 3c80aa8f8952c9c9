// The file writer, in-process: whatever the sizes of the pieces and the
// order they come in, the file receives exactly their bytes, in order.
#include "store/file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "store/file_io.h"

namespace store {
namespace {

std::string ReadBack(int fd) {
  std::string data;
  char buf[65536];
  ssize_t n;
  off_t at = 0;
  while ((n = pread(fd, buf, sizeof buf, at)) > 0) {
    data.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return data;
}

TEST(FileWriter, WritesPiecesOfEverySizeInOrder) {
  const size_t sizes[] = {0,
                          1,
                          100,
                          kBlockSize / 2 - 1,
                          kBlockSize / 2,
                          kBlockSize - 1,
                          kBlockSize,
                          kBlockSize + 1,
                          3 * kBlockSize + 7};
  // Each size after each other size, so that every piece meets a buffer
  // that is empty, part full or nearly full.
  for (size_t first : sizes) {
    for (size_t second : sizes) {
      SCOPED_TRACE(std::to_string(first) + " then " + std::to_string(second));
      char path[] = "/tmp/clients-writer-XXXXXX";
      ScopedFd fd(mkstemp(path));
      ASSERT_TRUE(fd.valid());
      unlink(path);
      std::string expected;
      FileWriter writer(fd.get(), "test");
      char fill = 'a';
      for (size_t size : {first, second, size_t{100}, second}) {
        std::string piece(size, fill++);
        ASSERT_TRUE(writer.Append(piece).ok());
        expected += piece;
      }
      ASSERT_TRUE(writer.Flush().ok());
      EXPECT_TRUE(ReadBack(fd.get()) == expected) << "the file differs";
    }
  }
}

TEST(FileWriter, AFailedWriteIsKeptAndTold) {
  ScopedFd out(open("/dev/full", O_WRONLY | O_CLOEXEC));  // every write fails
  ASSERT_TRUE(out.valid());
  FileWriter writer(out.get(), "full");
  EXPECT_TRUE(writer.Append("small").ok());  // buffered, not yet written
  Status failed = writer.Append(std::string(kBlockSize, 'x'));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.ToString(), "full: No space left on device");
  EXPECT_FALSE(writer.Append("more").ok());
  EXPECT_FALSE(writer.Flush().ok());
}

}  // namespace
}  // namespace store
