#include "unit/in_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <fstream>

namespace testing_clients {

InFolder::InFolder(const Files& files) : folder_(files) {
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) != nullptr) former_ = cwd;
  if (chdir(folder_.path().c_str()) != 0) ADD_FAILURE() << "chdir";
}

InFolder::~InFolder() {
  if (chdir(former_.c_str()) != 0) ADD_FAILURE() << "chdir back";
}

void InFolder::Put(const std::string& name, const std::string& contents) const {
  std::ofstream(folder_.PathOf(name), std::ios::binary) << contents;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  getrlimit(RLIMIT_FSIZE, &former_);
  // Without this, the first write past the limit ends the process.
  former_handler_ = signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = former_;
  limit.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) ADD_FAILURE() << "setrlimit";
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &former_);
  signal(SIGXFSZ, former_handler_);
}

ReadableFile::ReadableFile(const std::string& contents) {
  char path[] = "/tmp/clients-unit-XXXXXX";
  fd_ = mkstemp(path);
  if (fd_ < 0) {
    ADD_FAILURE() << "mkstemp";
    return;
  }
  unlink(path);
  if (write(fd_, contents.data(), contents.size()) !=
      static_cast<ssize_t>(contents.size())) {
    ADD_FAILURE() << "write";
  }
  lseek(fd_, 0, SEEK_SET);
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace testing_clients
