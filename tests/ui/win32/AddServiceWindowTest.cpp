// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AddServiceDesign.h"
#include "Dpi.h"
#include "WindowMeasures.h"

namespace zelkor {
namespace {

using testing::CaptionWidth;
using testing::ClientGeometry;
using testing::ClientSize;

namespace design = add_service_design;

void ResizeClient(HWND window, TPixelSize size) {
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  SetWindowPos(window, nullptr, 0, 0, size.Width + (outer.right - outer.left) - client.right,
               size.Height + (outer.bottom - outer.top) - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return std::string(text.begin(), text.end());  // the captions are ASCII
}

class AddServiceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(win32::WindowDpi(Dialog.Window()), 96) << "the designs are checked at 96 dpi"; }
  TAddServiceF Dialog;
};

TEST_F(AddServiceWindowTest, ControlsStandWhereTheDesignPutsThemWithTheirCaptions) {
  EXPECT_EQ(WindowText(Dialog.Window()), "AddServiceF");
  EXPECT_EQ(ClientSize(Dialog.Window()), design::ClientSize);
  for (const design::TControl& control : design::Controls) {
    HWND handle = Dialog.Control(control.Name);
    ASSERT_NE(handle, nullptr) << control.Name;
    const TPixelRect geometry = ClientGeometry(Dialog.Window(), handle);
    if (control.TabOrder >= 0) {
      EXPECT_EQ(geometry, control.Geometry) << control.Name;
    } else {
      // A label stands where designed and grows to show its whole caption, never below its design.
      EXPECT_EQ(geometry.Left, control.Geometry.Left) << control.Name;
      EXPECT_EQ(geometry.Top, control.Geometry.Top) << control.Name;
      EXPECT_GE(geometry.Width, std::max(control.Geometry.Width, CaptionWidth(handle))) << control.Name;
      EXPECT_GE(geometry.Height, control.Geometry.Height) << control.Name;
    }
    if (control.Caption[0] != '\0') {
      EXPECT_EQ(WindowText(handle), control.Caption) << control.Name;
    }
  }
  // The machine field shows only with the box ticked.
  EXPECT_FALSE(IsWindowVisible(Dialog.Control("edRemoteMachine")) && IsWindowVisible(Dialog.Window()));
  EXPECT_EQ(GetWindowLongW(Dialog.Control("edRemoteMachine"), GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(AddServiceWindowTest, ButtonAndBoxCaptionsFitTheirDesignedWidthsWhateverTheFace) {
  // A button draws inside a two-pixel edge, the box's caption follows its 13-pixel box and a gap.
  const struct {
    const char* Name;
    int Chrome;
  } captions[] = {{"btRetrieve", 4}, {"btSave", 4}, {"cbRemoteMachine", 17}};
  for (const auto& caption : captions) {
    HWND control = Dialog.Control(caption.Name);
    EXPECT_LE(CaptionWidth(control) + caption.Chrome, ClientGeometry(Dialog.Window(), control).Width) << caption.Name;
  }
}

TEST_F(AddServiceWindowTest, ResizingKeepsEachAnchoredEdgeAtItsDistance) {
  ResizeClient(Dialog.Window(), {814, 317});  // 100 wider, 50 taller
  const struct {
    const char* Name;
    TPixelRect Expected;
  } cases[] = {
      {"lbServices", {8, 48, 337, 235}},            // taller only
      {"lbServicesSelected", {360, 48, 449, 235}},  // both ways
      {"btSave", {735, 289, 75, 25}},               // stays in the corner
      {"btRetrieve", {255, 4, 90, 25}},             // stays put
  };
  for (const auto& test : cases)
    EXPECT_EQ(ClientGeometry(Dialog.Window(), Dialog.Control(test.Name)), test.Expected) << test.Name;
  const TPixelRect hint = ClientGeometry(Dialog.Window(), Dialog.Control("Label3"));
  EXPECT_EQ(hint.Left, 8);  // the hint follows the bottom edge
  EXPECT_EQ(hint.Top, 284);
}

TEST_F(AddServiceWindowTest, TheTabOrderIsTheDesignsAndSkipsTheHiddenField) {
  ShowWindow(Dialog.Window(), SW_SHOW);
  std::vector<HWND> order;
  HWND control = Dialog.Control("lbServices");
  for (int step = 0; step < 5; ++step) {
    order.push_back(control);
    control = GetNextDlgTabItem(Dialog.Window(), control, FALSE);
  }
  const std::vector<HWND> expected{Dialog.Control("lbServices"), Dialog.Control("btRetrieve"),
                                   Dialog.Control("cbRemoteMachine"), Dialog.Control("lbServicesSelected"),
                                   Dialog.Control("btSave")};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(control, Dialog.Control("lbServices"));  // round again

  SendMessageW(Dialog.Control("cbRemoteMachine"), BM_CLICK, 0, 0);
  EXPECT_TRUE(IsWindowVisible(Dialog.Control("edRemoteMachine")));
  EXPECT_EQ(GetNextDlgTabItem(Dialog.Window(), Dialog.Control("cbRemoteMachine"), FALSE),
            Dialog.Control("edRemoteMachine"));
  SendMessageW(Dialog.Control("cbRemoteMachine"), BM_CLICK, 0, 0);
  EXPECT_FALSE(IsWindowVisible(Dialog.Control("edRemoteMachine")));
  ShowWindow(Dialog.Window(), SW_HIDE);
}

// A screen reader names a list by the label just before it in the window order; the machine field,
// captioned by the check box, is named by annotation.
TEST_F(AddServiceWindowTest, EveryListAndTheFieldIsNamed) {
  EXPECT_EQ(GetWindow(Dialog.Control("lbServices"), GW_HWNDPREV), Dialog.Control("Label1"));
  EXPECT_EQ(GetWindow(Dialog.Control("lbServicesSelected"), GW_HWNDPREV), Dialog.Control("Label2"));
  EXPECT_EQ(Dialog.AccessibleNames().WindowName(Dialog.Control("edRemoteMachine")), L"Remote Machine");
}

// Enter in the left list copies, Delete in the right list removes; the other way round nothing.
TEST_F(AddServiceWindowTest, KeysReachTheRulesOfTheListTheyArePressedIn) {
  for (const char* name : {"Spooler", "EventLog"}) Dialog.lbServices().Append(name, std::make_unique<TString>(name));
  SendMessageW(Dialog.Control("lbServices"), LB_SETSEL, TRUE, 1);
  const struct {
    const char* List;
    WPARAM Key;
    int LeftCount;
    int RightCount;
  } steps[] = {
      {"lbServices", VK_DELETE, 2, 0},         {"lbServices", VK_RETURN, 2, 1},
      {"lbServices", VK_RETURN, 2, 2},         {"lbServicesSelected", VK_RETURN, 2, 2},
      {"lbServicesSelected", VK_DELETE, 2, 2},  // nothing selected there yet
  };
  for (const auto& step : steps) {
    SendMessageW(Dialog.Control(step.List), WM_KEYDOWN, step.Key, 0);
    EXPECT_EQ(Dialog.lbServices().Count(), step.LeftCount) << step.List << " " << step.Key;
    EXPECT_EQ(Dialog.lbServicesSelected().Count(), step.RightCount) << step.List << " " << step.Key;
  }
  EXPECT_EQ(Dialog.lbServicesSelected().Object(1)->Value, "EventLog");
  EXPECT_NE(Dialog.lbServicesSelected().Object(1), Dialog.lbServices().Object(1));  // a copy of its own
  SendMessageW(Dialog.Control("lbServicesSelected"), LB_SETSEL, TRUE, 0);
  SendMessageW(Dialog.Control("lbServicesSelected"), WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Dialog.lbServicesSelected().Count(), 1);
}

// A drag from the left list dropped on the right one copies the selection; Esc before the drop, to
// the list or as the dialog's cancel, gives the drag up and the release then drops nothing.
TEST_F(AddServiceWindowTest, EscDuringADragCancelsIt) {
  ShowWindow(Dialog.Window(), SW_SHOW);
  UpdateWindow(Dialog.Window());
  HWND source = Dialog.Control("lbServices");
  HWND target = Dialog.Control("lbServicesSelected");
  const struct {
    const char* Name;
    bool Esc;
    bool AsCancel;
    int Dropped;
  } cases[] = {{"no Esc", false, false, 1}, {"Esc in the list", true, false, 0}, {"Esc as the dialog's cancel", true, true, 0}};
  for (const auto& c : cases) {
    Dialog.lbServices().Clear();
    Dialog.lbServicesSelected().Clear();
    Dialog.lbServices().Append("Spooler", std::make_unique<TString>("Spooler"));
    RECT entry{};
    SendMessageW(source, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&entry));
    const POINT press{entry.left + 5, (entry.top + entry.bottom) / 2};
    SendMessageW(source, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
    SendMessageW(source, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + 30, press.y + 30));
    if (c.Esc && c.AsCancel) SendMessageW(Dialog.Window(), WM_COMMAND, IDCANCEL, 0);
    if (c.Esc && !c.AsCancel) SendMessageW(source, WM_KEYDOWN, VK_ESCAPE, 0);
    RECT drop{};
    GetWindowRect(target, &drop);
    POINT release{(drop.left + drop.right) / 2, (drop.top + drop.bottom) / 2};
    ScreenToClient(source, &release);
    SendMessageW(source, WM_LBUTTONUP, 0, MAKELPARAM(release.x, release.y));
    EXPECT_EQ(Dialog.lbServicesSelected().Count(), c.Dropped) << c.Name;
    EXPECT_EQ(GetCapture(), nullptr) << c.Name;
  }
  ShowWindow(Dialog.Window(), SW_HIDE);
}

// After Alt+Tab the control that had the focus has it again, so Enter and Delete act at once.
TEST_F(AddServiceWindowTest, ActivatedAgainTheDialogGivesTheFocusBackToItsControl) {
  ShowWindow(Dialog.Window(), SW_SHOW);
  HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 700, 0, 50, 50, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  for (const char* name : {"lbServicesSelected", "btSave", "lbServices"}) {
    SetActiveWindow(Dialog.Window());
    SetFocus(Dialog.Control(name));
    SetActiveWindow(other);
    ASSERT_NE(GetActiveWindow(), Dialog.Window()) << name;
    SetActiveWindow(Dialog.Window());
    EXPECT_EQ(GetFocus(), Dialog.Control(name)) << name;
  }
  DestroyWindow(other);
  ShowWindow(Dialog.Window(), SW_HIDE);
}

TEST_F(AddServiceWindowTest, TheCloseBoxEndsTheDialogButKeepsItForTheHandOver) {
  SendMessageW(Dialog.Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(Dialog.Closed());
  EXPECT_TRUE(IsWindow(Dialog.Window()));
  // Esc and Enter outside the lists do not close it (no cancel, no default button).
  TAddServiceF other;
  SendMessageW(other.Window(), WM_COMMAND, IDCANCEL, 0);
  SendMessageW(other.Window(), WM_COMMAND, IDOK, 0);
  EXPECT_FALSE(other.Closed());
}

}  // namespace
}  // namespace zelkor
