// SPDX-License-Identifier: GPL-3.0-or-later
// The GUIDs of oleacc.h are defined in this one file.
#include <initguid.h>

#include "AccessibleNames.h"

#include <objbase.h>
#include <oleacc.h>

namespace zelkor::win32 {
namespace {

// The child id of a menu item or a list view's row in its control's accessible object: its
// position, counted from 1.
DWORD ChildId(int position) { return static_cast<DWORD>(position + 1); }

}  // namespace

void TAccessibleNames::TRelease::operator()(IAccPropServices* services) const { services->Release(); }

// COM is balanced only when it was set up here; S_FALSE (already set up the same way) also counts
// as success and still needs its CoUninitialize, while a thread set up in another mode fails and
// is left alone.
TAccessibleNames::TAccessibleNames() {
  // The window thread is a single-threaded apartment; where COM was set up otherwise already, the
  // service is still asked for under that setup.
  FComInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  IAccPropServices* services = nullptr;
  // Without the service FServices stays empty, and the maps alone keep the names, so the getters
  // still answer.
  if (SUCCEEDED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                 reinterpret_cast<void**>(&services))) &&
      services != nullptr)
    FServices.reset(services);
}

TAccessibleNames::~TAccessibleNames() {
  if (FServices) {
    MSAAPROPID property = PROPID_ACC_NAME;
    // Each annotation given is taken back before the service is released, so no name outlives this
    // object.
    for (const auto& [item, name] : FMenuItemNames) FServices->ClearHmenuProps(item.first, ChildId(item.second), &property, 1);
    for (const auto& [window, name] : FWindowNames) FServices->ClearHwndProps(window, OBJID_CLIENT, CHILDID_SELF, &property, 1);
    for (const auto& [item, name] : FItemNames)
      FServices->ClearHwndProps(item.first, OBJID_CLIENT, ChildId(item.second), &property, 1);
  }
  // The interface goes while COM is still set up; CoUninitialize comes only after.
  FServices.reset();
  if (FComInitialized) CoUninitialize();
}

// A name given twice for the same position replaces the first. Position 2 is annotated as child id
// 3, because id 0 is the menu itself.
void TAccessibleNames::SetMenuItemName(HMENU menu, int position, const std::wstring& name) {
  FMenuItemNames[{menu, position}] = name;
  if (FServices) FServices->SetHmenuPropStr(menu, ChildId(position), PROPID_ACC_NAME, name.c_str());
}

void TAccessibleNames::ClearMenuItemName(HMENU menu, int position) {
  // A position never named has nothing to take back from the service.
  if (FMenuItemNames.erase({menu, position}) == 0 || !FServices) return;
  MSAAPROPID property = PROPID_ACC_NAME;
  FServices->ClearHmenuProps(menu, ChildId(position), &property, 1);
}

void TAccessibleNames::SetWindowName(HWND window, const std::wstring& name) {
  FWindowNames[window] = name;
  if (FServices) FServices->SetHwndPropStr(window, OBJID_CLIENT, CHILDID_SELF, PROPID_ACC_NAME, name.c_str());
}

void TAccessibleNames::SetItemName(HWND window, int item, const std::wstring& name) {
  FItemNames[{window, item}] = name;
  if (FServices) FServices->SetHwndPropStr(window, OBJID_CLIENT, ChildId(item), PROPID_ACC_NAME, name.c_str());
}

// The whole map is walked; erase hands back the next entry, so the iterator moves on by hand only
// past other windows' items. With (w,0), (w,1) and (v,0), only v's entry stays.
void TAccessibleNames::ClearItemNames(HWND window) {
  MSAAPROPID property = PROPID_ACC_NAME;
  for (auto item = FItemNames.begin(); item != FItemNames.end();) {
    if (item->first.first != window) {
      ++item;
      continue;
    }
    if (FServices) FServices->ClearHwndProps(window, OBJID_CLIENT, ChildId(item->first.second), &property, 1);
    item = FItemNames.erase(item);
  }
}

// A name never given reads as an empty string.
std::wstring TAccessibleNames::ItemName(HWND window, int item) const {
  const auto found = FItemNames.find({window, item});
  return found != FItemNames.end() ? found->second : std::wstring();
}

std::wstring TAccessibleNames::MenuItemName(HMENU menu, int position) const {
  const auto found = FMenuItemNames.find({menu, position});
  return found != FMenuItemNames.end() ? found->second : std::wstring();
}

std::wstring TAccessibleNames::WindowName(HWND window) const {
  const auto found = FWindowNames.find(window);
  return found != FWindowNames.end() ? found->second : std::wstring();
}

}  // namespace zelkor::win32
