/*
 * Gives each in-process run its own world. WorkFolder makes a private temporary folder and makes
 * it the working folder while it lives, and ReadFile and WriteFile move the ledger in and out by a
 * name relative to it. Console swaps the buffers of std::cin, std::cout and std::cerr for the
 * typed text and a sink, and restores them on destruction. Every harness failure goes to Die,
 * which aborts rather than returning.
 */
#include "sandbox.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace fuzz {

namespace {

bool IsWritableFolder(const char* path) {
  struct stat st;
  // Execute permission is needed too, since the folder is entered and files are made in it.
  return path != nullptr && *path != '\0' && ::stat(path, &st) == 0 &&
         S_ISDIR(st.st_mode) && ::access(path, W_OK | X_OK) == 0;
}

const std::string& BaseFolder() {
  // Chosen once per process, so a later change to TMPDIR is not seen.
  static const std::string base = [] {
    if (IsWritableFolder("/dev/shm")) return std::string("/dev/shm");
    const char* tmpdir = std::getenv("TMPDIR");
    if (IsWritableFolder(tmpdir)) return std::string(tmpdir);
    return std::string("/tmp");
  }();
  return base;
}

}  // namespace

void Die(const std::string& what) {
  std::string text = "clients fuzz harness: " + what + "\n";
  std::fputs(text.c_str(), stderr);
  std::abort();
}

WorkFolder::WorkFolder() {
  std::string pattern = BaseFolder() + "/clients-fuzz-XXXXXX";
  // mkdtemp fills in the X's in place, so the buffer itself becomes the path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    Die("cannot make a folder in " + BaseFolder() + ": " +
        std::strerror(errno));
  }
  path_ = pattern;
  // The old folder is held open before chdir, so the destructor can return to it by descriptor.
  former_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (former_ < 0 || ::chdir(path_.c_str()) != 0) {
    Die("cannot enter " + path_ + ": " + std::strerror(errno));
  }
}

WorkFolder::~WorkFolder() {
  if (::fchdir(former_) != 0) Die("cannot go back to the former folder");
  ::close(former_);
  std::error_code ignored;
  // Errors are ignored, so a leftover folder never fails a run.
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> WorkFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::optional<std::string> ReadFile(const char* name) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  // Only a missing file gives nothing; an empty file gives "", and the two stay apart.
  if (fd < 0 && errno == ENOENT) return std::nullopt;
  if (fd < 0)
    Die(std::string("cannot open ") + name + ": " + std::strerror(errno));
  std::string data;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0)
    data.append(buf, static_cast<size_t>(n));
  if (n < 0)
    Die(std::string("cannot read ") + name + ": " + std::strerror(errno));
  ::close(fd);
  return data;
}

void WriteFile(const char* name, const std::string& data) {
  int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    Die(std::string("cannot create ") + name + ": " + std::strerror(errno));
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at `done`.
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0)
      Die(std::string("cannot write ") + name + ": " + std::strerror(errno));
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

namespace {

// A payment leaves std::cout in fixed notation with two decimals; each run
// starts as a fresh process would.
void DefaultFormatting(std::ostream& out) {
  // A default-constructed stream holds the initial flags and a precision of 6.
  static const std::ostringstream fresh;
  out.flags(fresh.flags());
  out.precision(fresh.precision());
  out.width(0);
  out.fill(' ');
}

}  // namespace

Console::Console(const std::string& typed) : in_(typed) {
  cin_ = std::cin.rdbuf(in_.rdbuf());
  // clear() drops the end-of-file or fail state left by the previous run.
  std::cin.clear();
  cout_ = std::cout.rdbuf(&sink_);
  cerr_ = std::cerr.rdbuf(&sink_);
  DefaultFormatting(std::cout);
  DefaultFormatting(std::cerr);
}

Console::~Console() {
  std::cin.rdbuf(cin_);
  std::cin.clear();
  std::cout.rdbuf(cout_);
  std::cerr.rdbuf(cerr_);
}

void SilenceStandardOutput() {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0 || ::dup2(null, STDOUT_FILENO) < 0) Die("cannot open /dev/null");
  ::close(null);
}

}  // namespace fuzz
