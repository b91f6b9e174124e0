// SPDX-License-Identifier: GPL-3.0-or-later
// Which activations of the tray icon open the tray menu, for each kind of notification area: a
// StatusNotifier host's "ContextMenu" (a right click, or the menu key) opens it; a left click or a
// double click keeps doing nothing anywhere, "Activate" included, which a host sends for both; on an
// XEmbed tray the toolkit opens the menu itself on a right click.

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "TrayActivation.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

struct TActivationCase {
  const char* Name;
  TTrayKind Kind;
  TTrayActivation Activation;
  bool OpensMenu;
};

class TrayActivationTest : public ::testing::TestWithParam<TActivationCase> {};

TEST_P(TrayActivationTest, OpensTheMenuOnlyWhenAskedForItAndNobodyElseOpensIt) {
  const TActivationCase& c = GetParam();
  EXPECT_EQ(TrayActivationOpensMenu(c.Kind, c.Activation), c.OpensMenu);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrayActivationTest,
    ::testing::Values(
        TActivationCase{"StatusNotifierActivateFromClickOrEnter", TTrayKind::StatusNotifier,
                        TTrayActivation::Primary, false},
        TActivationCase{"StatusNotifierContextMenuAskedOfTheItem", TTrayKind::StatusNotifier,
                        TTrayActivation::ContextMenu, true},
        TActivationCase{"StatusNotifierSecondaryActivate", TTrayKind::StatusNotifier, TTrayActivation::Secondary,
                        false},
        TActivationCase{"StatusNotifierDouble", TTrayKind::StatusNotifier, TTrayActivation::Double, false},
        TActivationCase{"XEmbedLeftClick", TTrayKind::XEmbed, TTrayActivation::Primary, false},
        TActivationCase{"XEmbedDoubleClick", TTrayKind::XEmbed, TTrayActivation::Double, false},
        TActivationCase{"XEmbedMiddleClick", TTrayKind::XEmbed, TTrayActivation::Secondary, false},
        TActivationCase{"XEmbedRightClickOpenedByTheToolkit", TTrayKind::XEmbed, TTrayActivation::ContextMenu,
                        false},
        TActivationCase{"NoIconYet", TTrayKind::None, TTrayActivation::Primary, false}),
    [](const ::testing::TestParamInfo<TActivationCase>& info) { return std::string(info.param.Name); });

}  // namespace
