// Every call into the system room that a command makes fails in turn,
// in-process, on Linux and on Windows alike: the ledger is exactly the
// old one or the new one (the new one only when the command succeeded or
// the failure came after the change and says so), and no scratch file is
// left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "engine/adding.h"
#include "engine/clearing.h"
#include "engine/lookup.h"
#include "engine/payment_record.h"
#include "engine/removal.h"
#include "fixtures.h"
#include "ledger_rules.h"
#include "os/attributes.h"
#include "unit/in_folder.h"

namespace unit {
namespace {

using testing_clients::kBakery;
using testing_clients::kKiosk;
using testing_clients::Record;

const std::string kLedger = kBakery + kKiosk;
// Records of other clients over several blocks of a file system.
const std::string kFront =
    testing_clients::FrontOf(5 * testing_clients::kSharedBlock + 1234);

// A call of the ledger engine, and what it makes of the folder.
struct EngineCall {
  const char* what;
  Files before;
  std::function<store::Status()> run;
  Files after;
};

class FailingCalls : public InFolder {};

// A payment's rewrite, begun and finished at once.
store::Status Pay(const char* name, double new_balance) {
  engine::PaymentRewrite rewrite;
  store::Status s = rewrite.Begin(name, nullptr, nullptr);
  if (s.ok()) s = rewrite.Finish(new_balance);
  return s;
}

TEST_F(FailingCalls, LoseNothingAndAreTold) {
  const EngineCall calls[] = {
      {"add",
       {{"Clients.txt", kLedger}},
       [] { return engine::AddRecord("Garage", 50, nullptr); },
       {{"Clients.txt", kLedger + Record("Garage", "50")}}},
      {"add to no ledger",
       {},
       [] { return engine::AddRecord("Garage", 50, nullptr); },
       {{"Clients.txt", Record("Garage", "50")}}},
      {"clear",
       {{"Clients.txt", kLedger}},
       [] { return engine::ClearLedger(nullptr); },
       {{"Clients.txt", ""}}},
      {"remove",
       {{"Clients.txt", kLedger}},
       [] { return engine::RemoveClient("Bakery", nullptr); },
       {{"Clients.txt", testing_clients::LedgerWithout(kLedger, "Bakery")}}},
      {"pay",
       {{"Clients.txt", kLedger}},
       [] { return Pay("Bakery", 75); },
       {{"Clients.txt", kKiosk + Record("Bakery", "75.00")}}},
      // Where the file system shares blocks, the front is cloned.
      {"remove after a long front",
       {{"Clients.txt", kFront + kLedger}},
       [] { return engine::RemoveClient("Bakery", nullptr); },
       {{"Clients.txt", kFront + kKiosk}}},
      {"pay after a long front",
       {{"Clients.txt", kFront + kLedger}},
       [] { return Pay("Bakery", 75); },
       {{"Clients.txt", kFront + kKiosk + Record("Bakery", "75.00")}}},
  };
  for (const EngineCall& c : calls) {
    SCOPED_TRACE(c.what);
    Reset(c.before);
    ExpectEveryFailureLosesNothing(c.before, c.run, c.after);
  }
}

// The ledger's user attributes are read and given to the new ledger, each
// in a call of its own (none on Windows, which keeps no such thing).
TEST_F(FailingCalls, KeepingTheLedgersAttributesLosesNothing) {
  const Files before = {{"Clients.txt", kLedger}};
  const Files after = {{"Clients.txt", ""}};
  auto reset = [&] {
    Reset(before);
    os::ScopedFd fd;
    int err =
        os::OpenExisting(Here(), "Clients.txt", os::OpenFor::kWriting, &fd);
    return err != 0 ? err
                    : os::SetKeptAttributes(fd.get(), {{"user.colour", "g"}});
  };
  auto attributes = [](os::Attributes* now) {
    os::ScopedFd fd;
    int err =
        os::OpenExisting(Here(), "Clients.txt", os::OpenFor::kReading, &fd);
    return err != 0 ? err : os::ReadKeptAttributes(fd.get(), now);
  };
  os::fault::Stop();
  int err = reset();
  if (err == ENOTSUP) GTEST_SKIP() << "no user attributes here";
  ASSERT_EQ(err, 0);
  os::Attributes given;
  ASSERT_EQ(attributes(&given), 0);
  SweepFailingCalls(
      [&] { return reset() == 0; }, [] { return engine::ClearLedger(nullptr); },
      [&](const store::Status& s) {
        EXPECT_EQ(Contents(),
                  s.ok() || s.done_but_not_durable() ? after : before);
        os::Attributes now;
        ASSERT_EQ(attributes(&now), 0);
        EXPECT_EQ(now, given);
      });
}

}  // namespace
}  // namespace unit
