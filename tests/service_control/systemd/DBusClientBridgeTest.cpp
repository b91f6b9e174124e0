// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own D-Bus client against the real systemd-stdio-bridge to the tier's private
// manager, started directly and through the loopback sshd, over the pipes of the process: the
// transport the Windows program uses with its ssh client.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TierEnvironment.h"
#include "dbus/DBusClient.h"
#include "platform/systemd/RemoteMachine.h"

extern char** environ;

namespace zelkor {
namespace {

using namespace std::chrono_literals;
using testing::RequiredEnvironment;

TDeadline Soon() { return std::chrono::steady_clock::now() + 10s; }

int MillisecondsLeft(TDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int descriptor = -1) : FDescriptor(descriptor) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() { Close(); }
  void Close() {
    if (FDescriptor >= 0) ::close(FDescriptor);
    FDescriptor = -1;
  }
  int Get() const { return FDescriptor; }

 private:
  int FDescriptor;
};

// A program started on two pipes, as the byte stream of the client; ended (by its own id) and
// reaped when the stream goes.
class TProcessByteStream : public TByteStream {
 public:
  explicit TProcessByteStream(const std::vector<std::string>& command) {
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    TFileDescriptor childInput(input[0]);
    TFileDescriptor childOutput(output[1]);
    FWrite = std::make_unique<TFileDescriptor>(input[1]);
    FRead = std::make_unique<TFileDescriptor>(output[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> arguments;
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    if (::posix_spawnp(&FProcess, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) FProcess = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~TProcessByteStream() override {
    FWrite.reset();
    FRead.reset();
    if (FProcess <= 0) return;
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (::waitpid(FProcess, nullptr, WNOHANG) == FProcess) return;
      std::this_thread::sleep_for(20ms);
    }
    ::kill(FProcess, SIGKILL);
    ::waitpid(FProcess, nullptr, 0);
  }

  bool Started() const { return FProcess > 0; }

  TStreamResult Read(std::span<std::uint8_t> buffer, std::size_t& received, TDeadline deadline) override {
    pollfd ready{FRead->Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, MillisecondsLeft(deadline));
    if (polled == 0) return TStreamResult::TimedOut;
    if (polled < 0) return TStreamResult::Failed;
    const ssize_t count = ::read(FRead->Get(), buffer.data(), buffer.size());
    if (count == 0) return TStreamResult::Ended;
    if (count < 0) return TStreamResult::Failed;
    received = static_cast<std::size_t>(count);
    return TStreamResult::Ok;
  }

  TStreamResult Write(std::span<const std::uint8_t> bytes, TDeadline deadline) override {
    while (!bytes.empty()) {
      pollfd ready{FWrite->Get(), POLLOUT, 0};
      const int polled = ::poll(&ready, 1, MillisecondsLeft(deadline));
      if (polled == 0) return TStreamResult::TimedOut;
      if (polled < 0) return TStreamResult::Failed;
      const ssize_t count = ::write(FWrite->Get(), bytes.data(), bytes.size());
      if (count < 0) return errno == EPIPE ? TStreamResult::Ended : TStreamResult::Failed;
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return TStreamResult::Ok;
  }

 private:
  std::unique_ptr<TFileDescriptor> FWrite;
  std::unique_ptr<TFileDescriptor> FRead;
  pid_t FProcess = -1;
};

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
