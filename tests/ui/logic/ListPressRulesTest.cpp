// SPDX-License-Identifier: GPL-3.0-or-later
// How the left list turns presses, moves and releases into selections and drags: each case is a run of
// pointer events and the answer expected to each.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ListPressRules.h"

namespace zelkor {
namespace {

using TAnswer = TListPressRules::TAnswer;

// A failing case names itself rather than its bytes.
template <typename TCase>
requires requires(const TCase& c) { c.Name; }
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

const char* NameOf(TAnswer answer) {
  switch (answer) {
    case TAnswer::Ordinary:
      return "Ordinary";
    case TAnswer::LeaveAlone:
      return "LeaveAlone";
    case TAnswer::StartDrag:
      return "StartDrag";
    case TAnswer::ClickPlainly:
      return "ClickPlainly";
  }
  return "?";
}

enum class TKind { Press, Move, Release };

struct TStep {
  TKind Kind;
  TPointerEvent Event;
  TAnswer Expected;
  bool OnSelectedEntry = false;  // presses only
};

constexpr int X = 50;  // where every case presses first
constexpr int Y = 20;

// Left-button events; for a move, the left button is held.
TPointerEvent Left(int dx, int dy, bool shift = false, bool ctrl = false) {
  return {X + dx, Y + dy, true, false, shift, ctrl};
}
// Events of another button (the right one, say); for a move, the left button is up.
TPointerEvent Other(int dx = 0, int dy = 0, bool shift = false, bool ctrl = false) {
  return {X + dx, Y + dy, false, true, shift, ctrl};
}

TStep PressSelected(const TPointerEvent& event, TAnswer expected) { return {TKind::Press, event, expected, true}; }
TStep PressUnselected(const TPointerEvent& event, TAnswer expected) { return {TKind::Press, event, expected, false}; }
TStep Move(const TPointerEvent& event, TAnswer expected) { return {TKind::Move, event, expected}; }
TStep Release(const TPointerEvent& event, TAnswer expected) { return {TKind::Release, event, expected}; }

constexpr TAnswer Ordinary = TAnswer::Ordinary;
constexpr TAnswer LeaveAlone = TAnswer::LeaveAlone;
constexpr TAnswer StartDrag = TAnswer::StartDrag;
constexpr TAnswer ClickPlainly = TAnswer::ClickPlainly;

struct TPressCase {
  const char* Name;
  std::vector<TStep> Steps;
};

class ListPressRulesTest : public ::testing::TestWithParam<TPressCase> {};

TEST_P(ListPressRulesTest, AnswersEachEvent) {
  TListPressRules rules;
  const std::vector<TStep>& steps = GetParam().Steps;
  for (std::size_t index = 0; index < steps.size(); ++index) {
    const TStep& step = steps[index];
    SCOPED_TRACE("step " + std::to_string(index));
    TAnswer answer = Ordinary;
    switch (step.Kind) {
      case TKind::Press:
        answer = rules.Press(step.Event, step.OnSelectedEntry);
        break;
      case TKind::Move:
        answer = rules.Move(step.Event);
        break;
      case TKind::Release:
        answer = rules.Release(step.Event);
        break;
    }
    EXPECT_STREQ(NameOf(answer), NameOf(step.Expected));
    // A plain click stands where the button went down, not where it came up.
    if (answer == ClickPlainly) {
      EXPECT_EQ(rules.PressX(), X);
      EXPECT_EQ(rules.PressY(), Y);
    }
  }
}

// The threshold is 5 pixels on either axis, measured from the press, not from the last move.
INSTANTIATE_TEST_SUITE_P(
    Presses, ListPressRulesTest,
    ::testing::Values(
        TPressCase{"SelectedEntryKeepsTheSelectionAndDragsAtFiveAcross",
                   {PressSelected(Left(0, 0), LeaveAlone), Move(Left(3, 0), LeaveAlone), Move(Left(4, 0), LeaveAlone),
                    Move(Left(5, 0), StartDrag), Move(Left(9, 0), LeaveAlone), Release(Left(9, 0), LeaveAlone),
                    // Over: the next move with the button down belongs to nobody's press.
                    Move(Left(20, 0), Ordinary)}},
        TPressCase{"DragsAtFiveDown",
                   {PressSelected(Left(0, 0), LeaveAlone), Move(Left(0, 4), LeaveAlone), Move(Left(0, 5), StartDrag)}},
        TPressCase{
            "DragsAtFiveLeft",
            {PressSelected(Left(0, 0), LeaveAlone), Move(Left(-4, 0), LeaveAlone), Move(Left(-5, 0), StartDrag)}},
        TPressCase{
            "DragsAtFiveUp",
            {PressSelected(Left(0, 0), LeaveAlone), Move(Left(0, -4), LeaveAlone), Move(Left(0, -5), StartDrag)}},
        // Four both ways is more than five as the crow flies, yet below the threshold on each axis.
        TPressCase{"FourBothWaysThenReleasedIsAPlainClick",
                   {PressSelected(Left(0, 0), LeaveAlone), Move(Left(4, 4), LeaveAlone), Move(Left(-4, -4), LeaveAlone),
                    Release(Left(-4, -4), ClickPlainly)}},
        TPressCase{
            "SelectedEntryReleasedAtOnceIsAPlainClick",
            {PressSelected(Left(0, 0), LeaveAlone), Release(Left(0, 0), ClickPlainly), Move(Left(9, 0), Ordinary)}},
        TPressCase{"CtrlOnSelectedKeepsTheSelectionAndDrags",
                   {PressSelected(Left(0, 0, false, true), LeaveAlone), Move(Left(0, 6, false, true), StartDrag),
                    Release(Left(0, 6, false, true), LeaveAlone)}},
        TPressCase{
            "CtrlOnSelectedReleasedAtOnceIsAPlainClick",
            {PressSelected(Left(0, 0, false, true), LeaveAlone), Release(Left(0, 0, false, true), ClickPlainly)}},
        TPressCase{"ShiftCtrlOnSelectedKeepsTheSelectionAndDrags",
                   {PressSelected(Left(0, 0, true, true), LeaveAlone), Move(Left(5, 0, true, true), StartDrag)}},
        TPressCase{"ShiftOnSelectedIsAnOrdinaryRangeClickAndNeverDrags",
                   {PressSelected(Left(0, 0, true), Ordinary), Move(Left(20, 0, true), Ordinary),
                    Release(Left(20, 0, true), Ordinary)}},
        TPressCase{"UnselectedEntryIsAnOrdinaryClickThenDrags",
                   {PressUnselected(Left(0, 0), Ordinary), Move(Left(4, 0), LeaveAlone), Move(Left(5, 0), StartDrag),
                    Release(Left(5, 0), LeaveAlone)}},
        TPressCase{
            "UnselectedEntryReleasedEarlyIsTheOrdinaryClick",
            {PressUnselected(Left(0, 0), Ordinary), Move(Left(2, 0), LeaveAlone), Release(Left(2, 0), Ordinary)}},
        TPressCase{"ShiftOnUnselectedSelectsARangeAndNeverDrags",
                   {PressUnselected(Left(0, 0, true), Ordinary), Move(Left(20, 0, true), Ordinary),
                    Release(Left(20, 0, true), Ordinary)}},
        TPressCase{"CtrlOnUnselectedTogglesAndNeverDrags",
                   {PressUnselected(Left(0, 0, false, true), Ordinary), Move(Left(0, 20, false, true), Ordinary),
                    Release(Left(0, 20, false, true), Ordinary)}},
        // A right press on an unselected entry would otherwise replace a multi-selection, and Enter or a
        // drag would then copy the wrong set.
        TPressCase{"AnotherButtonOnAnUnselectedEntryLeavesTheSelectionAlone",
                   {PressUnselected(Other(), LeaveAlone), Move(Other(20, 0), Ordinary), Release(Other(20, 0), LeaveAlone)}},
        TPressCase{"AnotherButtonOnASelectedEntryLeavesTheSelectionAlone",
                   {PressSelected(Other(0, 0, true, true), LeaveAlone), Release(Other(), LeaveAlone),
                    Move(Left(20, 0), Ordinary)}},
        TPressCase{"AnotherButtonLetGoDuringALeftPressLeavesThePressAlone",
                   {PressSelected(Left(0, 0), LeaveAlone), Release(Other(), LeaveAlone), Move(Left(5, 0), StartDrag)}},
        TPressCase{"AnotherButtonPressedDuringALeftPressLeavesThePressAlone",
                   {PressUnselected(Left(0, 0), Ordinary), PressSelected(Other(), LeaveAlone), Move(Left(5, 0), StartDrag)}},
        TPressCase{"ALeftButtonHeldFromElsewhereStartsNothing",
                   {Move(Left(20, 20), Ordinary), Release(Left(20, 20), Ordinary)}},
        // After the first click the entry is alone selected; the second press picks it up again.
        TPressCase{
            "TheSecondPressOfADoubleClickIsAPress",
            {PressSelected(Left(0, 0), LeaveAlone), Release(Left(0, 0), ClickPlainly),
             PressSelected(Left(0, 0), LeaveAlone), Move(Left(5, 0), StartDrag), Release(Left(5, 0), LeaveAlone)}},
        TPressCase{"ANewPressMeasuresFromItsOwnPoint",
                   {PressUnselected(Left(0, 0), Ordinary), Release(Left(0, 0), Ordinary),
                    PressSelected(Left(4, 0), LeaveAlone), Move(Left(8, 0), LeaveAlone), Move(Left(9, 0), StartDrag)}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The right list has no press rules of its own but this one: its selection, too, is the left button's.
TEST(AnyListPressRuleTest, OnlyTheLeftButtonReachesTheListsOwnSelection) {
  struct TCase {
    const char* Name;
    TPointerEvent Event;
    TAnswer Expected;
  };
  const TCase cases[] = {
      {"RightPress", Other(), TAnswer::LeaveAlone},
      {"RightPressWithModifiers", Other(0, 0, true, true), TAnswer::LeaveAlone},
      {"LeftPress", Left(0, 0), TAnswer::Ordinary},
      {"CtrlLeftPress", Left(0, 0, false, true), TAnswer::Ordinary},
      {"MoveWithNoButtonDown", TPointerEvent{X, Y, false, false, false, false}, TAnswer::Ordinary},
  };
  for (const TCase& c : cases) EXPECT_STREQ(NameOf(TListPressRules::AnyList(c.Event)), NameOf(c.Expected)) << c.Name;
}

}  // namespace
}  // namespace zelkor
