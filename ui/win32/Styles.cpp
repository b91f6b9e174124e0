// SPDX-License-Identifier: GPL-3.0-or-later
#include "Styles.h"

#include <windows.h>
#include <commctrl.h>

#include "ErrorReportText.h"
#include "VisualStyles.h"
#include "platform/win32/WideText.h"

namespace zelkor::win32 {
namespace {

using TTaskDialogIndirect = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

void ShowStyleNotFound(const std::string& name) {
  const std::wstring title = WideFromUtf8(ApplicationTitleText);
  const std::wstring text = WideFromUtf8(StyleNotFoundText(name));
  // Task dialogs come with the common controls of version 6 only; looked up rather than linked so the
  // program still starts (with a plain message box) where an older version is loaded.
  HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  const auto taskDialog = controls != nullptr ? reinterpret_cast<TTaskDialogIndirect>(reinterpret_cast<void*>(
                                                    GetProcAddress(controls, "TaskDialogIndirect")))
                                              : nullptr;
  if (taskDialog != nullptr) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
    config.pszWindowTitle = title.c_str();
    config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = text.c_str();
    if (SUCCEEDED(taskDialog(&config, nullptr, nullptr, nullptr))) return;
  }
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_ICONERROR | MB_OK);
}

}  // namespace

bool TrySetStyle(const std::string& name, bool showFailureDialog) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_WIN95_CLASSES;
  // The controls are registered whatever the name: without a style the default look still needs them.
  const bool registered = InitCommonControlsEx(&controls) != FALSE;
  const bool applied = IsBuiltInStyle(name) && registered;
  if (!applied && showFailureDialog) ShowStyleNotFound(name);
  return applied;
}

}  // namespace zelkor::win32
