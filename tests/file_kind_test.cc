// Only a regular file is a ledger. A named pipe or a device, named
// Clients.txt or linked from it, is refused by every command at once:
// nothing waits on it, reads it or writes it, and no scratch file is left.
#include <gtest/gtest.h>

#include <string>

#include "program.h"

namespace testing_clients {
namespace {

// A Windows folder holds no FIFOs, sockets or devices; Wine shows them to
// a Windows program as files that fail to read.
class FileKind : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunsWindowsProgram())
      GTEST_SKIP() << "a Windows folder holds no FIFOs, sockets or devices";
  }
};

TEST_F(FileKind, WhatIsNotARegularFileIsRefusedAtOnce) {
  const Files ledgers[] = {
      {{"Clients.txt", kFifo}},
      {{"Clients.txt", kSocket}},
      {{"Clients.txt", Link("pipe")}, {"pipe", kFifo}},
      // A device reads and writes without end, or swallows what it gets.
      {{"Clients.txt", Link("/dev/zero")}},
      {{"Clients.txt", Link("/dev/null")}},
  };
  for (const Files& before : ledgers) {
    for (const Command& c : kEveryCommand) {
      SCOPED_TRACE(std::string(c.input) + " on " + before.at("Clients.txt"));
      Folder folder(before);
      // A run that waits on the pipe, or copies the device, is a failure.
      Result run = Process(folder, c.input).Finish(10);
      EXPECT_EQ(run.status, 255);
      EXPECT_EQ(run.err,
                std::string("clients: Clients.txt: not a regular file; ") +
                    c.not_done + "\n");
      EXPECT_EQ(folder.Contents(), before);
    }
  }
}

}  // namespace
}  // namespace testing_clients
