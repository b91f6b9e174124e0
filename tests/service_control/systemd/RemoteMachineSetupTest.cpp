// SPDX-License-Identifier: GPL-3.0-or-later
// What README.md's "Remote machines" section tells a user, held against what the backend does: the
// ssh command line it shows to try by hand is the one the program runs, and a Host alias of the
// user's ssh configuration, with its own port and key, reaches the far side's manager.
//
// Run by scripts/tiers/systemd.sh with the environment of SystemdBackendTest.cpp, and:
//   ZSM_TEST_ALIAS_HOST         a Host alias of the fixture's ssh configuration that gives the port,
//                               the user and a key of its own

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ServiceUtils.h"
#include "TierEnvironment.h"
#include "VectorEntryList.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/RemoteMachine.h"
#include "platform/systemd/SystemdServiceManager.h"

namespace zelkor {
namespace {

using testing::RequiredEnvironment;
using testing::TVectorEntryList;

// What the README writes in place of the name typed into "Remote Machine".
constexpr const char* ReadmeHostPlaceholder = "HOST";

// One argument as a user types it into a POSIX shell: bare when it holds only characters the
// shell takes literally, in single quotes otherwise.
std::string ShellWord(const std::string& argument) {
  const bool plain = !argument.empty() && std::all_of(argument.begin(), argument.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("@%+=:,./_-").find(c) != std::string_view::npos;
  });
  if (plain) return argument;
  std::string quoted = "'";
  for (const char c : argument) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command line the program runs for a machine, as typed into a shell: ssh by its name, since the
// user's shell finds it on PATH just as the program does.
std::string ProgramCommandLine(const std::string& machine) {
  std::vector<std::string> command = RemoteBridgeCommand(machine);
  std::string line;
  if (command.empty()) return line;
  const std::string::size_type slash = command.front().rfind('/');
  if (slash != std::string::npos) command.front().erase(0, slash + 1);
  for (const std::string& argument : command) line += (line.empty() ? "" : " ") + ShellWord(argument);
  return line;
}

// The ssh command lines in the code blocks of the README's "Remote machines" section.
std::vector<std::string> ReadmeSshLines() {
  std::ifstream readme(ZSM_README_PATH);
  EXPECT_TRUE(readme) << "cannot read " << ZSM_README_PATH;
  std::vector<std::string> lines;
  bool inSection = false;
  bool inCode = false;
  for (std::string line; std::getline(readme, line);) {
    if (line.starts_with("```")) inCode = !inCode;
    if (!inCode && line.starts_with("## ")) inSection = line == "## Remote machines";
    if (inSection && inCode && line.starts_with("ssh ")) lines.push_back(line);
  }
  return lines;
}

TEST(RemoteMachineSetupTest, TheReadmeShowsTheSshCommandLineTheProgramRuns) {
  const std::vector<std::string> documented = ReadmeSshLines();
  ASSERT_EQ(documented.size(), 1u) << "README.md's \"Remote machines\" section shows one ssh command line";
  EXPECT_EQ(documented.front(), ProgramCommandLine(ReadmeHostPlaceholder))
      << "README.md shows another ssh command line than the program runs";
}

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
