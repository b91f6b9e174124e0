// SPDX-License-Identifier: GPL-3.0-or-later
// Replies and signals of a remote manager beyond this program's bounds: a reply drops the connection
// and reads as a failure instead of taking memory and time, against a fake manager on a socket
// pair; a signal is refused.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FakeBusPeer.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/ReplyLimits.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitChangeSignal.h"

namespace zelkor {
namespace {

using testing::TFakeBusPeer;
using testing::TFakeManagerReplies;

// One listing case: the sizes the fake manager replies with, the outcome expected, and the number
// of units listed when the outcome is Ok.
struct TListingCase {
  const char* Name;
  TFakeManagerReplies Replies;
  TBusOutcome Outcome;
  std::size_t Units;  // listed, when Ok
};

// Each case gets a fresh peer, so a dropped connection never carries over to the next case. The
// bounds are bracketed: exactly MaximumListedUnits is Ok, and one more fails. MaximumListedUnits
// loaded units plus one unit file also fails, so the bound holds for both lists together.
// NameBytes excludes the 8 bytes of ".service", so NameBytes = MaximumReplyTextBytes gives a name
// 8 bytes over the bound.
TEST(ReplyLimitsTest, AListingBeyondABoundDropsTheConnectionAndFails) {
  const TListingCase cases[] = {
      {"within every bound", {.LoadedUnits = 100, .UnitFiles = 100}, TBusOutcome::Ok, 200},
      {"loaded units at the bound", {.LoadedUnits = MaximumListedUnits}, TBusOutcome::Ok, MaximumListedUnits},
      {"one loaded unit too many", {.LoadedUnits = MaximumListedUnits + 1}, TBusOutcome::ConnectionLost, 0},
      {"one unit file too many", {.UnitFiles = MaximumListedUnits + 1}, TBusOutcome::ConnectionLost, 0},
      {"more units in all than a listing holds",
       {.LoadedUnits = MaximumListedUnits, .UnitFiles = 1}, TBusOutcome::ConnectionLost, 0},
      {"a unit name too long", {.LoadedUnits = 1, .NameBytes = MaximumReplyTextBytes}, TBusOutcome::ConnectionLost, 0},
      {"a description too long",
       {.UnitFiles = 1, .DescriptionBytes = MaximumReplyTextBytes + 1}, TBusOutcome::ConnectionLost, 0},
  };
  for (const TListingCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    TFakeBusPeer peer(testCase.Replies);
    std::vector<TServiceUnit> units;
    EXPECT_EQ(FetchServiceUnits(peer.Connection(), units), testCase.Outcome);
    // On any failure no unit is handed back, so the expected count is 0.
    EXPECT_EQ(units.size(), testCase.Units);
    EXPECT_EQ(peer.Connection().IsUsable(), testCase.Outcome == TBusOutcome::Ok);
  }
}

// 500 unit files more than MaximumListingUnitCalls are all listed, but only
// MaximumListingUnitCalls Properties.Get calls are made. The descriptions filled match the calls
// one for one, and the remaining 500 units keep empty descriptions.
TEST(ReplyLimitsTest, AListingAsksTheDescriptionsOfABoundedNumberOfUnits) {
  TFakeBusPeer peer({.UnitFiles = MaximumListingUnitCalls + 500});
  std::vector<TServiceUnit> units;
  ASSERT_EQ(FetchServiceUnits(peer.Connection(), units), TBusOutcome::Ok);
  EXPECT_EQ(units.size(), MaximumListingUnitCalls + 500);
  EXPECT_EQ(peer.GetCalls(), MaximumListingUnitCalls);
  std::size_t described = 0;
  for (const TServiceUnit& unit : units) described += unit.Description.empty() ? 0 : 1;
  EXPECT_EQ(described, MaximumListingUnitCalls);
}

// One ExecStart case: the fake's argument count, the bytes of each argument, and the outcome
// expected.
struct TCommandCase {
  const char* Name;
  std::size_t Arguments;
  std::size_t ArgumentBytes;
  TBusOutcome Outcome;
};

// The bound counts the arguments joined by single blanks. Two arguments of (M-1)/2 bytes take at
// most M; with M = 11 that is 5+1+5 = 11. M one-byte arguments take 2M-1, beyond M. Empty
// arguments are shown as two quote marks, so n of them take 3n-1. With M = 100, 33 arguments take
// 98 and 34 take 101.
TEST(ReplyLimitsTest, ACommandLineBeyondItsBoundDropsTheConnectionAndFails) {
  const TCommandCase cases[] = {
      {"ordinary", 3, 10, TBusOutcome::Ok},
      {"one argument filling the bound", 1, MaximumCommandLineBytes, TBusOutcome::Ok},
      {"two arguments filling the bound with their blank", 2, (MaximumCommandLineBytes - 1) / 2, TBusOutcome::Ok},
      {"one argument of a megabyte", 1, 1 << 20, TBusOutcome::ConnectionLost},
      {"many short arguments", MaximumCommandLineBytes, 1, TBusOutcome::ConnectionLost},
      // Shown in quotes, 3 bytes each with their blank: the bound counts the command line as shown.
      {"empty arguments filling the bound as shown", (MaximumCommandLineBytes + 1) / 3, 0, TBusOutcome::Ok},
      {"empty arguments beyond the bound as shown", (MaximumCommandLineBytes + 1) / 3 + 1, 0,
       TBusOutcome::ConnectionLost},
  };
  for (const TCommandCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    // A fresh peer for each case, whose reply to ExecStart has the case's count and sizes.
    TFakeBusPeer peer({.ExecArguments = testCase.Arguments, .ExecArgumentBytes = testCase.ArgumentBytes});
    TUnitReading reading;
    EXPECT_EQ(ReadUnit(peer.Connection(), "x.service", "/o", UnitLoadState | UnitActiveState | UnitExecStart, reading),
              testCase.Outcome);
    EXPECT_EQ(peer.Connection().IsUsable(), testCase.Outcome == TBusOutcome::Ok);
    if (testCase.Outcome == TBusOutcome::Ok) {
      ASSERT_TRUE(reading.ExecStart);
      EXPECT_EQ(reading.ExecStart->size(), testCase.Arguments);
      EXPECT_EQ(reading.ActiveState, "active");
    } else {
      // A refused command line leaves ExecStart unset rather than cut short.
      EXPECT_FALSE(reading.ExecStart);
    }
  }
}

// A state read as one snapshot from the manager's listing is bounded like every other reply.
TEST(ReplyLimitsTest, AListedUnitBeyondItsBoundDropsTheConnectionAndFails) {
  // NameBytes sizes the names in the manager's listing, so an over-long listed name fails this
  // read even though the unit asked for is "x.service". A failed read leaves ActiveState unset.
  for (const std::size_t nameBytes : {std::size_t{8}, MaximumReplyTextBytes + 1}) {
    SCOPED_TRACE(nameBytes);
    TFakeBusPeer peer({.NameBytes = nameBytes});
    TUnitReading reading;
    const bool fits = nameBytes <= MaximumReplyTextBytes;
    EXPECT_EQ(ReadUnit(peer.Connection(), "x.service", "/o", UnitLoadState | UnitActiveState, reading),
              fits ? TBusOutcome::Ok : TBusOutcome::ConnectionLost);
    EXPECT_EQ(peer.Connection().IsUsable(), fits);
    EXPECT_EQ(reading.ActiveState, fits ? std::optional<std::string>("active") : std::nullopt);
    EXPECT_EQ(peer.GetCalls(), 0u) << "states come from the listing alone";
  }
}

}  // namespace
}  // namespace zelkor

namespace zelkor {
namespace {

using testing::TFakeBusPeer;

// A unit's PropertiesChanged as a manager (or a hostile peer) might send it, sealed as a received
// message is, for the reader of the pushed changes.
struct TSignalCase {
  // Names the case in the trace of a failing expectation.
  const char* Name;
  std::string Interface;
  std::vector<std::pair<std::string, std::string>> Strings;  // properties with a string value
  std::optional<std::string> JobPath;                         // the Job property's object path
  std::size_t ExtraEntries;                                   // other entries, of type "u"
  bool StateOfTypeU;                                          // ActiveState sent as a number
  // What ParseUnitPropertiesChanged should return for this signal.
  TReplyText Expected;
  // The service state expected from the parsed change, checked only when Expected is Read.
  std::optional<std::uint32_t> State;
};

// Builds the signal body as interface, changed properties and an empty invalidated list.
// Properties are appended in this order: the given strings, a numeric ActiveState, Job as (uo)
// with id 7, then ExtraEntries "Other" entries. Sealing with cookie 1 and no timeout lets the
// message be read as a received one would be.
TSdBusMessagePtr NewUnitSignal(TBusConnection& connection, const TSignalCase& given) {
  sd_bus_message* raw = nullptr;
  EXPECT_GE(sd_bus_message_new_signal(connection.Bus(), &raw, "/org/freedesktop/systemd1/unit/a_2eservice",
                                      "org.freedesktop.DBus.Properties", "PropertiesChanged"), 0);
  TSdBusMessagePtr signal(raw);
  EXPECT_GE(sd_bus_message_append(raw, "s", given.Interface.c_str()), 0);
  EXPECT_GE(sd_bus_message_open_container(raw, 'a', "{sv}"), 0);
  for (const auto& [name, value] : given.Strings) {
    EXPECT_GE(sd_bus_message_append(raw, "{sv}", name.c_str(), "s", value.c_str()), 0);
  }
  if (given.StateOfTypeU) {
    EXPECT_GE(sd_bus_message_append(raw, "{sv}", "ActiveState", "u", 1u), 0);
  }
  if (given.JobPath) {
    EXPECT_GE(sd_bus_message_append(raw, "{sv}", "Job", "(uo)", 7u, given.JobPath->c_str()), 0);
  }
  for (std::size_t entry = 0; entry < given.ExtraEntries; ++entry) {
    EXPECT_GE(sd_bus_message_append(raw, "{sv}", "Other", "u", 1u), 0);
  }
  EXPECT_GE(sd_bus_message_close_container(raw), 0);
  EXPECT_GE(sd_bus_message_append(raw, "as", 0), 0);
  EXPECT_GE(sd_bus_message_seal(raw, 1, 0), 0);
  return signal;
}

// "Running" carries the Job path "/", which stands for no job. Stopped with 50 extra entries still
// reads. Two strings plus MaximumSignalEntries extras exceed the entry bound, which gives TooLong.
// A numeric ActiveState gives Malformed, and another interface gives End.
TEST(UnitChangeSignalTest, ReadsTheStatesWithinTheBoundsAndRefusesTheRest) {
  const std::vector<std::pair<std::string, std::string>> stopped{{"ActiveState", "inactive"}, {"SubState", "dead"}};
  const std::vector<std::pair<std::string, std::string>> running{{"ActiveState", "active"}, {"SubState", "running"}};
  const std::string unitInterface = systemd::UnitInterface;
  const std::string job = "/org/freedesktop/systemd1/job/7";
  const std::vector<TSignalCase> cases{
      {"Running", unitInterface, running, "/", 0, false, TReplyText::Read, sc::StateRunning},
      {"Stopped", unitInterface, stopped, std::nullopt, 50, false, TReplyText::Read, sc::StateStopped},
      {"StoppingAsItsJobBegins", unitInterface, {{"ActiveState", "deactivating"}, {"SubState", "stop-sigterm"}}, job,
       0, false, TReplyText::Read, sc::StateStopPending},
      // A stop or a restart job queued for an active unit: the signal cannot tell which.
      {"ActiveWithAJobQueued", unitInterface, running, job, 0, false, TReplyText::Read, std::nullopt},
      {"NoSubState", unitInterface, {{"ActiveState", "active"}}, std::nullopt, 0, false, TReplyText::Read, std::nullopt},
      {"AnotherInterface", "org.freedesktop.systemd1.Service", stopped, std::nullopt, 0, false, TReplyText::End,
       std::nullopt},
      {"AStateOfAnotherType", unitInterface, {}, std::nullopt, 0, true, TReplyText::Malformed, std::nullopt},
      {"AStateBeyondItsBound", unitInterface, {{"ActiveState", std::string(MaximumReplyTextBytes + 1, 'a')}},
       std::nullopt, 0, false, TReplyText::TooLong, std::nullopt},
      {"EntriesBeyondTheirBound", unitInterface, stopped, std::nullopt, MaximumSignalEntries, false,
       TReplyText::TooLong, std::nullopt},
  };
  // One peer serves every case, since its connection is only used here to build messages and is
  // never sent on.
  TFakeBusPeer peer({});
  for (const TSignalCase& given : cases) {
    SCOPED_TRACE(given.Name);
    const TSdBusMessagePtr signal = NewUnitSignal(peer.Connection(), given);
    TUnitChange change;
    EXPECT_EQ(ParseUnitPropertiesChanged(signal.get(), change), given.Expected);
    if (given.Expected == TReplyText::Read) {
      EXPECT_EQ(ServiceStateOfChange(change), given.State);
    }
  }
}

}  // namespace
}  // namespace zelkor
