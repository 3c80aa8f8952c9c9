// The ledger's lock stays while the run holds it, whatever other
// descriptor of the ledger the run opens and closes meanwhile: where the
// system has only the process's record locks, closing any descriptor of a
// file would give them all back, silently.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <utility>

#include "os/files.h"
#include "unit/in_folder.h"

namespace unit {
namespace {

#ifndef _WIN32
// Whether another process finds the lock byte of `path` held, as another
// run would.
bool HeldForAnotherProcess(const char* path) {
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path, O_RDWR | O_CLOEXEC);
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = static_cast<off_t>(os::kLockOffset);
    range.l_len = 1;
    bool held =
        fd >= 0 && fcntl(fd, F_GETLK, &range) == 0 && range.l_type != F_UNLCK;
    _exit(held ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child &&
         WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

class LedgerLock : public InFolder {};

TEST_F(LedgerLock, StaysWhileAnotherDescriptorOfItsFileComesAndGoes) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows lock is its handle's: no other handle's close "
                  "touches it";
#else
  Put("Clients.txt", "Name: A\n$ 1 in debt.\n\n");
  os::ScopedFd ledger;
  ASSERT_EQ(os::OpenExisting(Here(), "Clients.txt",
                             os::OpenFor::kReadingAndWriting, &ledger),
            0);
  os::LedgerLock lock;
  ASSERT_EQ(lock.Take(ledger.get(), false), 0);
  for (os::OpenFor mode :
       {os::OpenFor::kReading, os::OpenFor::kReadingAndWriting}) {
    os::ScopedFd second;
    ASSERT_EQ(os::OpenExisting(Here(), "Clients.txt", mode, &second), 0);
    EXPECT_EQ(second.Close(), 0);
    EXPECT_TRUE(HeldForAnotherProcess("Clients.txt"));
  }
  // Moved over a descriptor of another file, then closed as it goes.
  Put("Other.txt", "");
  int moved_number = -1;
  {
    os::ScopedFd other;
    ASSERT_EQ(
        os::OpenExisting(Here(), "Other.txt", os::OpenFor::kReading, &other),
        0);
    os::ScopedFd second;
    ASSERT_EQ(
        os::OpenExisting(Here(), "Clients.txt", os::OpenFor::kReading, &second),
        0);
    moved_number = second.get();
    other = std::move(second);
  }
  EXPECT_TRUE(HeldForAnotherProcess("Clients.txt"));
  // Given back, it is gone, and so is every descriptor kept for it.
  EXPECT_EQ(lock.Release(), 0);
  EXPECT_FALSE(HeldForAnotherProcess("Clients.txt"));
  EXPECT_EQ(fcntl(moved_number, F_GETFD), -1) << "a kept descriptor stays";
  lock.Forget();
  ledger.Close();
#endif
}

}  // namespace
}  // namespace unit
