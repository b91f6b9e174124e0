// SPDX-License-Identifier: GPL-3.0-or-later
// Replies of a remote manager beyond this program's bounds: they drop the connection and read as a
// failure instead of taking memory and time, against a fake manager on a socket pair.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeBusPeer.h"
#include "platform/systemd/ReplyLimits.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/UnitCalls.h"

namespace zelkor {
namespace {

using testing::TFakeBusPeer;
using testing::TFakeManagerReplies;

struct TListingCase {
  const char* Name;
  TFakeManagerReplies Replies;
  TBusOutcome Outcome;
  std::size_t Units;  // listed, when Ok
};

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
    EXPECT_EQ(units.size(), testCase.Units);
    EXPECT_EQ(peer.Connection().IsUsable(), testCase.Outcome == TBusOutcome::Ok);
  }
}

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

struct TCommandCase {
  const char* Name;
  std::size_t Arguments;
  std::size_t ArgumentBytes;
  TBusOutcome Outcome;
};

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
      EXPECT_FALSE(reading.ExecStart);
    }
  }
}

// A state read as one snapshot from the manager's listing is bounded like every other reply.
TEST(ReplyLimitsTest, AListedUnitBeyondItsBoundDropsTheConnectionAndFails) {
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
