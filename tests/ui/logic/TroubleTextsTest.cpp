// SPDX-License-Identifier: GPL-3.0-or-later
// What the user reads of a machine's refusal: the sign-in dialog's reason, a row's tooltip, the tray
// icon's count and the notification of a refused start or stop.

#include "TroubleTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "CaseNames.h"
#include "ErrorReportText.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

struct TReasonCase {
  const char* Name;
  TLogonRefusal Refusal;
  // The text SignInReasonText has to return for the refusal, which is given as a status number and
  // its name.
  const char* Reason;
};

class SignInReasonTest : public ::testing::TestWithParam<TReasonCase> {};

TEST_P(SignInReasonTest, PlainWordsForTheKnownRefusalsAndTheStatusNameForTheRest) {
  // Several status codes share one sentence. An unknown status gives its name, or its number in
  // hexadecimal when the name is empty. The pair {0, ""} gives an empty string.
  EXPECT_EQ(SignInReasonText(GetParam().Refusal), GetParam().Reason);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignInReasonTest,
    ::testing::Values(
        TReasonCase{"LogonFailure", {0xC000006D, "NT_STATUS_LOGON_FAILURE"}, "The user name or password is incorrect."},
        TReasonCase{"WrongPassword", {0xC000006A, "NT_STATUS_WRONG_PASSWORD"}, "The user name or password is incorrect."},
        TReasonCase{"NoSuchUser", {0xC0000064, "NT_STATUS_NO_SUCH_USER"}, "The user name or password is incorrect."},
        TReasonCase{"LockedOut", {0xC0000234, "NT_STATUS_ACCOUNT_LOCKED_OUT"}, "The account is locked."},
        TReasonCase{"Expired", {0xC0000071, "NT_STATUS_PASSWORD_EXPIRED"}, "The password has expired."},
        TReasonCase{"MustChange", {0xC0000224, "NT_STATUS_PASSWORD_MUST_CHANGE"}, "The password has expired."},
        TReasonCase{"TypeNotGranted", {0xC000015B, "NT_STATUS_LOGON_TYPE_NOT_GRANTED"},
                    "This machine does not accept this kind of sign-in."},
        TReasonCase{"Restriction", {0xC000006E, "NT_STATUS_ACCOUNT_RESTRICTION"},
                    "This machine does not accept this kind of sign-in."},
        TReasonCase{"OtherByItsName", {0xC0000072, "NT_STATUS_ACCOUNT_DISABLED"}, "NT_STATUS_ACCOUNT_DISABLED"},
        TReasonCase{"OtherWithoutANameByItsNumber", {0xC0000072, ""}, "0xC0000072"},
        TReasonCase{"NoneOffered", {0, ""}, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TTooltipCase {
  const char* Name;
  // std::nullopt stands for a row whose state was read, which has no trouble text.
  std::optional<TManagerTrouble> Unread;
  const char* Tooltip;
};

class RowTooltipTest : public ::testing::TestWithParam<TTooltipCase> {};

TEST_P(RowTooltipTest, TellsWhyTheStateCouldNotBeRead) {
  // The braces build RowTroubleText's argument from the optional alone.
  EXPECT_EQ(RowTroubleText({GetParam().Unread}), GetParam().Tooltip);
}

// Unreached and Refused add the trouble's words after ": " when there are any. NotSignedIn and
// AccessDenied ignore them. SignInRefused turns its status number into the SignInReasonText
// sentence, here 0xC000006D into the user-name sentence.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowTooltipTest,
    ::testing::Values(
        TTooltipCase{"ReadRowHasNone", std::nullopt, ""},
        TTooltipCase{"UnreachedWithTheLastWords",
                     TManagerTrouble{TTroubleKind::Unreached, "ssh: connect to host far port 22: Connection refused"},
                     "Cannot be reached: ssh: connect to host far port 22: Connection refused"},
        TTooltipCase{"UnreachedWithoutWords", TManagerTrouble{TTroubleKind::Unreached}, "Cannot be reached"},
        TTooltipCase{"NotSignedIn", TManagerTrouble{TTroubleKind::NotSignedIn, "NT_STATUS_ACCESS_DENIED", 0xC0000022},
                     "Not signed in"},
        TTooltipCase{"SignInRefused", TManagerTrouble{TTroubleKind::SignInRefused, "NT_STATUS_LOGON_FAILURE", 0xC000006D},
                     "Sign-in refused: The user name or password is incorrect."},
        TTooltipCase{"AccessDenied", TManagerTrouble{TTroubleKind::AccessDenied, "whatever"}, "Access denied"},
        TTooltipCase{"RefusedByTheManager", TManagerTrouble{TTroubleKind::Refused, "WERR_SERVICE_DOES_NOT_EXIST"},
                     "Cannot be read: WERR_SERVICE_DOES_NOT_EXIST"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(TrayTooltipTest, CountsTheServicesThatCannotBeReadUnderTheTitle) {
  // Zero services gives an empty note, and the singular and plural forms differ.
  EXPECT_EQ(UnreadCountText(0), "");
  EXPECT_EQ(UnreadCountText(1), "1 service cannot be read");
  EXPECT_EQ(UnreadCountText(2), "2 services cannot be read");
  // An empty note leaves the title alone, with no newline.
  EXPECT_EQ(TrayTooltipWithNote("Zelkor Service Monitor", ""), "Zelkor Service Monitor");
  EXPECT_EQ(TrayTooltipWithNote("Zelkor Service Monitor", UnreadCountText(2)),
            "Zelkor Service Monitor\n2 services cannot be read");
  // A long title gives way to the note, on a character boundary, and the whole fits the tray.
  const std::string title = std::string(120, 'x') + "\xC3\xA9\xC3\xA9";
  const std::string tooltip = TrayTooltipWithNote(title, UnreadCountText(2));
  // The title is cut so that the title, the newline and the note together make 127 characters: 101
  // plus 26. The two trailing two-byte characters fall beyond the cut, so none of their bytes
  // remain.
  EXPECT_EQ(tooltip, std::string(101, 'x') + "\n2 services cannot be read");
  // The leading two-byte character counts as one character, so 100 y's are kept after it. Counting
  // bytes would keep only 99.
  EXPECT_EQ(TrayTooltipWithNote("\xC3\xA9" + std::string(110, 'y'), UnreadCountText(2)),
            "\xC3\xA9" + std::string(100, 'y') + "\n2 services cannot be read");
}

struct TRefusedCase {
  const char* Name;
  const char* Machine;
  bool Starting;
  // Holds the kind, and optionally the words from the manager. Only Refused shows those words in
  // the text.
  TManagerTrouble Refusal;
  const char* Text;
};

class RefusedRequestTest : public ::testing::TestWithParam<TRefusedCase> {};

TEST_P(RefusedRequestTest, NamesTheServiceItsMachineAndWhy) {
  const TRefusedCase& c = GetParam();
  // An empty Machine leaves out " on machine". Starting picks "started" or "stopped".
  EXPECT_EQ(RefusedRequestText("Print Spooler", c.Machine, c.Starting, c.Refusal), c.Text);
}

// AccessDenied always says "access denied", ignoring its words. Refused without words falls back
// to "refused".
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRequestTest,
    ::testing::Values(
        TRefusedCase{"StopDenied", "\\\\server", false, {TTroubleKind::AccessDenied, "Access denied"},
                     "Print Spooler on \\\\server was not stopped: access denied"},
        TRefusedCase{"LocalStartDenied", "", true, {TTroubleKind::AccessDenied}, "Print Spooler was not started: access denied"},
        TRefusedCase{"ManagersOwnWords", "build01", true,
                     {TTroubleKind::Refused, "Unit spooler.service is masked."},
                     "Print Spooler on build01 was not started: Unit spooler.service is masked."},
        TRefusedCase{"NoWords", "", false, {TTroubleKind::Refused}, "Print Spooler was not stopped: refused"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MachineTroubleTextTest, CannotBeReachedOnlyForAMachineThatDidNotAnswer) {
  // A missing trouble is read the same as Unreached.
  EXPECT_EQ(MachineTroubleText("\\\\srv", std::nullopt), "\\\\srv cannot be reached");
  EXPECT_EQ(MachineTroubleText("\\\\srv", TManagerTrouble{TTroubleKind::Unreached}), "\\\\srv cannot be reached");
  EXPECT_EQ(MachineTroubleText("\\\\srv", TManagerTrouble{TTroubleKind::SignInRefused}), "\\\\srv refused the sign-in");
  // NotSignedIn and SignInRefused share one sentence.
  EXPECT_EQ(MachineTroubleText("\\\\srv", TManagerTrouble{TTroubleKind::NotSignedIn}), "\\\\srv refused the sign-in");
  EXPECT_EQ(MachineTroubleText("\\\\srv", TManagerTrouble{TTroubleKind::AccessDenied}), "\\\\srv refused access");
}

TEST(LastWordsTest, KeepsThePeersLastLinesBoundedAndPrintable) {
  EXPECT_EQ(LastWords("", 2), "");
  // Blank lines are dropped before the last two lines are taken, and the lines are joined with ";
  // ".
  EXPECT_EQ(LastWords("one\ntwo\nthree\n\n", 2), "two; three");
  // A carriage return left before the newline is removed along with the newline.
  EXPECT_EQ(LastWords("only\r\n", 2), "only");
  // A tab becomes a space and the escape byte is dropped, while the printable characters after it
  // are kept.
  EXPECT_EQ(LastWords("a\tb\x1b[31m", 1), "a b [31m");
  const std::string longLine = std::string(MaxTroubleDetail - 1, 'x') + "\xC3\xA9";
  // The two-byte character would end one byte past MaxTroubleDetail, so it is dropped whole rather
  // than split.
  EXPECT_EQ(LastWords(longLine, 1), std::string(MaxTroubleDetail - 1, 'x'));
}

}  // namespace
