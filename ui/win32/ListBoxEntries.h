// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list box of the add-services dialog seen as the rules' entry list: each entry's item data is the
// TString* attached to it. The list box never frees one; whoever owns the dialog hands objects in and
// takes them back out through this adapter.

#include <windows.h>

#include "AddServiceView.h"

namespace zelkor::win32 {

class TListBoxEntries final : public TSelectableEntryList {
 public:
  explicit TListBoxEntries(HWND listBox = nullptr) : FListBox(listBox) {}
  void Attach(HWND listBox) { FListBox = listBox; }
  HWND Handle() const { return FListBox; }

  int Count() const override;
  TString* Object(int index) const override;
  std::unique_ptr<TString> ReplaceObject(int index, std::unique_ptr<TString> pObject) override;
  void Append(const std::string& text, std::unique_ptr<TString> pObject) override;
  std::string Text(int index) const override;
  bool IsSelected(int index) const override;
  void Remove(int index) override;
  void Clear() override;

 private:
  void CheckIndex(int index) const;

  HWND FListBox;
};

}  // namespace zelkor::win32
