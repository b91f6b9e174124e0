// SPDX-License-Identifier: GPL-3.0-or-later
// The watch of pushed unit changes on one connection, against a fake bus and manager on a socket
// pair: the rules it installs and removes, the changes it keeps, the senders it believes.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FakeBusPeer.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitNames.h"
#include "platform/systemd/UnitWatch.h"

namespace zelkor {
namespace {

using namespace std::chrono_literals;
using testing::TFakeBusPeer;

std::string PathOf(const std::string& unit) { return UnitObjectPath(unit); }

std::size_t UnitRules(const std::set<std::string>& rules) {
  std::size_t count = 0;
  for (const std::string& rule : rules) count += rule.find("member='PropertiesChanged'") != std::string::npos;
  return count;
}

// Takes in what comes, waiting on the watch's descriptor, until the condition holds or a second passed.
template <typename TCondition>
bool ProcessUntil(TUnitWatch& watch, TCondition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!watch.Process() || condition()) return condition();
    const auto descriptor = watch.Descriptor();
    if (!descriptor) return false;
    pollfd wanted{descriptor->Descriptor, POLLIN, 0};
    poll(&wanted, 1, 20);
  }
  return condition();
}

class UnitWatchTest : public ::testing::Test {
 protected:
  UnitWatchTest() : Connection(&Peer.Connection(), [](TBusConnection*) {}) {}

  TFakeBusPeer Peer{{}};
  // The peer owns the connection; the watch only shares it.
  std::shared_ptr<TBusConnection> Connection;
};

TEST_F(UnitWatchTest, KeepsTheWatchedUnitsChangesFromTheManagerAlone) {
  std::unique_ptr<TUnitWatch> watch = TUnitWatch::Start(Connection);
  ASSERT_TRUE(watch);
  watch->SetUnits({"a.service", "b.service", "not-a-service.target"});
  // The manager is asked to send its signals once there is a unit to watch.
  ASSERT_TRUE(ProcessUntil(*watch, [&] {
    return Peer.OwnerQuestions() == 1 && UnitRules(Peer.Rules()) == 2 && Peer.Subscribed();
  }));

  Peer.Emit({PathOf("c.service"), TFakeBusPeer::ManagerOwner, "inactive", "dead"});  // not watched
  Peer.Emit({PathOf("a.service"), TFakeBusPeer::ManagerOwner, "deactivating", "stop-sigterm"});
  Peer.Emit({PathOf("a.service"), TFakeBusPeer::ManagerOwner, "inactive", "dead"});
  Peer.Emit({PathOf("b.service"), TFakeBusPeer::ManagerOwner, "active", "running"});
  Peer.Emit({PathOf("b.service"), ":1.9", "inactive", "dead"});  // another client of the bus
  // The latest state of each watched unit.
  std::map<std::string, std::uint32_t> latest;
  const std::map<std::string, std::uint32_t> expected{{"a.service", sc::StateStopped}, {"b.service", sc::StateRunning}};
  EXPECT_TRUE(ProcessUntil(*watch, [&] {
    for (const auto& [unit, state] : watch->TakeChanges()) latest[unit] = state;
    return latest == expected;
  }));
  // Whatever else comes (the other client's signal) changes nothing.
  ProcessUntil(*watch, [&] {
    for (const auto& [unit, state] : watch->TakeChanges()) latest[unit] = state;
    return false;
  });
  EXPECT_EQ(latest, expected);

  // A unit no longer watched has its rule removed; with the watch gone, every rule goes and the
  // manager is told it need not send its signals any more.
  watch->SetUnits({"b.service"});
  ASSERT_TRUE(ProcessUntil(*watch, [&] { return UnitRules(Peer.Rules()) == 1; }));
  watch.reset();
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while ((!Peer.Rules().empty() || Peer.Subscribed()) && std::chrono::steady_clock::now() < deadline) {
    sd_bus_flush(Connection->Bus());
  }
  EXPECT_TRUE(Peer.Rules().empty());
  EXPECT_FALSE(Peer.Subscribed());
}

TEST_F(UnitWatchTest, ASignalBeyondItsBoundsDropsTheConnection) {
  std::unique_ptr<TUnitWatch> watch = TUnitWatch::Start(Connection);
  ASSERT_TRUE(watch);
  watch->SetUnits({"a.service"});
  ASSERT_TRUE(ProcessUntil(*watch, [&] { return Peer.OwnerQuestions() == 1 && UnitRules(Peer.Rules()) == 1; }));
  Peer.Emit({PathOf("a.service"), TFakeBusPeer::ManagerOwner, std::string(MaximumReplyTextBytes + 1, 'a'), "dead"});
  EXPECT_TRUE(ProcessUntil(*watch, [&] { return !watch->Descriptor(); }));
  EXPECT_FALSE(watch->Process());
  EXPECT_FALSE(Connection->IsUsable());
  EXPECT_TRUE(watch->TakeChanges().empty());
}

}  // namespace
}  // namespace zelkor
