// SPDX-License-Identifier: GPL-3.0-or-later
// The states in words that screen readers say and tooltips show, for both toolkits.

#include <gtest/gtest.h>

#include "CaseNames.h"
#include "StateWords.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

// One row's two texts: the spoken one built from caption, machine and state, and the tooltip built
// from state and reason.
struct TWordsCase {
  const char* Name;
  std::string Caption;
  std::string Machine;
  TServiceStatus State;
  std::string Reason;
  std::string Said;     // ServiceInWords
  std::string Tooltip;  // RowTooltipText
};

class StateWordsTest : public ::testing::TestWithParam<TWordsCase> {};

TEST_P(StateWordsTest, SayTheServiceItsMachineAndItsState) {
  const TWordsCase& words = GetParam();
  // An empty Machine leaves out the " on machine" part entirely. The caption is kept as given,
  // with its ampersand.
  EXPECT_EQ(ServiceInWords(words.Caption, words.Machine, words.State), words.Said);
  // A non-empty Reason follows the state word after a newline, and an empty one adds nothing.
  EXPECT_EQ(RowTooltipText(words.State, words.Reason), words.Tooltip);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StateWordsTest,
    ::testing::Values(
        TWordsCase{"WindowsMachineStopped", "Print Spooler", "\\\\build01", ssStopped, "",
                   "Print Spooler on \\\\build01: stopped", "Stopped"},
        TWordsCase{"ThisComputerRunning", "OpenBSD Secure Shell server", "", ssActive, "",
                   "OpenBSD Secure Shell server: running", "Running"},
        TWordsCase{"LinuxMachineUnknown", "Web & mail", "web01", ssUnknown, "",
                   "Web & mail on web01: state unknown", "State unknown"},
        // The reason a state could not be read goes below the state word.
        TWordsCase{"WithAReason", "Print Spooler", "\\\\build01", ssUnknown, "Not signed in",
                   "Print Spooler on \\\\build01: state unknown", "State unknown\nNot signed in"}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TTrayCase {
  const char* Name;
  // The expected texts read Counts as running first and watched second, for example {3, 4} as "3
  // of 4 running".
  TStateCounts Counts;
  std::string Reason;
  std::string Tooltip;
};

class TrayTooltipTextTest : public ::testing::TestWithParam<TTrayCase> {};

TEST_P(TrayTooltipTextTest, TellsHowManyRun) {
  // The title is passed in, and with {0, 0} it is the whole tooltip, without the count.
  EXPECT_EQ(TrayTooltipText("Zelkor Service Monitor", GetParam().Counts, GetParam().Reason), GetParam().Tooltip);
}

// In LongReasonCut, the part before the reason is 40 characters, counting the three-byte escape as
// one. The 200-character reason is cut to 87, so the whole is 127 characters, the same bound
// TrayTooltipWithNote keeps.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrayTooltipTextTest,
    ::testing::Values(TTrayCase{"NothingWatched", {0, 0}, "", "Zelkor Service Monitor"},
                      TTrayCase{"SomeRunning", {3, 4}, "", "Zelkor Service Monitor \xE2\x80\x94 3 of 4 running"},
                      TTrayCase{"AllRunning", {4, 4}, "", "Zelkor Service Monitor \xE2\x80\x94 4 of 4 running"},
                      TTrayCase{"NoneRunning", {0, 2}, "", "Zelkor Service Monitor \xE2\x80\x94 0 of 2 running"},
                      TTrayCase{"WithAReason", {1, 3}, "2 services cannot be read",
                                "Zelkor Service Monitor \xE2\x80\x94 1 of 3 running\n2 services cannot be read"},
                      // What a notification area cannot show is cut, between characters.
                      TTrayCase{"LongReasonCut", {1, 1}, std::string(200, 'x'),
                                "Zelkor Service Monitor \xE2\x80\x94 1 of 1 running\n" + std::string(87, 'x')}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
