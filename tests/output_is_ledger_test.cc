// Standard output that is the ledger itself (`clients >> Clients.txt`) is
// never written: the dialogue would go into the ledger, and a listing would
// copy the ledger into itself until the disk is full.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "expected_dialogue.h"
#include "program.h"
#include "store/page_buffer.h"

namespace testing_clients {
namespace {

// The program with standard input typed.txt and standard output appended
// to `out`, under the strace arguments in `traced` if any.
std::vector<std::string> Appending(const std::string& out,
                                   const std::vector<std::string>& traced) {
  std::vector<std::string> wrapper = {"sh", "-c",
                                      "exec \"$@\" <typed.txt >>" + out, "sh"};
  wrapper.insert(wrapper.end(), traced.begin(), traced.end());
  return wrapper;
}

// Under Wine, a standard output that the test opens on the ledger is not
// a file the Windows program can tell from another (Wine gives it no file
// identity), and the other rows need strace.
class OutputIsTheLedger : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP()
          << "Wine gives a Windows program's standard output no file identity";
  }
};

TEST_F(OutputIsTheLedger, TheRunIsRefusedBeforeItsBanner) {
  struct Case {
    const char* what;
    Files files;
    const char* out;
    std::vector<std::string> arguments;
  } cases[] = {
      {"the ledger", {{"Clients.txt", kBakery}}, "Clients.txt", {}},
      {"the end of its link",
       {{"Clients.txt", Link("data/ledger.txt")}, {"data/ledger.txt", kBakery}},
       "data/ledger.txt",
       {}},
      {"another name of it", {{"Clients.txt", kBakery}}, "other.txt", {}},
      {"asked for help", {{"Clients.txt", kBakery}}, "Clients.txt", {"--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder(c.files);
    if (std::string(c.out) == "other.txt") {
      ASSERT_EQ(link(folder.PathOf("Clients.txt").c_str(),
                     folder.PathOf("other.txt").c_str()),
                0);
    }
    const Files before = folder.Contents();
    Result run = Process(folder, "B\nA\nKiosk\n5\nexit\n",
                         Redirected(std::string(">>") + c.out), c.arguments)
                     .Finish();
    EXPECT_EQ(run.err,
              "clients: standard output: is the ledger Clients.txt; nothing "
              "was done\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder.Contents(), before);
  }
}

// Waits until the file `path` holds at least `size` bytes.
bool WaitForSize(const std::string& path, size_t size) {
  for (int i = 0; i < 20000; ++i) {
    if (ReadFileOrEmpty(path).size() >= size) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST_F(OutputIsTheLedger, AListingIntoTheLedgerIsRefusedAndTheRunGoesOn) {
  // The ledger becomes the file that standard output appends to while the
  // run waits for its first command.
  Folder folder({{"Clients.txt", kBakery}, {"typed.txt", "B\nexit\n"}});
  Process run(folder, "",
              Appending("out.txt", Traced({"typed.txt"},
                                          {"-o", "/dev/null", "-e",
                                           "inject=read:delay_enter=2000000:"
                                           "when=1"})));
  ASSERT_TRUE(WaitForSize(folder.PathOf("out.txt"), kBanner.size()));
  ASSERT_EQ(unlink(folder.PathOf("Clients.txt").c_str()), 0);
  ASSERT_EQ(link(folder.PathOf("out.txt").c_str(),
                 folder.PathOf("Clients.txt").c_str()),
            0);
  Result done = run.Finish();
  EXPECT_EQ(done.err,
            "clients: standard output: is the ledger Clients.txt; the ledger "
            "could not be listed in full\n");
  EXPECT_EQ(done.status, 255);
  EXPECT_EQ(folder.Contents()["out.txt"], kBanner + kPass + kPass);
}

TEST_F(OutputIsTheLedger, AListingCopiesWhatTheLedgerHeldWhenItBegan) {
  // Three blocks and more; another program appends a record while the
  // listing waits to read its second block.
  const std::string ledger = RepeatedUntil(kBakery, 3 * store::kBlockSize);
  Folder folder({{"Clients.txt", ledger}, {"typed.txt", "B\nexit\n"}});
  Process run(folder, "",
              Appending("out.txt", Injected({"Clients.txt"}, "read",
                                            "delay_enter=2000000", 2)));
  // The first block is being listed.
  ASSERT_TRUE(
      WaitForSize(folder.PathOf("out.txt"),
                  kBanner.size() + kPass.size() + store::kBlockSize / 2));
  AppendToFile(folder.PathOf("Clients.txt"), kKiosk);
  Result done = run.Finish();
  EXPECT_EQ(done.err, "");
  Files after = folder.Contents();
  EXPECT_TRUE(after["out.txt"] == kBanner + kPass + ledger + kPass)
      << "the listing differs";
  EXPECT_TRUE(after["Clients.txt"] == ledger + kKiosk);
}

TEST_F(OutputIsTheLedger, ACheckThatCannotBeMadeLeavesTheRunGoing) {
  // The listing checks again before it writes anything. Where the walk
  // pins each step, the check opens Clients.txt as a place, looks at it
  // and closes it; else it only looks.
  const std::vector<const char*> calls =
      kLookOpens ? std::vector{"openat", "newfstatat", "close"}
                 : std::vector{"newfstatat"};
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    Result run = RunProgram("A\nKiosk\n5\nexit\n", {{"Clients.txt", kBakery}},
                            FailingCall("Clients.txt", call, "EIO"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files["Clients.txt"], kBakery + kKiosk);
  }
}

TEST_F(OutputIsTheLedger, NoListingFollowsAFailedStandardOutput) {
  // The banner's write fails; the output file must take nothing after it.
  Folder folder({{"Clients.txt", kBakery}, {"typed.txt", "B\nexit\n"}});
  Result run =
      Process(folder, "",
              Appending("out.txt", Injected({"out.txt"}, "write", "error=EIO")))
          .Finish();
  EXPECT_EQ(run.err, "clients: standard output: Input/output error\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(folder.Contents()["out.txt"], "");
}

}  // namespace
}  // namespace testing_clients
