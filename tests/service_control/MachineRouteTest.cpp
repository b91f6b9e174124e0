// SPDX-License-Identifier: GPL-3.0-or-later
// Which backend a machine's name goes to. The list of watched services names the machines, and
// someone else may have written it: only a name of a strict form reaches ssh, and only as one host.

#include "platform/MachineRoute.h"

#include <gtest/gtest.h>

#include <string>

namespace zelkor {
namespace {

// One expected route per name: the kind of backend the name goes to and the address that backend
// receives. Address is empty for Local and for Unreachable.
struct TRouteCase {
  std::string Machine;
  TMachineRouteKind Kind;
  std::string Address;
};

// Linux naming. An empty name is the local machine. A bare host, user@host, IPv4 or bracketed IPv6
// goes to ssh. A name with two leading backslashes goes to the Windows manager, but only without
// blanks.
TEST(MachineRouteTest, OnlyNamesOfAStrictFormReachABackend) {
  using enum TMachineRouteKind;
  const TRouteCase cases[] = {
      {"", Local, ""},
      {"server", SshHost, "server"},
      {"root@server.example", SshHost, "root@server.example"},
      {"web-01.example.com", SshHost, "web-01.example.com"},
      {"my_alias", SshHost, "my_alias"},
      {"first.last@host", SshHost, "first.last@host"},
      {"10.0.0.7", SshHost, "10.0.0.7"},
      {"[::1]", SshHost, "::1"},
      {"admin@[2001:db8::7]", SshHost, "admin@2001:db8::7"},
      {"[::ffff:127.0.0.1]", SshHost, "::ffff:127.0.0.1"},
      {"[1:2:3:4:5:6:7:8]", SshHost, "1:2:3:4:5:6:7:8"},
      {"ssh://server", SshHost, "ssh://server"},
      {"ssh://server:2222", SshHost, "ssh://server:2222"},
      {"ssh://admin@[::1]:22", SshHost, "ssh://admin@[::1]:22"},
      {"\\\\winserver", WindowsMachine, "winserver"},
      {"\\\\win server", Unreachable, ""},
      {"::1", Unreachable, ""},
      {"[::1", Unreachable, ""},
      {"[not-an-address]", Unreachable, ""},
      {"[1:2:3:4:5:6:7:8:9]", Unreachable, ""},
      {"[1::2::3]", Unreachable, ""},
      {"[fe80::1%eth0]", Unreachable, ""},
      {"server:22", Unreachable, ""},
      {"ssh://server:0", Unreachable, ""},
      {"ssh://server:65536", Unreachable, ""},
      {"ssh://server:22x", Unreachable, ""},
      {"ssh://-oProxyCommand=x", Unreachable, ""},
      {"-oProxyCommand=touch /tmp/x", Unreachable, ""},
      {"-", Unreachable, ""},
      {"-user@server", Unreachable, ""},
      {".hidden", Unreachable, ""},
      {"@server", Unreachable, ""},
      {"user@", Unreachable, ""},
      {"a@b@server", Unreachable, ""},
      {"two words", Unreachable, ""},
      {"tab\there", Unreachable, ""},
      {"line\nbreak", Unreachable, ""},
      {std::string("nul\0byte", 8), Unreachable, ""},
      {"del\x7F", Unreachable, ""},
      {"host$(reboot)", Unreachable, ""},
      {"host;reboot", Unreachable, ""},
      {"host|cat", Unreachable, ""},
      {"'host'", Unreachable, ""},
      {"h\xc3\xb6st", Unreachable, ""},
      {std::string(254, 'a'), Unreachable, ""},
  };
  // Kind and address are both checked, so an accepted name whose address comes out altered still
  // fails; the trace shows which input failed.
  for (const TRouteCase& test : cases) {
    SCOPED_TRACE(test.Machine);
    // The naming is passed explicitly so these expectations hold on every build; the build's
    // default naming is checked in the last test.
    const TMachineRoute route = RouteToMachine(test.Machine, TMachineNaming::Linux);
    EXPECT_EQ(route.Kind, test.Kind);
    EXPECT_EQ(route.Address, test.Address);
  }
}

// On Windows only the two forms no computer name can have go to ssh, strictly; every other name stays
// with the Windows manager, as it always did there.
TEST(MachineRouteTest, OnWindowsOnlySshFormsLeaveTheWindowsManager) {
  using enum TMachineRouteKind;
  const TRouteCase cases[] = {
      {"", Local, ""},
      {"ssh://server", SshHost, "ssh://server"},
      {"ssh://admin@web-01.example.com:2222", SshHost, "ssh://admin@web-01.example.com:2222"},
      {"ssh://admin@[::1]:22", SshHost, "ssh://admin@[::1]:22"},
      {"root@server.example", SshHost, "root@server.example"},
      {"admin@[2001:db8::7]", SshHost, "admin@2001:db8::7"},
      {"admin@10.0.0.7", SshHost, "admin@10.0.0.7"},
      {"server", WindowsMachine, "server"},
      {"\\\\server", WindowsMachine, "server"},
      {"10.0.0.7", WindowsMachine, "10.0.0.7"},
      {"web-01.example.com", WindowsMachine, "web-01.example.com"},
      {"my_alias", WindowsMachine, "my_alias"},
      {"[::1]", WindowsMachine, "[::1]"},
      {"server:22", WindowsMachine, "server:22"},
      {"ssh://server:0", Unreachable, ""},
      {"ssh://-oProxyCommand=x", Unreachable, ""},
      {"ssh://two words", Unreachable, ""},
      {"ssh://", Unreachable, ""},
      {"-oProxyCommand=x@server", Unreachable, ""},
      {"-user@server", Unreachable, ""},
      {"@server", Unreachable, ""},
      {"user@", Unreachable, ""},
      {"a@b@server", Unreachable, ""},
      {"user@host;reboot", Unreachable, ""},
      {"user@host:22", Unreachable, ""},
      {"user@two words", Unreachable, ""},
      {"\\\\user@server", Unreachable, ""},
  };
  for (const TRouteCase& test : cases) {
    SCOPED_TRACE(test.Machine);
    const TMachineRoute route = RouteToMachine(test.Machine, TMachineNaming::Windows);
    EXPECT_EQ(route.Kind, test.Kind);
    EXPECT_EQ(route.Address, test.Address);
  }
}

TEST(MachineRouteTest, EachBuildReadsNamesByItsOwnSystemsConvention) {
#ifdef _WIN32
  EXPECT_EQ(RouteToMachine("server").Kind, TMachineRouteKind::WindowsMachine);
#else
  EXPECT_EQ(RouteToMachine("server").Kind, TMachineRouteKind::SshHost);
#endif
  EXPECT_EQ(RouteToMachine("ssh://server").Kind, TMachineRouteKind::SshHost);
}

}  // namespace
}  // namespace zelkor
