// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The add-services dialog of the Windows build: a modal top-level window built from the dialog's
// design, whose controls feed TAddServiceLogic and do what it asks. Its two list boxes carry the key
// names as item data, owned by the dialog.

#include <windows.h>

#include <array>

#include "AccessibleNames.h"
#include "AddServiceLogic.h"
#include "Anchors.h"
#include "AddServiceView.h"
#include "Handles.h"
#include "ListBoxEntries.h"
#include "ListPressRules.h"
#include "PendingReports.h"

namespace zelkor {

class TServices;

class TAddServiceF final : public TAddServiceDialog, public TAddServiceView {
 public:
  // Creates the dialog, runs it modally over owner (disabled meanwhile), hands every entry of the right
  // list over to pServices in order, and destroys the dialog, also when a hand-over raises; the error
  // then travels on, and what was handed over before it stays added.
  static void AddService(TServices& pServices, HWND owner = nullptr);

  // A new, hidden dialog: both lists empty, the box cleared, the machine field empty and hidden.
  explicit TAddServiceF(HWND owner = nullptr);
  // Destroys the window, which frees the key names attached to both lists (FormDestroy).
  ~TAddServiceF() override;
  TAddServiceF(const TAddServiceF&) = delete;
  TAddServiceF& operator=(const TAddServiceF&) = delete;

  // Shows the dialog and dispatches messages until it is closed; then hides it (it stays alive until
  // destroyed, so what it holds can still be handed over).
  void ShowModal() override;

  HWND Window() const { return FWindow.Get(); }
  // A control by its design name ("lbServices", "btSave" ...), or nullptr.
  HWND Control(const char* name) const;
  // The names given to controls without a label of their own, for the tests.
  const win32::TAccessibleNames& AccessibleNames() const { return FAccessibleNames; }
  TAddServiceLogic& Logic() override { return FLogic; }
  bool Closed() const { return FClosed; }

  // TAddServiceView
  TSelectableEntryList& lbServices() override { return FServicesEntries; }
  TSelectableEntryList& lbServicesSelected() override { return FSelectedEntries; }
  bool RemoteMachineChecked() const override;
  std::string RemoteMachineText() const override;
  void SetRemoteMachineVisible(bool visible) override;
  void BeginWait() override;
  void EndWait() override;
  void CloseDialog() override;
  void ReportError(const std::string& text) override;

 private:
  static constexpr std::size_t ControlCount = 9;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleListMessage(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleSourceMouse(HWND list, UINT message, WPARAM wParam, LPARAM lParam);
  void HandleCommand(WORD id, WORD code);
  void CreateControls();
  void ApplyFont();
  void LayOut();
  // The caption of a control as this font draws it.
  TPixelSize CaptionExtent(HWND control, HFONT font) const;
  int AverageCharWidth(HFONT font) const;
  bool CaptionsFit(HFONT font, int dpi) const;
  void EndDrag(bool drop, POINT screenPoint);
  // Esc: the drag ends where it is, without a drop.
  void CancelDrag();
  bool OverDropTarget(POINT screenPoint);

  HWND FOwner;
  // Outlives the window, whose controls it names.
  win32::TAccessibleNames FAccessibleNames;
  win32::TOwnedWindow FWindow;
  win32::TOwnedFont FFont;
  // In the design's order: the tab order first, then the labels (created in another order, see
  // CreateControls).
  std::array<HWND, ControlCount> FControls{};
  win32::TListBoxEntries FServicesEntries;
  win32::TListBoxEntries FSelectedEntries;
  TAddServiceLogic FLogic{*this};
  win32::TPendingReports FReports;

  TListPressRules FPressRules;
  bool FOwnCapture = false;  // the press rules kept the list box's own handling out of this press
  bool FDragging = false;
  // The control that had the focus when the dialog was last deactivated; it gets it back.
  HWND FFocusBeforeDeactivation = nullptr;
  bool FClosed = false;
  int FWaitDepth = 0;
  HCURSOR FCursorBeforeWait = nullptr;
};

}  // namespace zelkor
