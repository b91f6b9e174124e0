// SPDX-License-Identifier: GPL-3.0-or-later
// What README.md's "Remote Linux machines" section tells a user, held against what the backend does:
// a Host alias of the user's ssh configuration, with its own port and key, reaches the far side's
// manager. (The ssh command line it shows to try by hand is held against the program's by
// tests/docs/DocumentationTest.cpp, with every build.)
//
// Run by scripts/tiers/systemd.sh with the environment of SystemdBackendTest.cpp, and:
//   ZSM_TEST_ALIAS_HOST         a Host alias of the fixture's ssh configuration that gives the port,
//                               the user and a key of its own

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "ServiceUtils.h"
#include "TierEnvironment.h"
#include "VectorEntryList.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/SystemdServiceManager.h"

namespace zelkor {
namespace {

using testing::RequiredEnvironment;
using testing::TVectorEntryList;

std::size_t SshInvocationCount() {
  std::ifstream log(RequiredEnvironment("ZSM_TEST_SSH_INVOCATIONS"));
  std::size_t lines = 0;
  for (std::string line; std::getline(log, line);) ++lines;
  return lines;
}

TEST(RemoteMachineSetupTest, AHostAliasWithItsOwnPortAndKeyReachesTheManager) {
  TSystemdServiceManager manager;
  const TScopedServiceManager scope(manager);
  const std::string alias = RequiredEnvironment("ZSM_TEST_ALIAS_HOST");
  const std::size_t before = SshInvocationCount();

  TVectorEntryList list;
  ASSERT_TRUE(ListServices(alias, sc::TypeWin32, sc::StateAll, list));
  const bool listsTheTestUnits = std::any_of(list.Entries.begin(), list.Entries.end(), [](const auto& entry) {
    return entry.Object->Value == "zsm-sleeper.service";
  });
  EXPECT_TRUE(listsTheTestUnits);
  EXPECT_TRUE(IsServiceRunning(alias, "dbus.service"));
  EXPECT_EQ(QueryServiceExePath(alias, "zsm-bulk-005.service"), "/bin/sleep infinity 005");
  EXPECT_EQ(SshInvocationCount() - before, 1u) << "the alias is reached over one connection";
}

}  // namespace
}  // namespace zelkor
