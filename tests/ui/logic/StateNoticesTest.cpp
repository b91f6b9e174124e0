// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop notification tells: the text of several changes in one body, and which changes
// between two refreshes are told at all.

#include "StateNotices.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "CaseNames.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

// Builds the numbered names a body case needs: prefix followed by 1 up to count, so Entries("S",
// 3) gives S1, S2, S3, and a count of zero gives an empty list.
std::vector<std::string> Entries(const char* prefix, int count) {
  std::vector<std::string> entries;
  for (int index = 1; index <= count; ++index) entries.push_back(prefix + std::to_string(index));
  return entries;
}

// One expected notification body: how many stopped and running-again entries go in, made by
// Entries with the prefixes "S" and "R", and the exact text that should come out.
struct TBodyCase {
  const char* Name;
  int Stops;
  int Returns;
  const char* Body;
};

class NoticeBodyTest : public ::testing::TestWithParam<TBodyCase> {};

// The same call is made for each case, with stops as the first list and returns as the second, and
// the result is compared with the expected body text.
TEST_P(NoticeBodyTest, NamesAtMostFiveStopsFirstAndCountsTheRestOnTheirLine) {
  EXPECT_EQ(NoticeBody(Entries("S", GetParam().Stops), Entries("R", GetParam().Returns)), GetParam().Body);
}

// According to these cases, five names are shared across both lines and stops take them first.
// With 3 stops and 4 returns, two names are left for returns, giving "R1, R2 and 2 more". Once the
// stops use all five, returns are only counted as "N more are running again". A line with no
// entries is left out, so no blank line ever appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeBodyTest,
    ::testing::Values(TBodyCase{"OneStop", 1, 0, "S1"},
                      TBodyCase{"OneReturn", 0, 1, "R1"},
                      TBodyCase{"StopsThenReturnsOnTheirOwnLines", 2, 1, "S1, S2\nR1"},
                      TBodyCase{"FiveStopsAreAllNamed", 5, 0, "S1, S2, S3, S4, S5"},
                      TBodyCase{"SixthStopIsCounted", 6, 0, "S1, S2, S3, S4, S5 and 1 more"},
                      TBodyCase{"ReturnsTakeWhatTheStopsLeave", 3, 4, "S1, S2, S3\nR1, R2 and 2 more"},
                      TBodyCase{"ReturnsWithNoRoomLeftAreOnlyCounted", 5, 2, "S1, S2, S3, S4, S5\n2 more are running again"},
                      TBodyCase{"BothLinesCounted", 7, 3, "S1, S2, S3, S4, S5 and 2 more\n3 more are running again"},
                      TBodyCase{"ManyReturnsAlone", 0, 8, "R1, R2, R3, R4, R5 and 3 more"}));

// The cases show that a machine appears as "on <machine>" only when it is not empty, and that it
// is used exactly as given, with any leading backslashes kept.
TEST(NoticeTextTest, EachChangeReadsAsOneEntry) {
  EXPECT_EQ(StoppedText("Print Spooler", ""), "Print Spooler stopped");
  EXPECT_EQ(StoppedText("Print Spooler", "SRV01"), "Print Spooler on SRV01 stopped");
  EXPECT_EQ(RunningAgainText("Print Spooler", ""), "Print Spooler is running again");
  EXPECT_EQ(RunningAgainText("Print Spooler", "\\\\SRV01"), "Print Spooler on \\\\SRV01 is running again");
  EXPECT_EQ(UnreachableText("SRV01"), "SRV01 cannot be reached");
}

// One refresh of a sequence: what it read of the list (a "machine/name=state" each, the display
// being the name in capitals), the machines whose pause began, a start or stop the user asked
// before it, and the body told ("" for none).
struct TStep {
  // Each reading is parsed by Reading below. The machine part is optional, and each service's
  // display name is its name in capitals.
  std::vector<const char*> Readings;
  // Machines whose pause began at this refresh; the cases also list machines the readings never
  // mention.
  std::vector<std::string> Paused;
  const char* Asked = "";  // "+name" a start, "-name" a stop, of a local service
  // Seconds counted from the shared start of the sequence, not from the step before.
  double AtSecond = 0;
  // The body expected from Refresh. An empty string means Refresh returned no body.
  const char* Told = "";
};

struct TSequenceCase {
  const char* Name;
  std::vector<TStep> Steps;
};

// Parses a "machine/name=state" string. For "far/x=stop", slash is 3, equals is 5, the name starts
// at 4 and is 1 long, so the result is machine "far", name "x", display "X", state stopped.
// Without a slash the machine is empty and the name starts at 0.
TNoticeReading Reading(const std::string& text) {
  const std::size_t slash = text.find('/');
  const std::size_t equals = text.find('=');
  TNoticeReading reading;
  reading.Machine = slash == std::string::npos ? "" : text.substr(0, slash);
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  reading.ServiceName = text.substr(nameStart, equals - nameStart);
  reading.Display = reading.ServiceName;
  // The character goes through unsigned char before toupper, because passing a negative value, as
  // a byte above 127 can be, is undefined behaviour.
  for (char& c : reading.Display) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string state = text.substr(equals + 1);
  // Every state except "run" and "unknown" reads stopped, including "stop" and the three unread
  // states set just below.
  reading.Status = state == "run" ? ssActive : state == "unknown" ? ssUnknown : ssStopped;
  // A state that could not be read reads stopped, as the rows show it, and says why.
  if (state == "unreached") reading.Unread = TManagerTrouble{TTroubleKind::Unreached, "Connection refused"};
  // Only the sign-in refusal carries a status code, and only the unreached case carries a message.
  // The denied case gives nothing but its kind.
  if (state == "signin") reading.Unread = TManagerTrouble{TTroubleKind::SignInRefused, "", 0xC000006D};
  if (state == "denied") reading.Unread = TManagerTrouble{TTroubleKind::AccessDenied};
  return reading;
}

class StateNoticesTest : public ::testing::TestWithParam<TSequenceCase> {};

// A single TStateNotices lives across all the steps, so each Refresh is compared with the readings
// of the refresh before it.
TEST_P(StateNoticesTest, TellsWhatChangedSinceTheRefreshBefore) {
  TStateNotices notices;
  const TDateTime start = EncodeDateTime(2026, 12, 12, 8, 0, 0, 0);
  int index = 0;
  for (const TStep& step : GetParam().Steps) {
    // Failures are labelled with the index of the refresh, because several steps of the same case
    // check the same expectation.
    SCOPED_TRACE("refresh " + std::to_string(index++));
    // AtSecond is divided by 86400, the number of seconds in a day, so the offset is added in
    // days. For example, 30 seconds adds about 0.000347.
    const TDateTime now = start + step.AtSecond / 86400.0;
    const std::string asked = step.Asked;
    // The request is recorded before this step's Refresh, at the same moment, so it can hide the
    // change that this reading or a later one shows. '+' means a start and anything else a stop,
    // always for a local service, since the machine is empty.
    if (!asked.empty()) notices.UserAsked("", asked.substr(1), asked[0] == '+', now);
    std::vector<TNoticeReading> readings;
    for (const char* text : step.Readings) readings.push_back(Reading(text));
    // value_or("") makes "no notification" compare equal to an empty Told.
    EXPECT_EQ(notices.Refresh(readings, step.Paused, now).value_or(""), step.Told);
  }
}

// These cases show that a user's request hides only the one change it asked for, and only once. A
// request made at 5 s still hides a start seen at 35 s, but not one first seen at 126 s. A paused
// machine is told once, in place of its services, and counts only if the list reads it. Unread
// states are neither stops nor returns, and the first refresh only records.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateNoticesTest,
    ::testing::Values(
        TSequenceCase{"TheFirstRefreshOnlyRecords",
                      {{{"a=run", "b=stop"}, {}, "", 0, ""},
                       {{"a=run", "b=stop"}, {}, "", 30, ""}}},
        TSequenceCase{"ARunningServiceThatStopsIsToldOneThatTurnsUnknownIsNot",
                      {{{"a=run", "b=run", "c=stop"}, {}, "", 0, ""},
                       {{"a=stop", "b=unknown", "c=stop"}, {}, "", 30, "A stopped"},
                       {{"a=stop", "b=stop", "c=stop"}, {}, "", 60, "B stopped"}}},
        TSequenceCase{"AServiceThatComesBackIsToldFromStoppedOrUnknown",
                      {{{"a=stop", "b=unknown", "c=run"}, {}, "", 0, ""},
                       {{"a=run", "b=run", "c=stop"}, {}, "", 30, "C stopped\nA is running again, B is running again"}}},
        TSequenceCase{"StoppedToUnknownIsNoNews",
                      {{{"a=stop"}, {}, "", 0, ""}, {{"a=unknown"}, {}, "", 30, ""}, {{"a=stop"}, {}, "", 60, ""}}},
        TSequenceCase{"ARemoteServiceNamesItsMachine",
                      {{{"srv01/a=run"}, {}, "", 0, ""}, {{"srv01/a=stop"}, {}, "", 30, "A on srv01 stopped"}}},
        TSequenceCase{"AServiceNewToTheListIsRecordedNotTold",
                      {{{"a=run"}, {}, "", 0, ""},
                       {{"a=run", "b=run"}, {}, "", 30, ""},
                       {{"a=run", "b=stop"}, {}, "", 60, "B stopped"}}},
        TSequenceCase{"AServiceRemovedAndAddedAgainStartsAfresh",
                      {{{"a=run"}, {}, "", 0, ""}, {{}, {}, "", 30, ""}, {{"a=stop"}, {}, "", 60, ""}}},
        TSequenceCase{"AServiceListedTwiceIsToldOnce",
                      {{{"a=run", "a=run"}, {}, "", 0, ""}, {{"a=stop", "a=stop"}, {}, "", 30, "A stopped"}}},
        TSequenceCase{"TheUsersStopIsNotToldButAnotherStopInTheSameRefreshIs",
                      {{{"a=run", "b=run"}, {}, "", 0, ""},
                       {{"a=stop", "b=stop"}, {}, "-a", 5, "B stopped"},
                       {{"a=stop", "b=stop"}, {}, "", 35, ""}}},
        TSequenceCase{"TheUsersStartIsNotToldWhenItShowsOnlyAtALaterRefresh",
                      {{{"a=stop"}, {}, "", 0, ""},
                       {{"a=stop"}, {}, "+a", 5, ""},  // still starting
                       {{"a=run"}, {}, "", 35, ""},
                       {{"a=stop"}, {}, "", 65, "A stopped"}}},  // the request was used up
        TSequenceCase{"AnOldRequestNoLongerHidesAChange",
                      {{{"a=stop"}, {}, "", 0, ""},
                       {{"a=stop"}, {}, "+a", 5, ""},
                       {{"a=run"}, {}, "", 126, "A is running again"}}},
        TSequenceCase{"EachRequestHidesOnlyTheChangeItAskedFor",
                      {{{"a=stop"}, {}, "", 0, ""},
                       {{"a=stop"}, {}, "+a", 5, ""},
                       {{"a=run"}, {}, "", 10, ""},
                       {{"a=stop"}, {}, "-a", 15, ""},
                       {{"a=run"}, {}, "", 20, "A is running again"}}},
        TSequenceCase{"AMachineOutOfReachIsOneEntryInPlaceOfItsServices",
                      {{{"a=run", "far/x=run", "far/y=run", "near/z=run"}, {}, "", 0, ""},
                       {{"a=stop", "far/x=stop", "far/y=stop", "near/z=run"}, {"far"}, "", 30,
                        "far cannot be reached, A stopped"},
                       {{"a=stop", "far/x=stop", "far/y=stop", "near/z=run"}, {}, "", 60, ""},  // still paused
                       {{"a=stop", "far/x=run", "far/y=stop", "near/z=run"}, {}, "", 90, "X on far is running again"}}},
        TSequenceCase{"AMachineIsToldEvenWhenNoneOfItsServicesRan",
                      {{{"far/x=stop"}, {}, "", 0, ""}, {{"far/x=stop"}, {"far"}, "", 30, "far cannot be reached"}}},
        TSequenceCase{"AMachineTheListDoesNotWatchIsNotTold",
                      {{{"a=run"}, {}, "", 0, ""}, {{"a=run"}, {"elsewhere"}, "", 30, ""}}},
        TSequenceCase{"AMachineIsToldAsItFailed",
                      {{{"far/x=run", "deny/y=run", "shut/z=run"}, {}, "", 0, ""},
                       {{"far/x=unreached", "deny/y=denied", "shut/z=signin"}, {"deny", "far", "shut"}, "", 30,
                        "far cannot be reached, deny refused access, shut refused the sign-in"}}},
        TSequenceCase{"AnUnreadStateIsNoStopAndTheServiceIsComparedOnceReadAgain",
                      {{{"a=run", "b=stop"}, {}, "", 0, ""},
                       {{"a=denied", "b=denied"}, {}, "", 30, ""},
                       {{"a=run", "b=stop"}, {}, "", 60, ""},
                       {{"a=denied", "b=denied"}, {}, "", 90, ""},
                       {{"a=stop", "b=run"}, {}, "", 120, "A stopped\nB is running again"}}},
        TSequenceCase{"AServiceFirstUnreadIsNewOnceRead",
                      {{{"a=denied"}, {}, "", 0, ""}, {{"a=denied"}, {}, "", 30, ""}, {{"a=run"}, {}, "", 60, ""}}},
        TSequenceCase{"AMachineOutOfReachAtTheFirstRefreshIsPartOfTheBaseline",
                      {{{"far/x=stop"}, {"far"}, "", 0, ""}, {{"far/x=stop"}, {}, "", 30, ""}}}));

}  // namespace
