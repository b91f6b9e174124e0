// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own D-Bus client against the real systemd-stdio-bridge to the tier's private
// manager, started directly and through the loopback sshd, over the pipes of the process: the
// transport the Windows program uses with its ssh client.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "ProcessBridgeStream.h"
#include "TierEnvironment.h"
#include "dbus/DBusClient.h"
#include "platform/systemd/RemoteMachine.h"

namespace zelkor {
namespace {

using namespace std::chrono_literals;
using testing::RequiredEnvironment;

TDeadline Soon() { return std::chrono::steady_clock::now() + 10s; }

// The bridge's pipes, as the Windows program has its ssh client's.
using TProcessByteStream = testing::TProcessBridgeStream;

TDBusCall ManagerCall(std::string member, std::vector<TDBusValue> arguments) {
  return {"org.freedesktop.systemd1", "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
          std::move(member), std::move(arguments)};
}

TDBusCall PropertyGet(const std::string& path, std::string property) {
  return {"org.freedesktop.systemd1", path, "org.freedesktop.DBus.Properties", "Get",
          {TDBusValue::String("org.freedesktop.systemd1.Unit"), TDBusValue::String(std::move(property))}};
}

enum class TRoute { Direct, OverSsh };

void PrintTo(TRoute route, std::ostream* out) { *out << (route == TRoute::Direct ? "Direct" : "OverSsh"); }

std::vector<std::string> BridgeCommand(TRoute route) {
  if (route == TRoute::OverSsh) return RemoteBridgeCommand(RequiredEnvironment("ZSM_TEST_REMOTE_HOST"));
  return {"systemd-stdio-bridge", "--bus-path=" + RequiredEnvironment("DBUS_SYSTEM_BUS_ADDRESS")};
}

class DBusClientBridgeTest : public ::testing::TestWithParam<TRoute> {
 protected:
  // A write to a bridge that has gone must read as a lost connection, not end the test process.
  void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }
};

TEST_P(DBusClientBridgeTest, ListsReadsAndIsRefusedByTheRealManagerWithCallsInFlight) {
  TProcessByteStream stream(BridgeCommand(GetParam()));
  ASSERT_TRUE(stream.Started());
  TDBusClient client(stream);
  // Directly with EXTERNAL and the user id, as on a local socket; over ssh with ANONYMOUS alone, as
  // the Windows program does, whose user id means nothing on the far side.
  TDBusAuthentication authentication;
  if (GetParam() == TRoute::Direct) authentication.UserId = static_cast<std::uint32_t>(::getuid());
  ASSERT_TRUE(client.Open(authentication, Soon())) << client.Reason();
  EXPECT_EQ(client.UniqueName().rfind(':', 0), 0u) << client.UniqueName();

  const auto byNames = client.Send(
      ManagerCall("ListUnitsByNames", {TDBusValue::StringArray({"zsm-sleeper.service", "zsm-absent.service"})}), Soon());
  const auto missing = client.Send(ManagerCall("GetUnit", {TDBusValue::String("zsm-absent.service")}), Soon());
  ASSERT_TRUE(byNames && missing);
  // Awaited in the other order than sent: the first reply is held until it is asked for.
  const TDBusReply refused = client.Await(*missing, "o", Soon());
  EXPECT_EQ(refused.Outcome, TDBusOutcome::Refused) << client.Reason();
  EXPECT_EQ(refused.ErrorName, "org.freedesktop.systemd1.NoSuchUnit");
  EXPECT_NE(refused.ErrorMessage.find("zsm-absent.service"), std::string::npos);
  const TDBusReply units = client.Await(*byNames, "a(ssssssouso)", Soon());
  ASSERT_EQ(units.Outcome, TDBusOutcome::Ok) << client.Reason();
  ASSERT_EQ(units.Values[0].Items.size(), 2u);
  const TDBusValue& sleeper = units.Values[0].Items[0];
  EXPECT_EQ(sleeper.Items[0].Text, "zsm-sleeper.service");
  EXPECT_EQ(sleeper.Items[1].Text, "Zelkor test sleeper");
  EXPECT_EQ(units.Values[0].Items[1].Items[2].Text, "not-found");
  const std::string path = sleeper.Items[6].Text;

  // Many reads in flight at once, awaited last first.
  std::vector<std::uint32_t> serials;
  for (int index = 0; index < 50; ++index) {
    const auto serial = client.Send(PropertyGet(path, index % 2 == 0 ? "Id" : "Description"), Soon());
    ASSERT_TRUE(serial);
    serials.push_back(*serial);
  }
  for (int index = 49; index >= 0; --index) {
    const TDBusReply reply = client.Await(serials[static_cast<std::size_t>(index)], "v", Soon());
    ASSERT_EQ(reply.Outcome, TDBusOutcome::Ok) << client.Reason();
    EXPECT_EQ(reply.Values[0].Items[0],
              TDBusValue::String(index % 2 == 0 ? "zsm-sleeper.service" : "Zelkor test sleeper"));
  }

  const TDBusReply all = client.Call(ManagerCall("ListUnits", {}), "a(ssssssouso)", Soon());
  ASSERT_EQ(all.Outcome, TDBusOutcome::Ok) << client.Reason();
  EXPECT_GT(all.Values[0].Items.size(), 1u);
  EXPECT_FALSE(client.Lost());
}

INSTANTIATE_TEST_SUITE_P(Routes, DBusClientBridgeTest, ::testing::Values(TRoute::Direct, TRoute::OverSsh),
                         [](const auto& info) { return info.param == TRoute::Direct ? "Direct" : "OverSsh"; });

TEST(DBusClientBridgeFailureTest, ABridgeWithoutABusIsALostConnectionWithinTheDeadline) {
  ::signal(SIGPIPE, SIG_IGN);
  RequiredEnvironment("DBUS_SYSTEM_BUS_ADDRESS");  // run only where the tier's bridge is
  TProcessByteStream stream({"systemd-stdio-bridge", "--bus-path=unix:path=/nonexistent/zsm-no-bus"});
  ASSERT_TRUE(stream.Started());
  TDBusClient client(stream);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Open({}, start + 10s));
  EXPECT_TRUE(client.Lost());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 9s) << client.Reason();
}

}  // namespace
}  // namespace zelkor
