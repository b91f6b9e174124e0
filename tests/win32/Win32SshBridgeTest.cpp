// SPDX-License-Identifier: GPL-3.0-or-later
// Windows' ssh as the stream to a Linux machine's systemd, with the stand-in ssh.exe
// (tests/fixtures/win32/ZsmStandInSsh.cpp) installed where the system's OpenSSH Client lives. The
// stand-in fails on purpose by itself; for a real handshake and call it relays to the Linux side
// (scripts/lib/ssh-relay.py: the real ssh, the loopback sshd, systemd-stdio-bridge and a private
// systemd manager), whose port the wine-e2e tier passes in ZSM_TEST_SSH_RELAY_PORT.

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dbus/DBusClient.h"
#include "platform/win32/SshBridgeStream.h"
#include "platform/win32/WideText.h"

namespace zelkor::win32 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::wstring SystemSshFolder() {
  wchar_t system[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  return std::wstring(system) + L"\\OpenSSH\\";
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::vector<std::string> Lines(const std::wstring& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The ssh.exe processes running now.
int SshProcessCount() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, L"ssh.exe") == 0) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

bool SshProcessesGoneWithin(milliseconds bound) {
  const auto end = steady_clock::now() + bound;
  while (SshProcessCount() != 0) {
    if (steady_clock::now() > end) return false;
    Sleep(50);
  }
  return true;
}

// Puts the stand-in in place of the system's ssh.exe for every test, with the relay's port when the
// tier gives one, and an empty record of its command lines.
class SshBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::wstring folder = SystemSshFolder();
    CreateDirectoryW(folder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileW((OwnFolder() + L"zsm_ssh_standin.exe").c_str(), (folder + L"ssh.exe").c_str(), FALSE))
        << "cannot install the stand-in ssh.exe: " << GetLastError();
    DeleteFileW((folder + L"invocations.txt").c_str());
    const char* port = std::getenv("ZSM_TEST_SSH_RELAY_PORT");
    HasRelay = port != nullptr && *port != '\0';
    if (HasRelay) std::ofstream(std::filesystem::path(folder + L"relay-port.txt")) << port << "\n";
  }

  std::vector<std::string> Invocations() const { return Lines(SystemSshFolder() + L"invocations.txt"); }

  bool HasRelay = false;
};

TEST_F(SshBridgeTest, WithoutTheOpenSshClientTheReasonNamesTheOptionalFeature) {
  ASSERT_TRUE(DeleteFileW((SystemSshFolder() + L"ssh.exe").c_str()));
  std::string whyNot;
  EXPECT_EQ(OpenSshBridge("ssh://server", steady_clock::now() + milliseconds(2000), whyNot), nullptr);
  EXPECT_NE(whyNot.find("\"OpenSSH Client\""), std::string::npos) << whyNot;
  EXPECT_NE(whyNot.find(Utf8FromWide(SystemSshFolder() + L"ssh.exe")), std::string::npos) << whyNot;
  EXPECT_TRUE(Invocations().empty());
}

// What ssh is started with, as the stand-in itself reads its command line, spelled out here so that
// a changed option shows.
TEST_F(SshBridgeTest, SshGetsExactlyTheBridgeCommandLine) {
  std::string whyNot;
  const std::unique_ptr<TBridgeStream> stream =
      OpenSshBridge("ssh://admin@zsm-hostkey-host:2222", steady_clock::now() + milliseconds(5000), whyNot);
  ASSERT_NE(stream, nullptr) << whyNot;
  std::uint8_t byte = 0;
  std::size_t received = 0;
  EXPECT_EQ(stream->Read({&byte, 1}, received, steady_clock::now() + milliseconds(5000)), TStreamResult::Ended);
  const std::vector<std::string> lines = Invocations();
  ASSERT_EQ(lines.size(), 1u);
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(WideFromUtf8(lines[0]).c_str(), &count);
  ASSERT_NE(split, nullptr);
  std::vector<std::string> arguments;
  for (int index = 0; index < count; ++index) arguments.push_back(Utf8FromWide(split[index]));
  LocalFree(split);
  const std::vector<std::string> expected = {
      Utf8FromWide(SystemSshFolder() + L"ssh.exe"), "-a", "-xT", "-o", "ClearAllForwardings=yes", "-o",
      "PermitLocalCommand=no", "-o", "BatchMode=yes", "-o", "ConnectTimeout=5", "-o", "ControlMaster=no", "-o",
      "ControlPath=none", "--", "ssh://admin@zsm-hostkey-host:2222", "systemd-stdio-bridge"};
  EXPECT_EQ(arguments, expected) << lines[0];
}

struct TFailureCase {
  const char* Destination;
  milliseconds Deadline;
  std::string TroubleText;  // the reason the stream gives: ssh's words
  milliseconds AtLeast;     // silence lasts until the deadline...
  milliseconds AtMost;      // ...and an ssh that ended is not waited for until then
};

// Each way a Linux machine fails reads as a lost connection before the caller's deadline has long
// passed, with what ssh said as the reason; ssh ends with the stream.
TEST_F(SshBridgeTest, EachFailureIsAnUnreachableMachineWithinTheBound) {
  const TFailureCase cases[] = {
      {"ssh://zsm-hostkey-host", milliseconds(10000), "Host key verification failed.", milliseconds(0),
       milliseconds(4000)},
      {"admin@zsm-silent-host", milliseconds(1500), "", milliseconds(1500), milliseconds(3000)},
      {"ssh://zsm-cut-host:22", milliseconds(10000), "", milliseconds(0), milliseconds(4000)},
  };
  for (const TFailureCase& test : cases) {
    SCOPED_TRACE(test.Destination);
    const auto start = steady_clock::now();
    {
      std::string whyNot;
      const std::unique_ptr<TBridgeStream> stream = OpenSshBridge(test.Destination, start + test.Deadline, whyNot);
      ASSERT_NE(stream, nullptr) << whyNot;
      TDBusClient client(*stream);
      EXPECT_FALSE(client.Open({}, start + test.Deadline));
      EXPECT_TRUE(client.Lost());
      const auto failedAfter = steady_clock::now() - start;
      EXPECT_GE(failedAfter, test.AtLeast);
      EXPECT_LT(failedAfter, test.AtMost) << "waited too long";
      EXPECT_EQ(stream->TroubleText(), test.TroubleText) << client.Reason();
    }
    EXPECT_TRUE(SshProcessesGoneWithin(milliseconds(5000))) << "ssh outlived its stream";
  }
}

// A read or write waits no longer than its deadline, however silent ssh is.
TEST_F(SshBridgeTest, ReadsAndWritesKeepTheirDeadlinesOnASilentSsh) {
  std::string whyNot;
  const std::unique_ptr<TBridgeStream> stream =
      OpenSshBridge("zsm@zsm-silent-host", steady_clock::now() + milliseconds(5000), whyNot);
  ASSERT_NE(stream, nullptr) << whyNot;
  std::uint8_t buffer[64];
  std::size_t received = 0;
  for (const milliseconds wait : {milliseconds(0), milliseconds(300), milliseconds(800)}) {
    const auto start = steady_clock::now();
    EXPECT_EQ(stream->Read(buffer, received, start + wait), TStreamResult::TimedOut);
    const auto took = steady_clock::now() - start;
    EXPECT_GE(took, wait);
    EXPECT_LT(took, wait + milliseconds(700));
  }
  // The silent stand-in reads what it is given: a write goes through, and still the read times out.
  const std::vector<std::uint8_t> bytes(100000, 'x');
  EXPECT_EQ(stream->Write(bytes, steady_clock::now() + milliseconds(5000)), TStreamResult::Ok);
}

// The real peer through the stand-in: the handshake, Hello and a call, also when every byte of the
// answers comes on its own.
TEST_F(SshBridgeTest, TheClientTalksToSystemdThroughSsh) {
  if (!HasRelay) GTEST_SKIP() << "no relay to a Linux machine (ZSM_TEST_SSH_RELAY_PORT): the wine-e2e tier gives one";
  for (const char* destination : {"ssh://zsm-fixture-host", "root@zsm-trickle-host"}) {
    SCOPED_TRACE(destination);
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    std::string whyNot;
    const std::unique_ptr<TBridgeStream> stream = OpenSshBridge(destination, deadline, whyNot);
    ASSERT_NE(stream, nullptr) << whyNot;
    TDBusClient client(*stream);
    ASSERT_TRUE(client.Open({}, deadline)) << client.Reason() << " / " << stream->TroubleText();
    EXPECT_FALSE(client.UniqueName().empty());
    const TDBusReply units = client.Call({"org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                          "org.freedesktop.systemd1.Manager", "ListUnitsByNames",
                                          {TDBusValue::StringArray({"zsm-sleeper.service"})}},
                                         "a(ssssssouso)", deadline);
    ASSERT_EQ(units.Outcome, TDBusOutcome::Ok) << client.Reason() << " / " << stream->TroubleText();
    ASSERT_EQ(units.Values.size(), 1u);
    ASSERT_EQ(units.Values[0].Items.size(), 1u);
    const std::vector<TDBusValue>& unit = units.Values[0].Items[0].Items;
    ASSERT_EQ(unit.size(), 10u);
    EXPECT_EQ(unit[0].Text, "zsm-sleeper.service");
    EXPECT_EQ(unit[1].Text, "Zelkor test sleeper");
    EXPECT_EQ(unit[2].Text, "loaded");
    EXPECT_EQ(unit[6].Text, "/org/freedesktop/systemd1/unit/zsm_2dsleeper_2eservice");
  }
}

}  // namespace
}  // namespace zelkor::win32
