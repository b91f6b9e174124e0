// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the backend of Windows machines that need no server: what is taken from a reply,
// how a failed connection is read, the handles, and the routing of machines to backends.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <core/ntstatus.h>
}

#include "CaseNames.h"
#include "FakeServiceManager.h"
#include "platform/RoutedServiceManager.h"
#include "platform/svcctl/SvcctlConnection.h"
#include "platform/svcctl/SvcctlHandleTable.h"
#include "platform/svcctl/SvcctlWire.h"
#include "platform/svcctl/SmbProbe.h"

namespace zelkor::testing {
namespace {

using svcctl::ReadEnumBuffer;

// An EnumServicesStatusW buffer as a server writes it: the fixed records, then the names.
class TEnumBuffer {
 public:
  struct TRecord {
    std::uint32_t NameOffset;
    std::uint32_t DisplayOffset;
  };
  std::vector<std::uint8_t> Bytes;

  // Writes little-endian, growing the buffer with zero bytes when the field lies past its end.
  void PutU32(std::size_t at, std::uint32_t value) {
    if (Bytes.size() < at + 4) Bytes.resize(at + 4);
    for (int shift = 0; shift < 4; ++shift) Bytes[at + shift] = static_cast<std::uint8_t>(value >> (8 * shift));
  }
  // Records sit 36 bytes apart: the name offset at 0, the display offset at 4 and the running
  // state at 12. Calling this once with placeholders reserves their room, so text is put after
  // them; a second call then fills in the real offsets.
  void PutRecords(const std::vector<TRecord>& records) {
    for (std::size_t index = 0; index < records.size(); ++index) {
      PutU32(36 * index, records[index].NameOffset);
      PutU32(36 * index + 4, records[index].DisplayOffset);
      PutU32(36 * index + 12, sc::StateRunning);
    }
    // The last field written ends 16 bytes into its record, so this pads the final record to its
    // full 36 bytes.
    if (Bytes.size() < 36 * records.size()) Bytes.resize(36 * records.size());
  }
  // Appends zero-terminated UTF-16LE text; gives its offset.
  std::uint32_t PutText(const std::u16string& text, bool terminated = true) {
    const auto offset = static_cast<std::uint32_t>(Bytes.size());
    for (const char16_t unit : text) {
      Bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      Bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    if (terminated) Bytes.insert(Bytes.end(), {0, 0});
    return offset;
  }
};

TEST(SvcctlWire, ReadsTheEntriesOfAWellFormedBuffer) {
  TEnumBuffer buffer;
  buffer.PutRecords({{0, 0}, {0, 0}});
  // Two records take 72 bytes, so "Spooler" starts at 72; its 7 units and terminator take 16
  // bytes, which puts "Print Spooler" at 88.
  const std::uint32_t spooler = buffer.PutText(u"Spooler");
  const std::uint32_t spoolerDisplay = buffer.PutText(u"Print Spooler");
  const std::uint32_t other = buffer.PutText(u"Caf\u00e9");
  // The character beyond the 16-bit range goes in as a surrogate pair and must come back as one
  // four-byte UTF-8 sequence, while é becomes two bytes.
  const std::uint32_t otherDisplay = buffer.PutText(u"\U0001F600 \u00e9t\u00e9");
  buffer.PutRecords({{spooler, spoolerDisplay}, {other, otherDisplay}});
  // The server's buffer is as large as offered: room beyond the names is left over.
  buffer.Bytes.resize(buffer.Bytes.size() + 64);
  const auto entries = ReadEnumBuffer(buffer.Bytes.data(), buffer.Bytes.size(), 2);
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries, (std::vector<TEnumEntry>{{"Spooler", "Print Spooler"},
                                               {"Caf\xc3\xa9", "\xf0\x9f\x98\x80 \xc3\xa9t\xc3\xa9"}}));
  // A count of zero gives an empty list, not a refusal, even over a buffer that holds records.
  EXPECT_EQ(ReadEnumBuffer(buffer.Bytes.data(), buffer.Bytes.size(), 0), std::vector<TEnumEntry>{});
}

// Replies that point, count or run past what they hold: each is refused whole, never read past.
struct TMalformedCase {
  const char* Name;
  void (*Make)(TEnumBuffer& buffer, std::uint32_t& count);
};
using zelkor::testing::PrintTo;

class SvcctlMalformedReply : public ::testing::TestWithParam<TMalformedCase> {};

TEST_P(SvcctlMalformedReply, IsRefusedWhole) {
  TEnumBuffer buffer;
  std::uint32_t count = 1;
  GetParam().Make(buffer, count);
  // Refusal is nullopt: no entries at all are given, even those read before the bad one.
  EXPECT_EQ(ReadEnumBuffer(buffer.Bytes.data(), buffer.Bytes.size(), count), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SvcctlMalformedReply,
    ::testing::Values(
        TMalformedCase{"MoreRecordsThanTheBufferHolds",
                       [](TEnumBuffer& b, std::uint32_t& count) {
                         b.PutRecords({{0, 0}});
                         const std::uint32_t name = b.PutText(u"A");
                         b.PutRecords({{name, name}});
                         // 0x40000 records need 9437184 bytes, far more than the few dozen the
                         // buffer has.
                         count = 0x40000;
                       }},
        TMalformedCase{"NameOffsetPastTheEnd",
                       [](TEnumBuffer& b, std::uint32_t&) {
                         b.PutRecords({{0, 0}});
                         const std::uint32_t name = b.PutText(u"A");
                         // Offsets near the top of the 32-bit range lie past the end, and adding a
                         // text length to one wraps in 32 bits.
                         b.PutRecords({{0xFFFFFFF0u, name}});
                       }},
        TMalformedCase{"DisplayNameWithoutItsEnd",
                       [](TEnumBuffer& b, std::uint32_t&) {
                         b.PutRecords({{0, 0}});
                         const std::uint32_t name = b.PutText(u"A");
                         // The text runs to the end of the buffer with no zero unit, so a search
                         // for its end would step past what the buffer holds.
                         const std::uint32_t display = b.PutText(u"Never ends", false);
                         b.PutRecords({{name, display}});
                       }},
        TMalformedCase{"NameLongerThanWindowsAllows",
                       [](TEnumBuffer& b, std::uint32_t&) {
                         b.PutRecords({{0, 0}});
                         // One unit over the limit is enough to be refused.
                         const std::uint32_t name = b.PutText(std::u16string(svcctl::MaxNameUnits + 1, u'x'));
                         b.PutRecords({{name, name}});
                       }},
        TMalformedCase{"EmptyKeyName",
                       [](TEnumBuffer& b, std::uint32_t&) {
                         b.PutRecords({{0, 0}});
                         // A lone terminator gives a key name of length zero, which is refused
                         // even though the display name is fine.
                         const std::uint32_t name = b.PutText(u"");
                         const std::uint32_t display = b.PutText(u"Nameless");
                         b.PutRecords({{name, display}});
                       }},
        TMalformedCase{"OddOffset",
                       [](TEnumBuffer& b, std::uint32_t&) {
                         b.PutRecords({{0, 0}});
                         const std::uint32_t name = b.PutText(u"AB");
                         // One byte into the text is not on a two-byte unit boundary.
                         b.PutRecords({{name + 1, name}});
                       }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SvcctlWire, ALoneSurrogateBecomesTheReplacementCharacter) {
  // 0xD800 is followed by a plain unit rather than its low half, so only it becomes U+FFFD, and
  // the letters on either side are kept.
  EXPECT_EQ(svcctl::Utf8OfUtf16(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(svcctl::Utf8OfUtf16(std::u16string{char16_t(0xDC00)}), "\xef\xbf\xbd");
}

TEST(SmbProbe, AsksANegotiationInOneWholeFrameAndKnowsAnAnswerBySignature) {
  const std::vector<std::uint8_t> request = svcctl::SmbNegotiateRequest();
  // The request is one fixed size: a 4-byte frame header, then 64, 36 and 4 bytes.
  ASSERT_EQ(request.size(), 4u + 64u + 36u + 4u);
  // Bytes 1 to 3 hold a big-endian length that counts everything after the 4-byte header, so the
  // request goes out as a single frame.
  EXPECT_EQ((request[1] << 16) | (request[2] << 8) | request[3], static_cast<int>(request.size() - 4));
  // The request's own first 8 bytes carry the SMB2 signature after the frame header, so they count
  // as an answer.
  EXPECT_TRUE(svcctl::IsSmbAnswer(request.data(), 8)) << "an SMB2 frame";
  // An SMB1 signature after the frame header also counts; the length byte here plays no part.
  const std::uint8_t smb1[] = {0, 0, 0, 0x55, 0xFF, 'S', 'M', 'B'};
  EXPECT_TRUE(svcctl::IsSmbAnswer(smb1, sizeof smb1));
  const std::uint8_t http[] = {'H', 'T', 'T', 'P', '/', '1', '.', '1'};
  EXPECT_FALSE(svcctl::IsSmbAnswer(http, sizeof http));
  // Seven bytes cannot hold the header and the whole four-byte signature, so they are not an
  // answer.
  EXPECT_FALSE(svcctl::IsSmbAnswer(request.data(), 7));
}

// How a failed connection is told to the keeper of sign-ins: only a refusal of the logon counts.
struct TFailureCase {
  const char* Name;
  NTSTATUS Status;
  svcctl::TConnectOutcome Outcome;
};

class SvcctlConnectFailure : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(SvcctlConnectFailure, IsReadAsRefusedOnlyWhenTheServerRefusedTheLogon) {
  // Logon, password and account failures and access denied count as Refused; network failures and
  // a missing pipe count as Unreached.
  EXPECT_EQ(svcctl::ClassifyConnectFailure(NT_STATUS_V(GetParam().Status)), GetParam().Outcome);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SvcctlConnectFailure,
    ::testing::Values(
        TFailureCase{"LogonFailure", NT_STATUS_LOGON_FAILURE, svcctl::TConnectOutcome::Refused},
        TFailureCase{"WrongPassword", NT_STATUS_WRONG_PASSWORD, svcctl::TConnectOutcome::Refused},
        TFailureCase{"AccountDisabled", NT_STATUS_ACCOUNT_DISABLED, svcctl::TConnectOutcome::Refused},
        TFailureCase{"PasswordExpired", NT_STATUS_PASSWORD_EXPIRED, svcctl::TConnectOutcome::Refused},
        TFailureCase{"AccessDenied", NT_STATUS_ACCESS_DENIED, svcctl::TConnectOutcome::Refused},
        TFailureCase{"ConnectionRefused", NT_STATUS_CONNECTION_REFUSED, svcctl::TConnectOutcome::Unreached},
        TFailureCase{"Timeout", NT_STATUS_IO_TIMEOUT, svcctl::TConnectOutcome::Unreached},
        TFailureCase{"ConnectionReset", NT_STATUS_CONNECTION_RESET, svcctl::TConnectOutcome::Unreached},
        TFailureCase{"HostUnreachable", NT_STATUS_HOST_UNREACHABLE, svcctl::TConnectOutcome::Unreached},
        TFailureCase{"NoSuchPipe", NT_STATUS_OBJECT_NAME_NOT_FOUND, svcctl::TConnectOutcome::Unreached}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SvcctlHandleTable, NeverGivesANumberTwiceNorFindsAClosedHandle) {
  svcctl::THandleTable<std::string> table;
  const ScHandle first = table.Add("first");
  const ScHandle second = table.Add("second");
  EXPECT_NE(first, NoScHandle);
  EXPECT_NE(first, second);
  // Remove gives back something non-empty only for a handle that is still open.
  ASSERT_FALSE(table.Remove(first).empty());
  EXPECT_TRUE(table.Remove(first).empty()) << "closed twice";
  EXPECT_EQ(table.Find(first), nullptr);
  EXPECT_EQ(table.Find(NoScHandle), nullptr);
  // A number once given is not given again, even after the handle it named is closed.
  const ScHandle third = table.Add("third");
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
  ASSERT_NE(table.Find(second), nullptr);
  EXPECT_EQ(*table.Find(second), "second");
}

// The routing manager over two fakes whose handles are the same numbers: every call must reach the
// backend whose handle it holds.
class RoutedServiceManagerTest : public ::testing::Test {
 protected:
  // The fakes are kept as raw pointers before ownership moves into the routing manager, so they
  // stay valid only as long as Routed does.
  RoutedServiceManagerTest() {
    auto windows = std::make_unique<TFakeServiceManager>();
    auto others = std::make_unique<TFakeServiceManager>();
    Windows = windows.get();
    Others = others.get();
    Windows->AddService("\\\\server", "Spooler", sc::StateRunning, "Print Spooler", "C:\\spoolsv.exe");
    // An empty machine name stands for the local machine, which OpenManager reaches through
    // nullopt.
    Others->AddService("", "cron.service", sc::StateStopped, "cron", "/usr/sbin/cron");
    Others->AddService("host", "ssh.service", sc::StateRunning, "ssh", "/usr/sbin/sshd");
    Routed = std::make_unique<TRoutedServiceManager>(TMachineRouteKind::WindowsMachine, std::move(windows),
                                                     std::move(others), TMachineNaming::Linux);
  }
  TFakeServiceManager* Windows;
  TFakeServiceManager* Others;
  std::unique_ptr<TRoutedServiceManager> Routed;
};

TEST_F(RoutedServiceManagerTest, EachMachinesHandlesReachItsOwnBackendOnly) {
  const ScHandle windows = Routed->OpenManager(std::string("\\\\server"), sc::ManagerConnect);
  const ScHandle local = Routed->OpenManager(std::nullopt, sc::ManagerConnect);
  ASSERT_NE(windows, NoScHandle);
  ASSERT_NE(local, NoScHandle);
  // Both fakes number their handles alike, so differing handles show that the router gives numbers
  // of its own.
  EXPECT_NE(windows, local);
  // Spooler lives only in the Windows fake, so a handle of the local manager cannot reach it.
  EXPECT_EQ(Routed->OpenServiceHandle(local, "Spooler", sc::ServiceQueryStatus), NoScHandle);
  const ScHandle spooler = Routed->OpenServiceHandle(windows, "Spooler", sc::ServiceQueryStatus);
  const ScHandle cron = Routed->OpenServiceHandle(local, "cron.service", sc::ServiceQueryStatus);
  EXPECT_EQ(Routed->QueryCurrentState(spooler), sc::StateRunning);
  EXPECT_EQ(Routed->QueryCurrentState(cron), sc::StateStopped);
  // Service handles are closed before their managers, and each close must reach only the fake that
  // gave the handle.
  for (const ScHandle handle : {cron, spooler, local, windows}) Routed->Close(handle);
  EXPECT_EQ(Windows->OpenHandleCount(), 0u);
  EXPECT_EQ(Others->OpenHandleCount(), 0u);
  EXPECT_EQ(Windows->StrayCloses + Others->StrayCloses, 0u);
  // A second close of a handle the router no longer holds is not passed on, so no stray close is
  // counted.
  Routed->Close(windows);
  EXPECT_EQ(Windows->StrayCloses, 0u) << "a closed handle reaches no backend";
}

TEST_F(RoutedServiceManagerTest, ReadingsOfEachMachineGoToItsBackend) {
  // The first list asks for states and the second for paths, so each answer has one entry for each
  // name asked.
  const TReadingAnswer host = Routed->BeginReadings(std::string("host"), {{"ssh.service"}, {}})->Finish();
  const TReadingAnswer server = Routed->BeginReadings(std::string("\\\\server"), {{"Spooler"}, {"Spooler"}})->Finish();
  EXPECT_EQ(host.States, (std::vector<std::optional<std::uint32_t>>{sc::StateRunning}));
  EXPECT_EQ(server.Paths, std::vector<std::string>{"C:\\spoolsv.exe"});
  ASSERT_EQ(Windows->ReadingRequests.size(), 1u);
  ASSERT_EQ(Others->ReadingRequests.size(), 1u);
  // A name that is not a Windows machine's, though it starts like one, never reaches that backend.
  Routed->OpenManager(std::string("\\\\bad name"), sc::ManagerConnect);
  // The count stays at the one call made by the reading of \\server before it.
  EXPECT_EQ(Windows->CountCalls("OpenManager"), 1u);
}

}  // namespace
}  // namespace zelkor::testing
