#ifndef CLIENTS_TESTS_UNIT_IN_FOLDER_H_
#define CLIENTS_TESTS_UNIT_IN_FOLDER_H_

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>

#include "program.h"

namespace testing_clients {

// Runs each test inside a fresh folder, which is the current folder while
// the test lasts: the ledger's helpers work on the current folder's
// Clients.txt, as the program does.
class InFolder : public ::testing::Test {
 protected:
  explicit InFolder(const Files& files = {});
  ~InFolder() override;

  // What the folder holds now.
  Files Contents() const { return folder_.Contents(); }
  void Put(const std::string& name, const std::string& contents) const;

 private:
  Folder folder_;
  std::string former_;
};

// While it lasts, a write that would make any file larger than `bytes`
// fails with "File too large", as a full disk would fail it.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit former_;
  void (*former_handler_)(int);
};

// A file that holds `contents`, open for reading, removed at the end.
class ReadableFile {
 public:
  explicit ReadableFile(const std::string& contents);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace testing_clients

#endif  // CLIENTS_TESTS_UNIT_IN_FOLDER_H_
