// SPDX-License-Identifier: GPL-3.0-or-later
// When the tray icon is made, in which kind of notification area, and whether the program can be
// reached through it, over a series of looks at the desktop.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseNames.h"
#include "TrayPlacement.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

// One look, as letters: X an XEmbed tray, W a StatusNotifierWatcher without a host, S a watcher with
// its host, "-" nothing.
TNotificationAreas Areas(const std::string& look) {
  // Each flag is set by the presence of its letter anywhere in the look. Any other text, "-" or
  // "", leaves every flag false.
  TNotificationAreas areas;
  areas.XEmbedTray = look.find('X') != std::string::npos;
  areas.StatusNotifierHost = look.find('S') != std::string::npos;
  // A host implies its watcher, so "S" alone sets both flags.
  areas.StatusNotifierWatcher = areas.StatusNotifierHost || look.find('W') != std::string::npos;
  return areas;
}

// Gives names to compare with EXPECT_STREQ, so a mismatch prints the kinds instead of numbers.
// None and any unlisted value both give "None".
const char* KindName(TTrayKind kind) {
  switch (kind) {
    case TTrayKind::XEmbed:
      return "XEmbed";
    case TTrayKind::StatusNotifier:
      return "StatusNotifier";
    case TTrayKind::None:
      break;
  }
  return "None";
}

struct TPlacementCase {
  const char* Name;
  // Only the first look goes to FirstLook, and every later one goes to Look.
  std::vector<std::string> Looks;  // the first one while the window is made
  int MadeAtLook;                  // -1: never
  TTrayKind Kind;
  // Holds one character per look, so its length has to equal Looks.size().
  std::string Available;  // after each look: 1 reachable through the icon, 0 not
};

class TrayPlacementTest : public ::testing::TestWithParam<TPlacementCase> {};

TEST_P(TrayPlacementTest, TheIconIsMadeOnceItsAreaIsThereAndStaysWithThatKind) {
  const TPlacementCase& c = GetParam();
  // Asserted rather than expected, because the loop indexes Available by look.
  ASSERT_EQ(c.Looks.size(), c.Available.size());
  TTrayPlacement placement;
  int madeAt = -1;
  // Starts false, so at look 1 AvailabilityChanged is checked against what look 0 left behind.
  bool wasAvailable = false;
  for (std::size_t look = 0; look < c.Looks.size(); ++look) {
    SCOPED_TRACE("look " + std::to_string(look) + ": " + c.Looks[look]);
    bool make = false;
    if (look == 0) {
      // FirstLook answers only whether to make the icon. It reports no availability change, so
      // that check starts at look 1.
      make = placement.FirstLook(Areas(c.Looks[look]));
    } else {
      const TTrayPlacementStep step = placement.Look(Areas(c.Looks[look]));
      make = step.MakeIcon;
      EXPECT_EQ(step.AvailabilityChanged, placement.Available() != wasAvailable);
    }
    if (make) {
      // The icon may be made at most once over all the looks, whatever the areas do afterwards.
      EXPECT_EQ(madeAt, -1) << "made twice";
      madeAt = static_cast<int>(look);
    }
    EXPECT_EQ(placement.Available(), c.Available[look] == '1');
    wasAvailable = placement.Available();
  }
  EXPECT_EQ(madeAt, c.MadeAtLook);
  // Kind is checked only after the last look, so it has to stay what it was when the icon was
  // made, even when that area goes away.
  EXPECT_STREQ(KindName(placement.Kind()), KindName(c.Kind));
}

// A watcher without a host at start gets one look to gain its host. An XEmbed tray that appears
// later has to be present on two looks in a row. Losing the icon's own area makes it unavailable
// until that area returns.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayPlacementTest,
    ::testing::Values(
        TPlacementCase{"AnXEmbedTrayAtStartTakesTheIconAtOnce", {"X", "X"}, 0, TTrayKind::XEmbed, "11"},
        TPlacementCase{"AStatusNotifierHostAtStartTakesTheIconAtOnce", {"S"}, 0, TTrayKind::StatusNotifier, "1"},
        TPlacementCase{"WithBothTheStatusNotifierHostIsPreferred", {"XS"}, 0, TTrayKind::StatusNotifier, "1"},
        TPlacementCase{"AWatcherStillWithoutItsHostAtStartIsWaitedForOneLook", {"XW", "XS"}, 1,
                       TTrayKind::StatusNotifier, "01"},
        TPlacementCase{"AWatcherThatGetsNoHostGivesWayToTheXEmbedTray", {"XW", "XW"}, 1, TTrayKind::XEmbed, "01"},
        TPlacementCase{"AStatusNotifierHostThatAppearsLaterTakesTheIcon", {"-", "-", "W", "S"}, 3,
                       TTrayKind::StatusNotifier, "0001"},
        TPlacementCase{"APanelTakingTheXSelectionBeforeItsHostRegistersGetsAStatusNotifierItem", {"-", "X", "XS"}, 2,
                       TTrayKind::StatusNotifier, "001"},
        TPlacementCase{"AnXEmbedTrayThatAppearsLaterTakesTheIconOnceItStoodOneLook", {"-", "X", "X", "X"}, 2,
                       TTrayKind::XEmbed, "0011"},
        TPlacementCase{"AnXEmbedTrayThatComesAndGoesBetweenLooksIsNotTaken", {"-", "X", "-", "X"}, -1,
                       TTrayKind::None, "0000"},
        TPlacementCase{"AnIconInAnXEmbedTrayStaysThereWhenOnlyAStatusNotifierHostIsLeft", {"X", "S", "XS"}, 0,
                       TTrayKind::XEmbed, "101"},
        TPlacementCase{"AnIconOfAStatusNotifierHostStaysThereWhenOnlyAnXEmbedTrayIsLeft", {"S", "X", "", "S"}, 0,
                       TTrayKind::StatusNotifier, "1001"},
        TPlacementCase{"NoAreaNoIcon", {"-", "W", "-"}, -1, TTrayKind::None, "000"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
