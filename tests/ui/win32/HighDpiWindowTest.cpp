// SPDX-License-Identifier: GPL-3.0-or-later
// The windows at the resolution the system runs at: the designs' 96-dpi pixels scaled, the state
// pictures at the screen's small-icon size, every caption whole. The wine tier runs these at 96, 144
// and 192 dpi; a change of resolution while running is sent as the system sends it.

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "AddService.h"
#include "AddServiceDesign.h"
#include "ApplicationWindow.h"
#include "Config.h"
#include "ConfigDesign.h"
#include "Dpi.h"
#include "WindowMeasures.h"
#include "StatePictures.h"

namespace zelkor {
namespace {

using testing::CaptionWidth;
using testing::ClientGeometry;
using testing::ClientSize;

using win32::Scaled;

int ListPictureSize(HWND list) {
  int width = 0;
  int height = 0;
  ImageList_GetIconSize(ListView_GetImageList(list, LVSIL_SMALL), &width, &height);
  return width;
}

class HighDpiWindowTest : public ::testing::Test {
 protected:
  HighDpiWindowTest() : Application("Zelkor Service Monitor"), ConfigF(std::in_place, Application.Handle()) {}
  ~HighDpiWindowTest() override {
    ConfigF.reset();
    MSG quit{};
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  }
  win32::TApplicationWindow Application;
  std::optional<TConfigF> ConfigF;
};

TEST_F(HighDpiWindowTest, TheMainWindowItsColumnsAndPicturesScaleWithTheScreen) {
  const int dpi = win32::WindowDpi(ConfigF->Window());
  RecordProperty("dpi", dpi);
  EXPECT_EQ(ClientSize(ConfigF->Window()), Scaled(TPixelSize{config_design::ClientWidth, config_design::ClientHeight}, dpi));
  EXPECT_EQ(ConfigF->ColumnWidth(0), Scaled(config_design::Columns[0].Width, dpi));
  EXPECT_EQ(ConfigF->ColumnWidth(1), Scaled(config_design::Columns[1].Width, dpi));
  EXPECT_EQ(ListPictureSize(ConfigF->ListView()), win32::StatePictureSize(dpi));
  EXPECT_EQ(ConfigF->StatePictures().TraySize(), win32::StatePictureSize(win32::SystemDpi()));
}

TEST_F(HighDpiWindowTest, ADpiChangeScalesTheColumnsAndThePicturesOfTheList) {
  HWND window = ConfigF->Window();
  const int dpi = win32::WindowDpi(window);
  // One step up (96 to 120, 192 to 240): the window still fits the test's screen.
  const int higher = dpi + dpi / 4;
  const int service = ConfigF->ColumnWidth(0);
  const int machine = ConfigF->ColumnWidth(1);
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT suggested{outer.left, outer.top, outer.left + MulDiv(outer.right - outer.left, higher, dpi),
                 outer.top + MulDiv(outer.bottom - outer.top, higher, dpi)};
  SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(higher, higher), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(ConfigF->ColumnWidth(0), MulDiv(service, higher, dpi));
  EXPECT_EQ(ConfigF->ColumnWidth(1), MulDiv(machine, higher, dpi));
  EXPECT_EQ(ListPictureSize(ConfigF->ListView()), win32::StatePictureSize(higher));
  // "Path" takes what the window's new width leaves.
  EXPECT_EQ(ConfigF->ColumnWidth(2), ConfigF->ListOuterWidth() - ConfigF->ColumnWidth(0) - ConfigF->ColumnWidth(1));
}

TEST(HighDpiDialogTest, TheDialogsControlsScaleAndEveryCaptionFits) {
  TAddServiceF dialog;
  const int dpi = win32::WindowDpi(dialog.Window());
  EXPECT_EQ(ClientSize(dialog.Window()), Scaled(add_service_design::ClientSize, dpi));
  for (const add_service_design::TControl& control : add_service_design::Controls) {
    HWND handle = dialog.Control(control.Name);
    ASSERT_NE(handle, nullptr) << control.Name;
    const TPixelRect geometry = ClientGeometry(dialog.Window(), handle);
    const TPixelRect designed = Scaled(control.Geometry, dpi);
    if (control.TabOrder >= 0) {
      EXPECT_EQ(geometry, designed) << control.Name;
    } else {
      EXPECT_EQ(geometry.Left, designed.Left) << control.Name;
      EXPECT_EQ(geometry.Top, designed.Top) << control.Name;
      EXPECT_GE(geometry.Width, std::max(designed.Width, CaptionWidth(handle))) << control.Name;
    }
  }
  // A button draws inside a two-pixel edge, the box's caption follows its 13-pixel box and a gap.
  const struct {
    const char* Name;
    int Chrome;
  } captions[] = {{"btRetrieve", 4}, {"btSave", 4}, {"cbRemoteMachine", 17}};
  for (const auto& caption : captions) {
    HWND control = dialog.Control(caption.Name);
    EXPECT_LE(CaptionWidth(control) + Scaled(caption.Chrome, dpi), ClientGeometry(dialog.Window(), control).Width)
        << caption.Name << " at " << dpi << " dpi";
  }
}

}  // namespace
}  // namespace zelkor
