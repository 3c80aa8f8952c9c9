// Every input kept in the fuzz corpus, run through the real program (the
// Windows build too, under Wine): the ledger it leaves is the one the
// ledger rules predict, and nothing else is left in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_case.h"
#include "fuzz/invariants.h"
#include "fuzz/oracle.h"
#include "program.h"

namespace testing_clients {
namespace {

TEST(CorpusReplay, EveryKeptInputEndsAsTheRulesPredict) {
  int replayed = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(CLIENTS_FUZZ_CORPUS)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const fuzz::Case c = fuzz::SplitCase(ReadFileOrEmpty(entry.path()));
    Files before;
    if (c.ledger) before["Clients.txt"] = *c.ledger;
    Result run = RunProgram(c.typed, before);
    const fuzz::Prediction expected = fuzz::Predict(c.ledger, c.typed);
    Files after;
    if (expected.ledger) after["Clients.txt"] = *expected.ledger;
    EXPECT_TRUE(run.files == after) << "the folder differs from the prediction";
    EXPECT_EQ(run.status, expected.exited ? 255 : 0);
    std::optional<std::string> ledger;
    if (run.files.count("Clients.txt")) ledger = run.files["Clients.txt"];
    EXPECT_EQ(fuzz::BrokenInvariant(c, ledger), "");
    ++replayed;
  }
  EXPECT_GT(replayed, 0);
}

}  // namespace
}  // namespace testing_clients
