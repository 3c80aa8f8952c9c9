#ifndef CLIENTS_TESTS_UNIT_IN_FOLDER_H_
#define CLIENTS_TESTS_UNIT_IN_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "fixtures.h"
#include "os/fault_injection.h"
#include "os/files.h"
#include "store/status.h"

// What the in-process tests share. They build for Windows too, and run
// there under Wine, so they use only the standard library and the
// program's own system room.
namespace unit {

using testing_clients::Files;
using testing_clients::kFolder;

// The current folder as it is now (each test has one of its own), for the
// system room's calls: a path given to them with it is taken as it stands.
os::Place Here();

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
  // The sweep for a command that makes `before` into `after`: after each
  // failure the folder holds `after` where the command says it was done
  // (if not durably), `before` otherwise.
  void ExpectEveryFailureLosesNothing(const Files& before,
                                      const std::function<store::Status()>& run,
                                      const Files& after) const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path former_;
};

// While it lasts, the `nth` call into the system room that can fail
// fails with `err`, an errno value.
class InjectedFault {
 public:
  InjectedFault(int nth, int err) { os::fault::FailNth(nth, err); }
  ~InjectedFault() { os::fault::Stop(); }
  InjectedFault(const InjectedFault&) = delete;
  InjectedFault& operator=(const InjectedFault&) = delete;

  // Expects a failure that was made to come back in `s`, the outcome of
  // the command it was made in. A descriptor closed on the way out, after
  // the work is done and synced, may fail unseen: the command stands.
  void ExpectTold(const store::Status& s) const {
    if (os::fault::Fired() && !os::fault::FiredAtClose()) {
      EXPECT_FALSE(s.ok()) << "a failure went untold";
    }
  }
};

// The in-process fault sweep. `run` is made once from what `reset` leaves,
// to count its calls into the system room, then once more from there for
// each of those calls, which fails with EIO: every failure that fired
// must be told (InjectedFault::ExpectTold), and `check` is given what the
// run said (the whole run's too). A `reset` that fails ends the sweep.
void SweepFailingCalls(const std::function<bool()>& reset,
                       const std::function<store::Status()>& run,
                       const std::function<void(const store::Status&)>& check);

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
