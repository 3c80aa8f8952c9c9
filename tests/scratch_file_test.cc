// The scratch file temp.txt is owned by the run whose rewrite made it,
// through its lock, from its making until it is the ledger: ledgers linked
// into one folder share that name, and no run removes or renames another's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "program.h"

namespace testing_clients {
namespace {

const char* const kWaiting =
    "clients: Clients.txt: in use by another program; waiting (Ctrl-C gives "
    "up)\n";

class ScratchFile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram()) {
      GTEST_SKIP() << "the Linux rules of the scratch file, shown with "
                      "strace and the system's record locks";
    }
  }
};

// `count` clients named `prefix` and a number, each owing 1.
std::string LargeLedger(const std::string& prefix, int count) {
  std::string ledger;
  for (int i = 0; i < count; ++i) {
    ledger += Record(prefix + std::to_string(i), "1");
  }
  return ledger;
}

// Two shops whose ledgers are linked into one folder take payments at the
// same time: each rewrite makes its own temp.txt there in turn, and each
// shop's ledger ends with its own records and every payment.
TEST_F(ScratchFile, LedgersLinkedIntoOneFolderKeepTheirOwnRecords) {
  constexpr int kClients = 800000;
  constexpr int kPayments = 5;
  Folder data({{"a.txt", LargeLedger("A", kClients)},
               {"b.txt", LargeLedger("B", kClients)}});
  Folder shop_a({{"Clients.txt", Link(data.PathOf("a.txt"))}});
  Folder shop_b({{"Clients.txt", Link(data.PathOf("b.txt"))}});
  std::string pay_a, pay_b;
  for (int i = 0; i < kPayments; ++i) {
    pay_a += "P\nA7\n1\n";
    pay_b += "P\nB7\n1\n";
  }
  Process a(shop_a, pay_a + "exit\n");
  Process b(shop_b, pay_b + "exit\n");
  Result ra = a.Finish(300);
  Result rb = b.Finish(300);
  EXPECT_TRUE(ra.err.empty() || ra.err == kWaiting) << ra.err;
  EXPECT_TRUE(rb.err.empty() || rb.err == kWaiting) << rb.err;
  const std::string owed = std::to_string(1 - kPayments) + ".00";
  for (const auto& [file, prefix] :
       {std::pair{"a.txt", "A"}, std::pair{"b.txt", "B"}}) {
    SCOPED_TRACE(file);
    std::string expected = LargeLedger(prefix, kClients);
    const std::string paid = Record(std::string(prefix) + "7", "1");
    expected.erase(expected.find(paid), paid.size());
    expected += Record(std::string(prefix) + "7", owed);
    Files left = data.Contents();
    EXPECT_TRUE(left[file] == expected) << "the ledger is not its own";
    EXPECT_FALSE(left.contains("temp.txt"));
  }
}

// Opens `path` for reading and takes a read lock on the lock byte, as any
// program that may read the file can: the descriptor, or -1.
int ReadLocked(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock range = {};
  range.l_type = F_RDLCK;
  range.l_whence = SEEK_SET;
  range.l_start = off_t{1} << 62;
  range.l_len = 1;
  if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

// A read lock that some program holds on a leftover temp.txt holds a
// rewrite waiting, asleep, until it goes; then the leftover is replaced.
TEST_F(ScratchFile, AReadLockOnALeftoverIsWaitedForAsleep) {
  Folder folder({{"Clients.txt", kLedger}, {"temp.txt", "left over\n"}});
  int fd = ReadLocked(folder.PathOf("temp.txt"));
  ASSERT_GE(fd, 0);
  Process run(folder, "D\nD\nBakery\nexit\n");
  EXPECT_TRUE(run.WaitForError(kWaiting));
  std::this_thread::sleep_for(std::chrono::seconds(2));
  close(fd);
  Result result = run.Finish(30);
  EXPECT_EQ(result.err, kWaiting);
  EXPECT_LT(result.processor_seconds, 0.5) << "a wait that spins";
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk}}));
}

// A command that waits twice, for the ledger and then for the scratch
// file, says so once.
TEST_F(ScratchFile, TwoWaitsOfOneCommandAreToldOnce) {
  Folder folder({{"Clients.txt", kLedger}, {"temp.txt", "left over\n"}});
  int fd = ReadLocked(folder.PathOf("temp.txt"));
  ASSERT_GE(fd, 0);
  auto held = std::make_unique<HeldLock>(folder.PathOf("Clients.txt"));
  Process run(folder, "D\nD\nBakery\nexit\n");
  EXPECT_TRUE(run.WaitForError(kWaiting));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  held.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  close(fd);
  Result result = run.Finish(30);
  EXPECT_EQ(result.err, kWaiting);
  EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", kKiosk}}));
}

// A signal that comes just after the rename finds temp.txt no longer this
// run's: another run's, made in that moment, stays.
TEST_F(ScratchFile, ASignalJustAfterTheRenameLeavesTheNextRunsScratchFile) {
  Folder folder({{"Clients.txt", kLedger}});
  Process run(folder, "D\nD\nBakery\nexit\n",
              Injected({"Clients.txt", "temp.txt", "."}, "renameat",
                       "signal=TERM:delay_exit=1500000"));
  ASSERT_TRUE(WaitForContents(folder, "Clients.txt", kKiosk));
  const std::string theirs = "another run's\n";
  AppendToFile(folder.PathOf("temp.txt"), theirs);
  Result result = run.Finish(30);
  EXPECT_EQ(result.status, 128 + SIGTERM);
  EXPECT_EQ(folder.Contents(),
            Files({{"Clients.txt", kKiosk}, {"temp.txt", theirs}}));
}

// A temp.txt that is the ledger under a second name is locked with it:
// a rewrite removes that name and goes ahead.
TEST_F(ScratchFile, ASecondNameOfTheLedgerIsTakenAway) {
  for (const Command& command : kRewritingCommands) {
    SCOPED_TRACE(command.input);
    Folder folder({{"Clients.txt", kLedger}});
    ASSERT_EQ(link(folder.PathOf("Clients.txt").c_str(),
                   folder.PathOf("temp.txt").c_str()),
              0);
    Result run = Process(folder, command.input).Finish(20);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.Contents(), Files({{"Clients.txt", command.after}}));
  }
}

// An add writes the ledger in place: it looks at temp.txt only for a
// Windows run handing the ledger over, and neither waits for one it cannot
// read nor opens it for writing, removes or renames it.
TEST_F(ScratchFile, AnAddLeavesTheScratchFileAlone) {
  Folder folder({{"Clients.txt", kKiosk}, {"temp.txt", "someone's\n"}});
  ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.PathOf("Clients.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.PathOf("temp.txt").c_str(), 0), 0);
  Result run = Process(folder, kEveryCommand[0].input, Unprivileged()).Finish();
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(folder.Contents(),
            Files({{"Clients.txt", kKiosk + Record("Garage", "50")},
                   {"temp.txt", "someone's\n"}}));
  Result traced = Process(folder, kEveryCommand[0].input,
                          Traced({"temp.txt"}, {"-o", kWrapperOutput}))
                      .Finish();
  EXPECT_EQ(traced.err, "");
  for (const char* use : {"O_WRONLY", "O_RDWR", "unlink", "rename"}) {
    EXPECT_EQ(traced.wrapper_output.find(use), std::string::npos)
        << traced.wrapper_output;
  }
}

}  // namespace
}  // namespace testing_clients
