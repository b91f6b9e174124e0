// SPDX-License-Identifier: GPL-3.0-or-later
// Which display server the windows go through.

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "DesktopSession.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

// One session to judge: the three strings are brace-built into TDesktopSession in member order,
// and XWayland is the answer UseXWayland must give for them.
struct TSessionCase {
  const char* Name;
  TDesktopSession Session;
  bool XWayland;
};

class DesktopSessionTest : public ::testing::TestWithParam<TSessionCase> {};

TEST_P(DesktopSessionTest, XWaylandOnlyInAWaylandSessionThatHasItAndOnlyUnlessTheUserChose) {
  EXPECT_EQ(UseXWayland(GetParam().Session), GetParam().XWayland);
}

// Only the case with both first strings set and the third empty expects true; a non-empty third
// string turns even that session to false.
INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopSessionTest,
    ::testing::Values(TSessionCase{"WaylandWithXWayland", {"wayland-0", ":1", ""}, true},
                      TSessionCase{"WaylandWithoutXWayland", {"wayland-0", "", ""}, false},
                      TSessionCase{"X11Only", {"", ":0", ""}, false},
                      TSessionCase{"TheUsersChoiceStands", {"wayland-0", ":1", "wayland"}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
