// SPDX-License-Identifier: GPL-3.0-or-later
// Where anchored controls stand in a resized window; the texts of error reports, the tray tooltip and
// the style failure; the built-in styles; literal menu captions; and how a failing event handler is
// stopped and reported.

#include <gtest/gtest.h>

#include <iterator>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AddServiceDesign.h"
#include "Anchors.h"
#include "ConfigDesign.h"
#include "DeferredReports.h"
#include "ErrorReportText.h"
#include "MenuCaption.h"
#include "VisualStyles.h"
#include "ZelkorError.h"

namespace zelkor {

// Lets gtest print a TPixelRect found by lookup in its own namespace, so a failed EXPECT_EQ shows
// the four numbers instead of raw bytes.
void PrintTo(const TPixelRect& rect, std::ostream* out) {
  *out << "{" << rect.Left << ", " << rect.Top << ", " << rect.Width << " x " << rect.Height << "}";
}

namespace {

namespace design = add_service_design;

// A failing case names itself rather than its bytes.
template <typename TCase>
requires requires(const TCase& c) { c.Name; }
// The requires clause limits this overload to case types that have a Name member; TAnchorCase has
// none and gets its own overload below.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

// --- Anchors -------------------------------------------------------------------------------------------

constexpr TPixelSize Larger{814, 327};   // 100 wider, 60 taller than designed
// With Larger these give a designed client size of 714 x 267, the values the table's rows are
// traced from.
constexpr TPixelSize Smaller{614, 207};  // 100 narrower, 60 lower
constexpr TPixelSize Wider{914, 267};    // 200 wider only

// One row per designed control: where it should stand at each of the three test sizes.
struct TAnchorCase {
  design::TControl Control;
  TPixelRect AtLarger, AtSmaller, AtWider;
};

// The add-services dialog: the left list grows in height only, the right list both ways, the hint
// follows the bottom and "Salvar" keeps to the bottom-right corner; the rest stays where it was put.
const TAnchorCase DialogControls[] = {
    {design::cbRemoteMachine, {8, 8, 105, 17}, {8, 8, 105, 17}, {8, 8, 105, 17}},
    {design::edRemoteMachine, {116, 6, 133, 21}, {116, 6, 133, 21}, {116, 6, 133, 21}},
    {design::btRetrieve, {255, 4, 90, 25}, {255, 4, 90, 25}, {255, 4, 90, 25}},
    {design::Label1, {8, 31, 86, 13}, {8, 31, 86, 13}, {8, 31, 86, 13}},
    {design::Label2, {360, 31, 84, 13}, {360, 31, 84, 13}, {360, 31, 84, 13}},
    {design::lbServices, {8, 48, 337, 245}, {8, 48, 337, 125}, {8, 48, 337, 185}},
    {design::lbServicesSelected, {360, 48, 449, 245}, {360, 48, 249, 125}, {360, 48, 549, 185}},
    {design::Label3, {8, 294, 157, 13}, {8, 174, 157, 13}, {8, 234, 157, 13}},
    {design::btSave, {735, 299, 75, 25}, {535, 179, 75, 25}, {835, 239, 75, 25}},
};

// The name sits on the nested control, so the Name-based template above does not match this type.
void PrintTo(const TAnchorCase& c, std::ostream* out) { *out << c.Control.Name; }

class AnchoredTest : public ::testing::TestWithParam<TAnchorCase> {
 protected:
  // Maps the control's designed geometry from design::ClientSize to the given client size.
  TPixelRect At(TPixelSize clientSize) const {
    const design::TControl& control = GetParam().Control;
    return Anchored(control.Geometry, control.Anchors, design::ClientSize, clientSize);
  }
};

TEST_P(AnchoredTest, ControlStandsWhereItsAnchorsKeepIt) {
  // At the designed size every anchor set must give back the designed geometry unchanged.
  EXPECT_EQ(At(design::ClientSize), GetParam().Control.Geometry);
  EXPECT_EQ(At(Larger), GetParam().AtLarger);
  EXPECT_EQ(At(Smaller), GetParam().AtSmaller);
  EXPECT_EQ(At(Wider), GetParam().AtWider);
}

// Each instance is named after its control; gtest needs these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AddServiceDialog, AnchoredTest, ::testing::ValuesIn(DialogControls),
                         [](const auto& info) { return std::string(info.param.Control.Name); });

// Compares counts only: a control added to design::Controls without a row in the table fails here.
TEST(AnchorsTest, EveryDesignedControlIsInTheTable) { EXPECT_EQ(std::size(DialogControls), design::Controls.size()); }

// lbServicesSelected is designed 349 x 185 in 714 x 267; at 100 x 50 that becomes 349 - 614 wide
// and 185 - 217 high, both negative, and each length is clamped to 0 while its position stays.
TEST(AnchorsTest, AStretchedLengthNeverGoesBelowZero) {
  const TPixelRect tiny =
      Anchored(design::lbServicesSelected.Geometry, design::lbServicesSelected.Anchors, design::ClientSize, {100, 50});
  EXPECT_EQ(tiny, (TPixelRect{360, 48, 0, 0}));
}

TEST(AnchorsTest, AControlAnchoredToNeitherEdgeStaysCentred) {
  const TPixelRect designed{100, 100, 50, 20};
  const TPixelSize designSize{400, 300};
  // With no anchors the control moves by half the change in size: 500 - 400 = 100, so left goes
  // 100 + 50 = 150; shrinking to 300 moves it back by 50.
  EXPECT_EQ(Anchored(designed, 0, designSize, {500, 400}), (TPixelRect{150, 150, 50, 20}));
  EXPECT_EQ(Anchored(designed, 0, designSize, {300, 200}), (TPixelRect{50, 50, 50, 20}));
  // Anchored on one axis only: that axis keeps its edge, the other centres.
  EXPECT_EQ(Anchored(designed, akLeft, designSize, {500, 400}), (TPixelRect{100, 150, 50, 20}));
  // akBottom keeps the bottom gap, so top moves by the full 100 growth to 200, while the left
  // edge, unanchored, moves by half.
  EXPECT_EQ(Anchored(designed, akBottom, designSize, {500, 400}), (TPixelRect{150, 200, 50, 20}));
}

// --- Error report text ---------------------------------------------------------------------------------

struct TTextCase {
  // Used as the instance name, so it must stay unique within the suite.
  const char* Name;
  std::string Message;
  std::string Shown;
};

class ErrorReportTextTest : public ::testing::TestWithParam<TTextCase> {};

// The rule is a byte comparison with '.': '-' sorts just below it and gets nothing, '/' sorts just
// above it and gets one.
TEST_P(ErrorReportTextTest, AddsAFullStopOnlyAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(ErrorReportText(GetParam().Message), GetParam().Shown);
}

// The last byte of the non-ASCII case is above 0x7F and is expected to count as sorting after '.';
// an empty message stays empty.
INSTANTIATE_TEST_SUITE_P(LastCharacter, ErrorReportTextTest,
                         ::testing::Values(TTextCase{"Letter", "Disk full", "Disk full."},
                                           TTextCase{"FullStop", "Mismatch in datapacket.", "Mismatch in datapacket."},
                                           TTextCase{"Exclamation", "Failed!", "Failed!"},
                                           TTextCase{"ClosingParenthesis", "Cannot open (x)", "Cannot open (x)"},
                                           TTextCase{"HyphenJustBeforeFullStop", "x-", "x-"},
                                           TTextCase{"SlashJustAfterFullStop", "x/", "x/."},
                                           TTextCase{"Digit", "Error 5", "Error 5."},
                                           TTextCase{"Quote", "Cannot create file \"a\"", "Cannot create file \"a\""},
                                           TTextCase{"NonAsciiLetter", "Fehler: \xC3\xBC", "Fehler: \xC3\xBC."},
                                           TTextCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Tray tooltip --------------------------------------------------------------------------------------

const std::string UUmlaut = "\xC3\xBC";       // two bytes
// Byte lengths matter here: the cut must count characters, so each multi-byte sequence is taken
// whole or not at all.
const std::string Euro = "\xE2\x82\xAC";      // three bytes
const std::string Face = "\xF0\x9F\x98\x80";  // four bytes

// Returns the text joined times times; a count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int index = 0; index < times; ++index) repeated += text;
  return repeated;
}

struct TTooltipCase {
  const char* Name;
  std::string Title;
  std::string Tooltip;
};

class TrayTooltipTest : public ::testing::TestWithParam<TTooltipCase> {};

// The 127-character limit counts characters, so a tooltip of 127 four-byte characters is 508 bytes
// long and still whole.
TEST_P(TrayTooltipTest, CutsTo127CharactersOnACharacterBoundary) {
  EXPECT_EQ(TrayTooltip(GetParam().Title), GetParam().Tooltip);
}

// Cases on each side of the limit for one-, two-, three- and four-byte characters, plus the
// application title, which must pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Titles, TrayTooltipTest,
    ::testing::Values(TTooltipCase{"ApplicationTitle", ApplicationTitleText, ApplicationTitleText},
                      TTooltipCase{"Empty", "", ""}, TTooltipCase{"Exactly127", Repeat("a", 127), Repeat("a", 127)},
                      TTooltipCase{"OneTooMany", Repeat("a", 128), Repeat("a", 127)},
                      // 127 characters in 128 bytes: characters count, not bytes.
                      TTooltipCase{"TwoByteCharacterAt127", Repeat("a", 126) + UUmlaut, Repeat("a", 126) + UUmlaut},
                      TTooltipCase{"TwoByteCharacterAt128", Repeat("a", 127) + UUmlaut, Repeat("a", 127)},
                      TTooltipCase{"TwoByteCharactersOnly", Repeat(UUmlaut, 130), Repeat(UUmlaut, 127)},
                      TTooltipCase{"ThreeByteCharacterKeptWhole", Repeat("a", 126) + Euro + "b",
                                   Repeat("a", 126) + Euro},
                      TTooltipCase{"FourByteCharacterNotSplit", Repeat("a", 127) + Face, Repeat("a", 127)},
                      TTooltipCase{"FourByteCharactersOnly", Repeat(Face, 128), Repeat(Face, 127)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(StyleFailureReportTest, NamesTheStyle) {
  // The style's name is quoted with single quotes and no full stop follows.
  EXPECT_EQ(StyleNotFoundText("Carbon Night"), "Style 'Carbon Night' not found");
}

// Both toolkits ask this one list, so a name is found, or its failure dialog shown, alike on both.
TEST(VisualStylesTest, OnlyTheExactNameOfABuiltInStyleIsFound) {
  // The list holds exactly one name.
  EXPECT_EQ(BuiltInStyleNames(), std::vector<std::string>{"Emerald Light Slate"});
  // The style the configuration design names must be the built-in one.
  EXPECT_TRUE(IsBuiltInStyle(config_design::StyleName));
  // The match is exact: case, a trailing space, the empty name and an unknown style all fail.
  for (const char* other : {"emerald light slate", "Emerald Light Slate ", "", "Carbon Night"})
    EXPECT_FALSE(IsBuiltInStyle(other)) << other;
}

// Each '&' becomes "&&", so a run of two becomes four, and characters other than '&' pass through
// as they are.
TEST(LiteralMenuCaptionTest, DoublesEveryAmpersandAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"Tom & Jerry", "Tom && Jerry"},
      {"&&", "&&&&"},
      {"&Leading and trailing&", "&&Leading and trailing&&"},
      {"\u00dcmlaut \u2013 no ampersand", "\u00dcmlaut \u2013 no ampersand"},
      {"", ""},
  };
  // The caption is streamed with a failure so that the failing case can be told apart from the
  // others.
  for (const auto& [caption, literal] : cases) EXPECT_EQ(LiteralMenuCaption(caption), literal) << caption;
}

// Reports wait until the failing event is over and then come up in the order of their failures.
TEST(DeferredReportsTest, GivesEachKeptReportOnceOldestFirst) {
  TDeferredReports reports;
  // An empty store answers nullopt rather than an empty string.
  EXPECT_EQ(reports.TakeNext(), std::nullopt);
  reports.Keep("First.");
  reports.Keep("Second.");
  EXPECT_EQ(reports.TakeNext(), std::optional<std::string>("First."));
  // A report kept after a take joins the end of the queue, behind "Second.", and does not jump
  // ahead.
  reports.Keep("Third.");
  EXPECT_EQ(reports.TakeNext(), std::optional<std::string>("Second."));
  EXPECT_EQ(reports.TakeNext(), std::optional<std::string>("Third."));
  // Each report is handed out once; once all have been taken, the store is empty again.
  EXPECT_EQ(reports.TakeNext(), std::nullopt);
}

// --- Running a handler ---------------------------------------------------------------------------------

struct THandlerCase {
  const char* Name;
  // A captureless lambda converts to this function pointer, which is why the cases below can throw
  // from plain lambdas.
  void (*Fail)();  // nothing: the handler runs to its end
  std::vector<std::string> Reports;
};

class HandlerFailureReportTest : public ::testing::TestWithParam<THandlerCase> {};

// RunHandler takes the reporting callback first and the handler body second; the test records both
// what was reported and which steps ran.
TEST_P(HandlerFailureReportTest, AFailureStopsTheHandlerAtTheFailingStepAndIsReportedOnce) {
  std::vector<std::string> reports;
  std::vector<std::string> steps;
  RunHandler([&reports](const std::string& text) { reports.push_back(text); },
             [&steps] {
               steps.push_back("before");
               // GetParam is static in gtest's parameter interface, so the lambda can call it
               // without capturing this.
               if (GetParam().Fail != nullptr) GetParam().Fail();
               // This step is reached only when nothing was thrown; the step list proves the
               // failure stopped the body at that point.
               steps.push_back("after");
             });
  EXPECT_EQ(reports, GetParam().Reports);
  const std::vector<std::string> ran =
      GetParam().Fail != nullptr ? std::vector<std::string>{"before"} : std::vector<std::string>{"before", "after"};
  EXPECT_EQ(steps, ran);
}

// One case per kind of throw: the program's own error is given a full stop by the report-text
// rule, a standard exception reports its what() text, bad_alloc has a fixed text, and a thrown
// non-exception is reported as "Unexpected failure.".
INSTANTIATE_TEST_SUITE_P(
    Failures, HandlerFailureReportTest,
    ::testing::Values(THandlerCase{"NoFailure", nullptr, {}},
                      THandlerCase{"ProgramError",
                                   [] { throw TZelkorError("Mismatch in datapacket."); },
                                   {"Mismatch in datapacket."}},
                      THandlerCase{"ProgramErrorWithoutFullStop",
                                   [] { throw TZelkorError("Cannot create file \"services.xml\". Is a directory"); },
                                   {"Cannot create file \"services.xml\". Is a directory."}},
                      THandlerCase{"StandardException", [] { throw std::runtime_error("bad thing"); }, {"bad thing."}},
                      THandlerCase{"OutOfMemory", [] { throw std::bad_alloc(); }, {"Out of memory."}},
                      THandlerCase{"NotAnException", [] { throw 42; }, {"Unexpected failure."}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace zelkor
