// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows program's arrangement of the routed manager: Linux machines (ssh hosts) to systemd over
// ssh, every other machine, this one included, to the Service Control Manager; each backend reads and
// watches only its own machines' services.

#include "platform/RoutedServiceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "FakeServiceManager.h"

namespace zelkor::testing {
namespace {

// Machine is the name handed to the routed manager; nullopt and empty both mean this machine.
// ToLinuxMachines says whether the first backend must receive every call.
struct TWindowsRoutingCase {
  std::optional<std::string> Machine;
  bool ToLinuxMachines;
};

TEST(RoutedServiceManagerTest, OnWindowsOnlySshHostsGoToTheLinuxBackend) {
  const TWindowsRoutingCase cases[] = {
      {std::nullopt, false},
      {std::string(), false},
      {std::string("server"), false},
      {std::string("\\\\server"), false},
      {std::string("10.0.0.7"), false},
      {std::string("ssh://web1"), true},
      {std::string("ssh://admin@web1:2222"), true},
      {std::string("admin@web1"), true},
  };
  for (const TWindowsRoutingCase& test : cases) {
    SCOPED_TRACE(test.Machine.value_or("(no name)"));
    // The unique_ptrs are moved into the constructor, so these references are how the test still
    // inspects the two fakes afterwards.
    auto linux = std::make_unique<TFakeServiceManager>();
    auto windows = std::make_unique<TFakeServiceManager>();
    TFakeServiceManager& linuxBackend = *linux;
    TFakeServiceManager& windowsBackend = *windows;
    TRoutedServiceManager routed(TMachineRouteKind::SshHost, std::move(linux), std::move(windows),
                                 TMachineNaming::Windows);
    // An open/close, a reading batch finished at once, and a watch each exercise a separate
    // routing path.
    routed.Close(routed.OpenManager(test.Machine, sc::ManagerConnect));
    routed.BeginReadings(test.Machine, {{"unit"}, {}})->Finish();
    routed.WatchServices({{test.Machine.value_or(std::string()), "unit"}});
    TFakeServiceManager& chosen = test.ToLinuxMachines ? linuxBackend : windowsBackend;
    TFakeServiceManager& other = test.ToLinuxMachines ? windowsBackend : linuxBackend;
    EXPECT_GE(chosen.CountCalls("OpenManager"), 1u);
    EXPECT_EQ(chosen.CountCalls("BeginReadings"), 1u);
    // The other backend must record no call of any kind.
    EXPECT_TRUE(other.Calls.empty()) << "the other backend was called";
    ASSERT_FALSE(chosen.Calls.empty());
    // The name reaches the backend unchanged, nullopt included.
    EXPECT_EQ(chosen.Calls.front().Machine, test.Machine) << "the backend gets the name as it stands";
    EXPECT_EQ(chosen.Watched.size(), 1u) << "the service is not watched by its own backend";
    EXPECT_TRUE(other.Watched.empty()) << "the other backend watches the service";
  }
}

}  // namespace
}  // namespace zelkor::testing
