// Removing a client ("D" confirmed): the filter-copy and its failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "expected_dialogue.h"
#include "program.h"
#include "store/page_buffer.h"

namespace testing_clients {
namespace {

using store::kBlockSize;

const std::string kRemoveDialogue = kRemoveConfirmation + kAskRemovedName;

std::string Removal(const std::string& name) {
  return "D\nD\n" + name + "\nexit\n";
}

TEST(Removal, DropsEveryRecordOfTheNameAndCopiesTheRest) {
  // Longer than the read buffer, with the room it keeps for a line's start.
  std::string long_line(3 * store::kBlockSize, 'x');
  std::string long_name(3 * store::kBlockSize, 'n');
  // A key line that, with its CR, fills the read buffer exactly.
  std::string filling_name(kBlockSize - 1 - 6, 'f');
  // A line of two blocks with a CR at the first block's last byte: its
  // line feed starts a read of its own, with that CR, long passed on,
  // still in the buffer just before it.
  std::string cr_inside =
      std::string(kBlockSize - 1, 'x') + "\r" + std::string(kBlockSize, 'x');
  // A line that fills the whole buffer, its CR the last byte: the piece
  // that the buffer hands out must leave the CR for the next read to join
  // with its line feed.
  std::string crlf_at_the_edge(2 * kBlockSize - 1, 'x');
  // Where the file system shares blocks, what comes before the first
  // change (a removed record, or a CR that goes) is shared, in whole
  // blocks, and the copy goes on from there, mostly in the middle of a
  // line. The fronts span several blocks.
  const size_t block = kSharedBlock;
  const std::string front = FrontOf(5 * block + 1234);
  const std::string kz = Record("Z", "9");
  // A front that ends where a block does, and one with a line that ends
  // in a CR there, its line feed starting the next block.
  const std::string whole_blocks = FrontOf(6 * block);
  const std::string cr_at_block_end = FrontOf(6 * block - 5) + "abcd\r\n";
  struct Case {
    const char* what;
    std::string before;
    std::string name;
    std::string after;
  } cases[] = {
      {"one of three", kA + kB + kC, "B", kA + kC},
      {"duplicates", kA + kB + kA + kC + kA, "A", kB + kC},
      {"no match", kA + kB, "Z", kA + kB},
      {"case differs", kA + kB, "a", kA + kB},
      {"key on the last line", kA + "Name: B", "B", kA},
      {"key second to last", kA + "Name: B\n$ 2 in debt.", "B", kA},
      {"key followed by a key", "Name: A\nName: A\n$ 1\nName: B\n", "A",
       "Name: B\n"},
      {"leading space", kA + "Name:  A\n$ 9 in debt.\n\n", " A", kA},
      {"trailing space", kA + "Name: A \n$ 9 in debt.\n\n", "A ", kA},
      {"empty name", "Name: \n$ 0 in debt.\n\n" + kA, "", kA},
      {"name of spaces", "Name:   \n$ 0 in debt.\n\n" + kA, "  ", kA},
      {"last line unterminated", kA + "tail", "Z", kA + "tail\n"},
      {"CRLF ledger", "Name: A\r\n$ 1 in debt.\r\n\r\n" + kB, "A", kB},
      {"CRLF kept", "Name: A\r\n$ 1 in debt.\r\n\r\n", "B", kA},
      {"key as a prefix", "Name: AB\n$ 1\n\n", "A", "Name: AB\n$ 1\n\n"},
      {"long line kept", long_line + "\n" + kA, "A", long_line + "\n"},
      {"long key", kA + "Name: " + long_name + "\n$ 1\n\n" + kB, long_name,
       kA + kB},
      {"CRLF key filling the buffer",
       kA + "Name: " + filling_name + "\r\n$ 1\r\n\r\n" + kB, filling_name,
       kA + kB},
      {"CR inside a long line", cr_inside + "\n" + kA, "A", cr_inside + "\n"},
      {"CRLF at the buffer's end", crlf_at_the_edge + "\r\n" + kA, "A",
       crlf_at_the_edge + "\n"},
      // Its pieces are one line to drop.
      {"long amount line", kA + "Name: B\n$ " + long_line + "\n\n" + kC, "B",
       kA + kC},
      {"empty ledger", "", "A", ""},
      {"long front", front + kz + kC, "Z", front + kC},
      {"long front, twice", front + kz + front + kz, "Z", front + front},
      {"long front, no match", front + kC, "Z", front + kC},
      {"long front, last line unended", front + kC + "tail", "Z",
       front + kC + "tail\n"},
      {"long front, key on the unended last line", front + "Name: Z", "Z",
       front},
      {"long front, CRLF after the key", front + WithCrlf(kz + kC), "Z",
       front + kC},
      {"long front, CRLF before the key", front + WithCrlf(kB) + front + kz,
       "Z", front + kB + front},
      {"long front, CRLF on both sides of the key",
       front + WithCrlf(kB) + front + kz + WithCrlf(kC), "Z",
       front + kB + front + kC},
      {"long front, CRLF kept", front + WithCrlf(kC) + front, "Z",
       front + kC + front},
      {"key at a block's start", whole_blocks + kz + kC, "Z",
       whole_blocks + kC},
      {"key just after a block's start", whole_blocks + "y\n" + kz, "Z",
       whole_blocks + "y\n"},
      {"whole blocks, no match", whole_blocks, "Z", whole_blocks},
      {"whole blocks, unended", FrontOf(6 * block - 3) + "tai", "Z",
       FrontOf(6 * block - 3) + "tai\n"},
      // The copy goes on in the middle of a line that ends like a key line.
      {"a key line's text at a block's start, mid-line",
       FrontOf(6 * block - 3) + "xxxName: Z\n" + kz + kC, "Z",
       FrontOf(6 * block - 3) + "xxxName: Z\n" + kC},
      {"CRLF across a block's edge", cr_at_block_end + front, "Z",
       FrontOf(6 * block - 5) + "abcd\n" + front},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result run = RunProgram(Removal(c.name), {{"Clients.txt", c.before}});
    EXPECT_EQ(run.out, kBanner + kPass + kRemoveDialogue + kPass);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", c.after}}));
  }
}

TEST(Removal, ALastLineWithoutLineFeedIsEndedWhateverItsLength) {
  // Lengths around the read buffer's size, where the line's last piece
  // comes out exactly at the end of the file.
  for (size_t length : {kBlockSize - 1, kBlockSize, kBlockSize + 1,
                        2 * kBlockSize, 2 * kBlockSize + 1}) {
    for (const char* end : {"", "\r"}) {
      SCOPED_TRACE(std::to_string(length) + (*end ? " CR" : ""));
      std::string tail = std::string(length, 'y') + end;
      Result run = RunProgram(Removal("A"), {{"Clients.txt", kA + tail}});
      EXPECT_EQ(run.files, Files({{"Clients.txt", tail + "\n"}}));
    }
  }
}

bool OnXfs(const std::string& path) {
  struct statfs fs;
  return statfs(path.c_str(), &fs) == 0 && fs.f_type == 0x58465342;
}

// Whether the first `length` bytes of the file at `path` lie in blocks
// that it shares with another file, as the file system tells (FIEMAP).
bool SharedUpTo(const std::string& path, uint64_t length) {
  constexpr unsigned kExtents = 64;
  std::vector<uint64_t> room(
      (sizeof(fiemap) + kExtents * sizeof(fiemap_extent)) / sizeof(uint64_t) +
      1);
  auto* map = reinterpret_cast<fiemap*>(room.data());
  map->fm_length = length;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  int fd = open(path.c_str(), O_RDONLY);
  int got = ioctl(fd, FS_IOC_FIEMAP, map);
  close(fd);
  if (got != 0) return false;
  uint64_t covered = 0;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
    const fiemap_extent& e = map->fm_extents[i];
    if (e.fe_logical != covered || !(e.fe_flags & FIEMAP_EXTENT_SHARED)) {
      break;
    }
    covered += e.fe_length;
  }
  return covered >= length;
}

TEST(Removal, OnXfsTheUnchangedFrontSharesTheOldLedgersBlocks) {
  if (RunsWindowsProgram()) GTEST_SKIP() << "Windows copies the ledger whole";
  SKIP_UNLESS_BUILT_WITH(CLIENTS_HAVE_CLONE_RANGE, "clone the ledger's front");
  const std::string front = FrontOf(5 * kSharedBlock + 1234);
  const std::string kz = Record("Z", "9");
  Folder folder({{"Clients.txt", front + kz + kC}});
  if (!OnXfs(folder.path())) {
    GTEST_SKIP() << "the folder is not on XFS (the test xfs.removal_and_"
                    "payment_tables runs this on an XFS mount)";
  }
  // The old ledger is kept by a second name, and its blocks with it.
  ASSERT_EQ(link(folder.PathOf("Clients.txt").c_str(),
                 folder.PathOf("old.txt").c_str()),
            0);
  Result run = Process(folder, Removal("Z")).Finish();
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(folder.Contents()["Clients.txt"] == front + kC);
  EXPECT_TRUE(SharedUpTo(folder.PathOf("Clients.txt"), 5 * kSharedBlock));
}

TEST(Removal, AMissingLedgerBecomesAnEmptyOne) {
  Result run = RunProgram(Removal("A"));
  EXPECT_EQ(run.out, kBanner + kPass + kRemoveDialogue + kPass);
  EXPECT_EQ(run.files, Files({{"Clients.txt", ""}}));
}

TEST(Removal, ReplacesALeftoverScratchFile) {
  Result run = RunProgram(Removal("A"),
                          {{"Clients.txt", kA + kB}, {"temp.txt", "old junk"}});
  EXPECT_EQ(run.files, Files({{"Clients.txt", kB}}));
}

TEST(Removal, TheNameLineIsReadWholeWithoutItsCarriageReturn) {
  Result run =
      RunProgram("D\r\nD\r\nB\r\nB\r\nexit\r\n", {{"Clients.txt", kA + kB}});
  EXPECT_EQ(run.out, kBanner + kPass + kRemoveDialogue + kPass + kA + kPass);
  EXPECT_EQ(run.files, Files({{"Clients.txt", kA}}));
}

TEST(Removal, EndOfInputAtTheNameRemovesNothing) {
  for (const char* input : {"D\nD\n", "D\nD"}) {
    SCOPED_TRACE(input);
    Result run =
        RunProgram(input, {{"Clients.txt", "Name: \n$ 0 in debt.\n\n"}});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.files, Files({{"Clients.txt", "Name: \n$ 0 in debt.\n\n"}}));
  }
}

TEST(Removal, AFailureLeavesTheLedgerWholeAndIsTold) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  for (const InjectedFailure& c : kRewriteFailures) {
    SCOPED_TRACE(std::string(c.file) + " " + c.call);
    // The loop goes on: the listing after the failure shows the old ledger.
    Result run = RunProgram("D\nD\nB\nB\nexit\n", {{"Clients.txt", kA + kB}},
                            FailingCall(c.file, c.call, c.error, c.nth));
    EXPECT_EQ(run.err,
              std::string("clients: ") + c.told + "; no client was removed\n");
    EXPECT_EQ(run.out,
              kBanner + kPass + kRemoveDialogue + kPass + kA + kB + kPass);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.files, Files({{"Clients.txt", kA + kB}}));
  }
}

TEST(Removal, FoldersWhereFilesBelongAreFailuresToo) {
  struct Case {
    Files before;
    const char* err;
  } cases[] = {
      {{{"Clients.txt", kFolder}},
       "clients: Clients.txt: Is a directory; no client was removed\n"},
      {{{"Clients.txt", kA}, {"temp.txt", kFolder}},
       "clients: temp.txt: is a folder, which is left as it is; no client was "
       "removed\n"},
  };
  for (const Case& c : cases) {
    Result run = RunProgram(Removal("A"), c.before);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.files, c.before);
  }
}

TEST(Removal, MemoryStaysFlatWhateverALinesLength) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "the memory wrapper cannot measure a Windows program";
  }
  // Far more than the program ever holds; a line held whole would show.
  std::string huge(64 << 20, 'x');
  Result run =
      RunProgram(Removal("A"), {{"Clients.txt", kA + huge + "\n" + kB}},
                 MeasuringPeakMemory());
  EXPECT_EQ(run.files, Files({{"Clients.txt", huge + "\n" + kB}}));
  long peak_kib = std::stol(run.wrapper_output);
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, 48 << 10);
}

TEST(Removal, TheRewrittenLedgerKeepsItsPermissions) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "Windows files have no permission bits";
  }
  // Clearing and payments rewrite the ledger the same way.
  for (const char* input : {"D\nD\nA\n", "C\nC\n", "P\nB\n1\n"}) {
    SCOPED_TRACE(input);
    Folder folder({{"Clients.txt", kA + kB}});
    std::string ledger = folder.path() + "/Clients.txt";
    ASSERT_EQ(chmod(ledger.c_str(), 0600), 0);
    Process(folder, input).Finish();
    struct stat st;
    ASSERT_EQ(stat(ledger.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

TEST(Removal, ARefusedEarlyWriteBackIsNoFailure) {
  if (RunsWindowsProgram()) {
    GTEST_SKIP() << "strace cannot inject a failure into a Windows program";
  }
  std::string ledger;
  ledger += RepeatedUntil(Record("Client", "1"), 9 << 20);
  ledger += Record("Bakery", "5");
  Result run = RunProgram("D\nD\nBakery\nexit\n", {{"Clients.txt", ledger}},
                          FailingCall("temp.txt", "sync_file_range", "ENOSYS"));
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.files ==
              Files({{"Clients.txt", LedgerWithout(ledger, "Bakery")}}))
      << "the ledger differs";
}

}  // namespace
}  // namespace testing_clients
