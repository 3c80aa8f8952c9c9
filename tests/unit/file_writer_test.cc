// The file writer, in-process: whatever the sizes of the pieces and the
// order they come in, the file receives exactly their bytes, in order.
#include "store/file_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.h"
#include "store/file_io.h"
#include "store/page_buffer.h"
#include "unit/in_folder.h"

namespace store {
namespace {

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
      const std::filesystem::path folder = unit::FreshFolder();
      const std::string path = (folder / "written").string();
      ScopedFd fd;
      ASSERT_EQ(
          os::CreateNew(unit::Here(), path, os::OpenFor::kWriting, 0600, &fd),
          0);
      std::string expected;
      FileWriter writer(fd.get(), "test");
      char fill = 'a';
      for (size_t size : {first, second, size_t{100}, second}) {
        std::string piece(size, fill++);
        ASSERT_TRUE(writer.Append(piece).ok());
        expected += piece;
      }
      ASSERT_TRUE(writer.Flush().ok());
      ASSERT_EQ(fd.Close(), 0);
      EXPECT_TRUE(testing_clients::ReadFileOrEmpty(path) == expected)
          << "the file differs";
      std::filesystem::remove_all(folder);
    }
  }
}

// Pieces cut in order from a page-aligned text stand where they will
// stand in the file's pages, and go out straight, until bytes are left out
// (as a removal leaves out a record); after that they are copied, unless
// what was left out is whole pages.
TEST(FileWriter, WritesPiecesInPlaceOrMovedAlike) {
  const size_t total = 4 * kBlockSize;
  PageBuffer text(total);
  for (size_t i = 0; i < total; ++i) {
    text.data()[i] = static_cast<char>('a' + i % 23);
  }
  const size_t pieces[] = {
      100, kBlockSize, 7, kBlockSize / 2, 1, kBlockSize + kBlockSize / 2 + 3,
      10};
  for (size_t left_out : {size_t{0}, size_t{1}, size_t{28}, kPageSize}) {
    SCOPED_TRACE(left_out);
    const std::filesystem::path folder = unit::FreshFolder();
    const std::string path = (folder / "written").string();
    ScopedFd fd;
    ASSERT_EQ(
        os::CreateNew(unit::Here(), path, os::OpenFor::kWriting, 0600, &fd), 0);
    FileWriter writer(fd.get(), "test");
    std::string expected;
    size_t at = 0;
    for (size_t size : pieces) {
      std::string_view piece(text.data() + at, size);
      ASSERT_TRUE(writer.Append(piece).ok());
      expected += piece;
      // Left out after the first piece.
      at += size + (at == 0 ? left_out : 0);
    }
    ASSERT_TRUE(writer.Flush().ok());
    ASSERT_EQ(fd.Close(), 0);
    EXPECT_TRUE(testing_clients::ReadFileOrEmpty(path) == expected)
        << "the file differs";
    std::filesystem::remove_all(folder);
  }
}

TEST(FileWriter, AFailedWriteIsKeptAndTold) {
  const std::filesystem::path folder = unit::FreshFolder();
  ScopedFd out;
  ASSERT_EQ(os::CreateNew(unit::Here(), (folder / "full").string(),
                          os::OpenFor::kWriting, 0600, &out),
            0);
  FileWriter writer(out.get(), "full");
  EXPECT_TRUE(writer.Append("small").ok());  // buffered, not yet written
  unit::InjectedFault disk_full(1, ENOSPC);  // the write that flushes it
  Status failed = writer.Append(std::string(kBlockSize, 'x'));
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(failed.ToString(), "full: No space left on device");
  EXPECT_FALSE(writer.Append("more").ok());
  EXPECT_FALSE(writer.Flush().ok());
  EXPECT_EQ(out.Close(), 0);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace store
