// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddService.h"

#include <windowsx.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "AddServiceDesign.h"
#include "Dpi.h"
#include "ErrorReportText.h"
#include "WindowObject.h"
#include "platform/win32/WideText.h"

namespace zelkor {
namespace {

namespace design = add_service_design;
using win32::Scaled;
using win32::WideFromUtf8;

constexpr wchar_t ClassName[] = L"ZelkorServiceMonitor.AddServiceF";
constexpr DWORD Style = WS_OVERLAPPEDWINDOW & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
constexpr DWORD ExStyle = WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME;
constexpr UINT_PTR ListSubclassId = 1;
// Control ids: the design's index plus this (clear of IDOK and IDCANCEL, which the dialog manager sends
// for Enter and Esc).
constexpr WORD FirstControlId = 100;

enum TControlIndex : std::size_t {
  ixlbServices,
  ixbtRetrieve,
  ixcbRemoteMachine,
  ixedRemoteMachine,
  ixlbServicesSelected,
  ixbtSave,
  ixLabel1,
  ixLabel2,
  ixLabel3,
};
struct TControlKind {
  const wchar_t* ClassName;
  DWORD Style;
  DWORD ExStyle;
};

TControlKind KindOf(std::size_t index) {
  constexpr DWORD list = WS_VSCROLL | WS_TABSTOP | LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
  switch (index) {
    case ixlbServices:
    case ixlbServicesSelected: return {L"LISTBOX", list, WS_EX_CLIENTEDGE};
    case ixbtRetrieve:
    case ixbtSave: return {L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0};
    case ixcbRemoteMachine: return {L"BUTTON", WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case ixedRemoteMachine: return {L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    default: return {L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0};
  }
}

TPointerEvent PointerEvent(WPARAM wParam, LPARAM lParam, bool leftButton) {
  TPointerEvent event;
  event.X = GET_X_LPARAM(lParam);
  event.Y = GET_Y_LPARAM(lParam);
  event.LeftButton = leftButton;
  event.Shift = (wParam & MK_SHIFT) != 0;
  event.Ctrl = (wParam & MK_CONTROL) != 0;
  return event;
}

TDialogKey DialogKey(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_RETURN: return TDialogKey::Enter;
    case VK_DELETE: return TDialogKey::Delete;
    case VK_ESCAPE: return TDialogKey::Escape;
    default: return TDialogKey::Other;
  }
}

}  // namespace

void TAddServiceF::AddService(TServices& pServices, HWND owner) {
  RunAddServiceDialog(pServices, [owner] { return std::make_unique<TAddServiceF>(owner); });
}

TAddServiceF::TAddServiceF(HWND owner) : FOwner(owner) {
  win32::RegisterWindowClass(ClassName, &TAddServiceF::WindowProc, COLOR_BTNFACE);
  const int dpi = owner != nullptr ? win32::WindowDpi(owner) : win32::SystemDpi();
  const TPixelSize outer = win32::OuterSizeForClient(Scaled(design::ClientSize, dpi), Style, ExStyle, dpi);
  const std::wstring caption = WideFromUtf8(design::Caption);
  // The window procedure keeps this object from WM_NCCREATE on; FWindow takes the handle after.
  HWND window = CreateWindowExW(ExStyle, ClassName, caption.c_str(), Style, CW_USEDEFAULT, CW_USEDEFAULT, outer.Width,
                                outer.Height, owner, nullptr, GetModuleHandleW(nullptr), this);
  if (window == nullptr) throw std::runtime_error("Cannot create the add-services dialog");
  FWindow.Reset(window);
  CreateControls();
  // The design's size is the client area at the monitor's resolution the window actually got.
  const int actualDpi = win32::WindowDpi(window);
  if (actualDpi != dpi) {
    const TPixelSize resized = win32::OuterSizeForClient(Scaled(design::ClientSize, actualDpi), Style, ExStyle, actualDpi);
    SetWindowPos(window, nullptr, 0, 0, resized.Width, resized.Height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  LayOut();
}

TAddServiceF::~TAddServiceF() {
  // While the logic and the lists' adapters still exist: WM_DESTROY runs FormDestroy.
  FWindow.Reset();
}

HWND TAddServiceF::Control(const char* name) const {
  for (std::size_t index = 0; index < ControlCount; ++index)
    if (std::strcmp(design::Controls[index].Name, name) == 0) return FControls[index];
  return nullptr;
}

void TAddServiceF::CreateControls() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Created in the design's tab order, which is the window order the dialog's Tab follows. Each list's
  // label comes just before its list, where a screen reader looks for a control's name; labels take
  // no focus, so the tab order stays the design's.
  constexpr std::array<std::size_t, ControlCount> creationOrder{
      ixLabel1, ixlbServices, ixbtRetrieve, ixcbRemoteMachine, ixedRemoteMachine, ixLabel2, ixlbServicesSelected,
      ixbtSave, ixLabel3};
  for (const std::size_t index : creationOrder) {
    const design::TControl& control = design::Controls[index];
    const TControlKind kind = KindOf(index);
    const DWORD visible = index == ixedRemoteMachine ? 0 : WS_VISIBLE;  // the field shows with the box
    const std::wstring caption = WideFromUtf8(control.Caption);
    FControls[index] = CreateWindowExW(kind.ExStyle, kind.ClassName, caption.c_str(), WS_CHILD | visible | kind.Style,
                                       0, 0, 0, 0, FWindow.Get(),
                                       reinterpret_cast<HMENU>(static_cast<UINT_PTR>(FirstControlId + index)),
                                       instance, nullptr);
    if (FControls[index] == nullptr) throw std::runtime_error("Cannot create the dialog's controls");
  }
  // The field's caption is the check box before it, which is no label a screen reader looks for.
  FAccessibleNames.SetWindowName(FControls[ixedRemoteMachine], WideFromUtf8(design::cbRemoteMachine.Caption));
  FServicesEntries.Attach(FControls[ixlbServices]);
  FSelectedEntries.Attach(FControls[ixlbServicesSelected]);
  SetWindowSubclass(FControls[ixlbServices], &TAddServiceF::ListProc, ListSubclassId, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(FControls[ixlbServicesSelected], &TAddServiceF::ListProc, ListSubclassId,
                    reinterpret_cast<DWORD_PTR>(this));
  ApplyFont();
}

// The sizes are fixed in pixels for Tahoma; a wider stand-in (where Tahoma is missing, or Wine's own)
// would cut the button and box captions short, so its glyphs are narrowed until they fit.
void TAddServiceF::ApplyFont() {
  const int dpi = win32::WindowDpi(FWindow.Get());
  win32::TOwnedFont font = win32::CreateDesignFont(design::FontFamily, design::FontPoints, dpi);
  const int naturalWidth = AverageCharWidth(font.Get());
  for (const int percent : {90, 80}) {
    if (CaptionsFit(font.Get(), dpi) || naturalWidth <= 0) break;
    font = win32::CreateDesignFont(design::FontFamily, design::FontPoints, dpi, naturalWidth * percent / 100);
  }
  for (HWND control : FControls) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
  // The controls let go of the old font above before it is deleted here.
  FFont = std::move(font);
}

int TAddServiceF::AverageCharWidth(HFONT font) const {
  HDC context = GetDC(FWindow.Get());
  if (context == nullptr) return 0;
  const HGDIOBJ previous = SelectObject(context, font);
  TEXTMETRICW metrics{};
  const bool measured = GetTextMetricsW(context, &metrics) != FALSE;
  SelectObject(context, previous);
  ReleaseDC(FWindow.Get(), context);
  return measured ? metrics.tmAveCharWidth : 0;
}

// Whether the push buttons and the check box show their whole captions at their designed widths: a
// button draws its caption inside a two-pixel edge, a check box after its box and a small gap.
bool TAddServiceF::CaptionsFit(HFONT font, int dpi) const {
  const int edge = MulDiv(2, dpi, 96);
  const int box = MulDiv(13 + 4, dpi, 96);
  const std::pair<std::size_t, int> captions[] = {{ixbtRetrieve, 2 * edge}, {ixbtSave, 2 * edge}, {ixcbRemoteMachine, box}};
  for (const auto& [index, chrome] : captions) {
    if (CaptionExtent(FControls[index], font).Width + chrome > Scaled(design::Controls[index].Geometry, dpi).Width)
      return false;
  }
  return true;
}

void TAddServiceF::LayOut() {
  RECT client{};
  GetClientRect(FWindow.Get(), &client);
  const int dpi = win32::WindowDpi(FWindow.Get());
  const TPixelSize designSize = Scaled(design::ClientSize, dpi);
  const TPixelSize clientSize{client.right - client.left, client.bottom - client.top};
  for (std::size_t index = 0; index < ControlCount; ++index) {
    const design::TControl& control = design::Controls[index];
    TPixelRect designed = Scaled(control.Geometry, dpi);
    if (control.TabOrder < 0) {
      // Captions size themselves to their text, as a designer's labels do; the designed size is the least.
      const TPixelSize text = CaptionExtent(FControls[index], FFont.Get());
      designed.Width = std::max(designed.Width, text.Width);
      designed.Height = std::max(designed.Height, text.Height);
    }
    const TPixelRect place = Anchored(designed, control.Anchors, designSize, clientSize);
    MoveWindow(FControls[index], place.Left, place.Top, place.Width, place.Height, TRUE);
  }
}

TPixelSize TAddServiceF::CaptionExtent(HWND control, HFONT font) const {
  const int length = GetWindowTextLengthW(control);
  std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(GetWindowTextW(control, caption.data(), length + 1)));
  HDC context = GetDC(control);
  if (context == nullptr) return {};
  const HGDIOBJ previous = SelectObject(context, font);
  SIZE extent{};
  GetTextExtentPoint32W(context, caption.c_str(), static_cast<int>(caption.size()), &extent);
  SelectObject(context, previous);
  ReleaseDC(control, context);
  return {extent.cx, extent.cy};
}

void TAddServiceF::ShowModal() {
  FClosed = false;
  const bool disableOwner = FOwner != nullptr && IsWindowEnabled(FOwner);
  if (disableOwner) EnableWindow(FOwner, FALSE);
  ShowWindow(FWindow.Get(), SW_SHOW);
  SetForegroundWindow(FWindow.Get());
  SetFocus(FControls[ixlbServices]);
  MSG message{};
  while (!FClosed) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // The program is ending: close the dialog and let the outer loop see the quit too.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (!IsDialogMessageW(FWindow.Get(), &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  FClosed = true;
  // Enabled again before the dialog hides, so the owner becomes the active window again.
  if (disableOwner) EnableWindow(FOwner, TRUE);
  ShowWindow(FWindow.Get(), SW_HIDE);
}

bool TAddServiceF::RemoteMachineChecked() const {
  return SendMessageW(FControls[ixcbRemoteMachine], BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::string TAddServiceF::RemoteMachineText() const {
  HWND field = FControls[ixedRemoteMachine];
  std::vector<wchar_t> text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
  const int length = GetWindowTextW(field, text.data(), static_cast<int>(text.size()));
  return win32::Utf8FromWide(std::wstring_view(text.data(), static_cast<std::size_t>(length)));
}

void TAddServiceF::SetRemoteMachineVisible(bool visible) {
  ShowWindow(FControls[ixedRemoteMachine], visible ? SW_SHOW : SW_HIDE);
}

void TAddServiceF::BeginWait() {
  if (FWaitDepth++ == 0) FCursorBeforeWait = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void TAddServiceF::EndWait() {
  if (FWaitDepth > 0 && --FWaitDepth == 0) SetCursor(FCursorBeforeWait);
}

void TAddServiceF::CloseDialog() {
  FClosed = true;
  // Wakes the modal loop so it sees the dialog closed.
  PostMessageW(FWindow.Get(), WM_NULL, 0, 0);
}

void TAddServiceF::ReportError(const std::string& text) { FReports.Post(FWindow.Get(), text); }

LRESULT CALLBACK TAddServiceF::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return win32::DispatchToWindowObject(window, message, wParam, lParam, &TAddServiceF::HandleMessage, &TAddServiceF::FReports);
}

LRESULT TAddServiceF::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED && FControls[ixlbServices] != nullptr) LayOut();
      return 0;
    case WM_COMMAND:
      HandleCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      // A plain window (not a dialog box) forgets its focused control when deactivated: keep it, so
      // that after Alt+Tab Enter and Delete reach the list they were meant for at once.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) FFocusBeforeDeactivation = focus;
      }
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFOCUS:
      if (FFocusBeforeDeactivation != nullptr && IsWindow(FFocusBeforeDeactivation) &&
          IsWindowVisible(FFocusBeforeDeactivation) && IsWindowEnabled(FFocusBeforeDeactivation))
        SetFocus(FFocusBeforeDeactivation);
      return 0;
    case WM_CLOSE:
      // The close box ends the dialog like "Salvar": the hand-over follows, however it was closed.
      CloseDialog();
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      ApplyFont();
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      LayOut();
      return 0;
    }
    case win32::TPendingReports::Message:
      FReports.ShowNext(window);
      return 0;
    case WM_DESTROY:
      FLogic.FormDestroy();
      return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void TAddServiceF::HandleCommand(WORD id, WORD code) {
  if (id == IDCANCEL && FDragging) {
    // Esc gives up a drag under way; otherwise it does nothing in this dialog.
    CancelDrag();
    return;
  }
  if (id == IDOK || id == IDCANCEL) {
    // Enter or Esc outside the lists, as the dialog manager passes them on.
    HWND focus = GetFocus();
    const TDialogButton focused = focus == FControls[ixbtRetrieve] ? TDialogButton::btRetrieve
                                  : focus == FControls[ixbtSave]   ? TDialogButton::btSave
                                                                   : TDialogButton::None;
    const TDialogButton click =
        TAddServiceLogic::DialogKeyDown(id == IDOK ? TDialogKey::Enter : TDialogKey::Escape, focused);
    if (click != TDialogButton::None)
      SendMessageW(FControls[click == TDialogButton::btRetrieve ? ixbtRetrieve : ixbtSave], BM_CLICK, 0, 0);
    return;
  }
  if (code != BN_CLICKED) return;
  if (id == FirstControlId + ixbtRetrieve)
    FLogic.btRetrieveClick();
  else if (id == FirstControlId + ixcbRemoteMachine)
    FLogic.cbRemoteMachineClick();
  else if (id == FirstControlId + ixbtSave)
    FLogic.btSaveClick();
}

LRESULT CALLBACK TAddServiceF::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR self) {
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, &TAddServiceF::ListProc, ListSubclassId);
  auto* dialog = reinterpret_cast<TAddServiceF*>(self);
  try {
    return dialog->HandleListMessage(list, message, wParam, lParam);
  } catch (...) {
    try {
      dialog->FReports.Post(dialog->FWindow.Get(), CaughtErrorReportText());
    } catch (...) {
    }
    return 0;
  }
}

LRESULT TAddServiceF::HandleListMessage(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  const bool source = list == FControls[ixlbServices];
  switch (message) {
    case WM_GETDLGCODE: {
      // Enter in the left list is the list's own key, not the dialog's.
      const auto* keyMessage = reinterpret_cast<const MSG*>(lParam);
      const LRESULT code = DefSubclassProc(list, message, wParam, lParam);
      if (source && keyMessage != nullptr && keyMessage->message == WM_KEYDOWN && keyMessage->wParam == VK_RETURN)
        return code | DLGC_WANTMESSAGE;
      return code;
    }
    case WM_KEYDOWN:
      if (FDragging && wParam == VK_ESCAPE) {
        CancelDrag();
        return 0;
      }
      if (source)
        FLogic.lbServicesKeyDown(DialogKey(wParam));
      else
        FLogic.lbServicesSelectedKeyDown(DialogKey(wParam));
      return DefSubclassProc(list, message, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_SETCURSOR:
      if (source) return HandleSourceMouse(list, message, wParam, lParam);
      return DefSubclassProc(list, message, wParam, lParam);
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP: {
      // Both lists: the selection belongs to the left button alone.
      TPointerEvent event = PointerEvent(wParam, lParam, false);
      event.OtherButton = true;
      if (TListPressRules::AnyList(event) == TListPressRules::TAnswer::LeaveAlone) return 0;
      return DefSubclassProc(list, message, wParam, lParam);
    }
    default: return DefSubclassProc(list, message, wParam, lParam);
  }
}

// The left list's presses, moves and releases go through the press rules, which decide between the
// list box's own extended selection, keeping the selection, a plain click and a drag.
LRESULT TAddServiceF::HandleSourceMouse(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, lParam);
      const bool onEntry = HIWORD(hit) == 0 && LOWORD(hit) < FServicesEntries.Count();
      const bool onSelected = onEntry && SendMessageW(list, LB_GETSEL, LOWORD(hit), 0) > 0;
      const TListPressRules::TAnswer answer = FPressRules.Press(PointerEvent(wParam, lParam, true), onSelected);
      if (answer == TListPressRules::TAnswer::LeaveAlone) {
        SetFocus(list);
        SetCapture(list);
        FOwnCapture = true;
        return 0;
      }
      FOwnCapture = false;
      return DefSubclassProc(list, message, wParam, lParam);
    }
    case WM_MOUSEMOVE: {
      const bool leftDown = (wParam & MK_LBUTTON) != 0;
      if (FDragging) {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(list, &screen);
        SetCursor(LoadCursorW(nullptr, OverDropTarget(screen) ? IDC_HAND : IDC_NO));
        return 0;
      }
      const TListPressRules::TAnswer answer = FPressRules.Move(PointerEvent(wParam, lParam, leftDown));
      if (answer == TListPressRules::TAnswer::StartDrag) {
        // The list box stops its own tracking when it loses the capture; the drag takes it over.
        FOwnCapture = false;
        if (GetCapture() == list) ReleaseCapture();
        FDragging = true;
        SetCapture(list);
        SetCursor(LoadCursorW(nullptr, IDC_NO));
        return 0;
      }
      if (answer == TListPressRules::TAnswer::LeaveAlone || FOwnCapture) return 0;
      return DefSubclassProc(list, message, wParam, lParam);
    }
    case WM_LBUTTONUP: {
      const TListPressRules::TAnswer answer = FPressRules.Release(PointerEvent(wParam, lParam, true));
      if (FDragging) {
        POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ClientToScreen(list, &screen);
        EndDrag(true, screen);
        return 0;
      }
      if (FOwnCapture) {
        FOwnCapture = false;
        if (GetCapture() == list) ReleaseCapture();
        if (answer == TListPressRules::TAnswer::ClickPlainly) {
          const LPARAM at = MAKELPARAM(FPressRules.PressX(), FPressRules.PressY());
          DefSubclassProc(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
          DefSubclassProc(list, WM_LBUTTONUP, 0, at);
        }
        return 0;
      }
      if (answer == TListPressRules::TAnswer::LeaveAlone) {
        if (GetCapture() == list) ReleaseCapture();
        return 0;
      }
      return DefSubclassProc(list, message, wParam, lParam);
    }
    case WM_CAPTURECHANGED:
      if (FDragging) {
        // Someone else took the pointer: the drag ends without a drop.
        FDragging = false;
        FPressRules.Release(TPointerEvent{});
        return 0;
      }
      FOwnCapture = false;
      return DefSubclassProc(list, message, wParam, lParam);
    case WM_SETCURSOR:
      if (FDragging) return TRUE;
      return DefSubclassProc(list, message, wParam, lParam);
    default: return DefSubclassProc(list, message, wParam, lParam);
  }
}

bool TAddServiceF::OverDropTarget(POINT screenPoint) {
  return WindowFromPoint(screenPoint) == FControls[ixlbServicesSelected] &&
         FLogic.lbServicesSelectedDragOver(&FServicesEntries);
}

void TAddServiceF::CancelDrag() {
  FDragging = false;  // before the capture goes, as in EndDrag
  FPressRules.Release(TPointerEvent{});
  ReleaseCapture();
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void TAddServiceF::EndDrag(bool drop, POINT screenPoint) {
  const bool accepted = drop && OverDropTarget(screenPoint);
  FDragging = false;  // before the capture goes, so losing it is not taken for a cancelled drag
  ReleaseCapture();
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  if (accepted) FLogic.lbServicesSelectedDragDrop(FServicesEntries);
}

}  // namespace zelkor
