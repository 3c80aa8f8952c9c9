#ifndef CLIENTS_TESTS_UNIT_IN_FOLDER_H_
#define CLIENTS_TESTS_UNIT_IN_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "os/fault_injection.h"
#include "os/files.h"
#include "store/status.h"

// What the in-process tests share. They build for Windows too, and run
// there under Wine, so they use only the standard library and the
// program's own system room.
namespace unit {

// A folder's contents: each file's path and its bytes; a folder is an
// entry of its own, kFolder.
using Files = std::map<std::string, std::string>;
inline constexpr const char* kFolder = "<folder>";

// The current folder, for the system room's calls: a path given to them
// with it is taken as it stands.
const os::Place& Here();

// Runs each test inside a fresh folder, which is the current folder while
// the test lasts: the ledger's helpers work on the current folder's
// Clients.txt, as the program does.
class InFolder : public ::testing::Test {
 protected:
  explicit InFolder(const Files& files = {});
  ~InFolder() override;

  // What the folder holds now.
  Files Contents() const;
  void Put(const std::string& name, const std::string& contents) const;
  // Empties the folder and puts `files` in it.
  void Reset(const Files& files) const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path former_;
};

// While it lasts, the `nth` call into the system room that can fail
// fails with `err`, an errno value.
class FailingCall {
 public:
  FailingCall(int nth, int err) { os::fault::FailNth(nth, err); }
  ~FailingCall() { os::fault::Stop(); }
  FailingCall(const FailingCall&) = delete;
  FailingCall& operator=(const FailingCall&) = delete;

  // Expects a failure that was made to come back in `s`, the outcome of
  // the command it was made in. A descriptor closed on the way out, after
  // the work is done and synced, may fail unseen: the command stands.
  void ExpectTold(const store::Status& s) const {
    if (os::fault::Fired() && !os::fault::FiredAtClose()) {
      EXPECT_FALSE(s.ok()) << "a failure went untold";
    }
  }
};

// A file that holds `contents`, open for reading, removed at the end.
class ReadableFile {
 public:
  explicit ReadableFile(const std::string& contents);
  ~ReadableFile();
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;

  int fd() const { return fd_.get(); }

 private:
  std::filesystem::path path_;
  os::ScopedFd fd_;
};

// A fresh, empty folder in the system's temporary folder.
std::filesystem::path FreshFolder();

}  // namespace unit

#endif  // CLIENTS_TESTS_UNIT_IN_FOLDER_H_
