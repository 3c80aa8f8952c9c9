/*
 * Gives each test a fresh temporary folder as its current folder, snapshots and restores that
 * folder's files, and runs fault sweeps. A sweep runs the command once with no fault to count its
 * calls into the system room, then resets and reruns it once per call with that call failing with
 * EIO, checking each outcome. Contents and Reset work on the folder made in the constructor, which
 * the destructor leaves and removes.
 */
#include "unit/in_folder.h"

#include <cerrno>
#include <fstream>
#include <random>

#include "fixtures.h"

namespace unit {

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& contents) {
  // Binary mode writes the bytes as given, with no CRLF translation on Windows.
  std::ofstream(path, std::ios::binary) << contents;
}

}  // namespace

os::Place Here() {
  os::Place here;
  EXPECT_EQ(os::OpenStart("", &here), 0);
  return here;
}

fs::path FreshFolder() {
  std::random_device random;
  // create_directory returns false when the name is taken, so another random name is tried.
  for (;;) {
    fs::path folder = fs::temp_directory_path() /
                      ("clients-unit-" + std::to_string(random()));
    if (fs::create_directory(folder)) return folder;
  }
}

InFolder::InFolder(const Files& files)
    : folder_(FreshFolder()), former_(fs::current_path()) {
  // The former folder is saved before the change so the destructor can return to it.
  fs::current_path(folder_);
  Reset(files);
}

InFolder::~InFolder() {
  // Leaving the folder first lets it be removed, and errors are ignored so the destructor cannot
  // throw.
  fs::current_path(former_);
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

Files InFolder::Contents() const {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    std::string name =
        entry.path().lexically_relative(folder_).generic_string();
    files[name] = entry.is_directory()
                      ? kFolder
                      : testing_clients::ReadFileOrEmpty(entry.path());
  }
  return files;
}

void InFolder::Put(const std::string& name, const std::string& contents) const {
  WriteFile(folder_ / name, contents);
}

void InFolder::Reset(const Files& files) const {
  // Removing everything first drops scratch files left by an earlier failed run.
  for (const auto& entry : fs::directory_iterator(folder_)) {
    fs::remove_all(entry.path());
  }
  for (const auto& [name, contents] : files) {
    if (contents == kFolder) {
      fs::create_directories(folder_ / name);
    } else {
      Put(name, contents);
    }
  }
}

ReadableFile::ReadableFile(const std::string& contents)
    : path_(FreshFolder() / "file") {
  WriteFile(path_, contents);
  EXPECT_EQ(
      os::OpenExisting(Here(), path_.string(), os::OpenFor::kReading, &fd_), 0);
}

ReadableFile::~ReadableFile() {
  EXPECT_EQ(fd_.Close(), 0);
  std::error_code ignored;
  fs::remove_all(path_.parent_path(), ignored);
}

void SweepFailingCalls(const std::function<bool()>& reset,
                       const std::function<store::Status()>& run,
                       const std::function<void(const store::Status&)>& check) {
  ASSERT_TRUE(reset());
  // No fault is set for the clean run, so Calls counts every call it makes.
  os::fault::Stop();
  ASSERT_TRUE(run().ok());
  const int calls = os::fault::Calls();
  check(store::Status::Ok());
  for (int nth = 1; nth <= calls; ++nth) {
    SCOPED_TRACE("call " + std::to_string(nth) + " of " +
                 std::to_string(calls));
    ASSERT_TRUE(reset());
    store::Status s;
    {
      InjectedFault fault(nth, EIO);
      s = run();
      fault.ExpectTold(s);
    }
    check(s);
  }
}

void InFolder::ExpectEveryFailureLosesNothing(
    const Files& before, const std::function<store::Status()>& run,
    const Files& after) const {
  SweepFailingCalls(
      [&] {
        Reset(before);
        return true;
      },
      run,
      [&](const store::Status& s) {
        EXPECT_EQ(Contents(),
                  s.ok() || s.done_but_not_durable() ? after : before);
      });
}

}  // namespace unit
