// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A dialog list box (TSelectableEntryList) over a QListWidget, so that the dialog's rules, ListServices
// and ClearListObjects work on the list directly. Each entry's text is the item's text; its attached
// TString is kept in the item as a plain pointer. The adapter never frees an object on its own: what
// it displaces it hands back, and the owner of the list frees the rest with ClearListObjects before the
// items go.

#include "AddServiceView.h"

class QListWidget;
class QListWidgetItem;

namespace zelkor {

class TListWidgetEntries : public TSelectableEntryList {
 public:
  explicit TListWidgetEntries(QListWidget& list) : FList(list) {}

  int Count() const override;
  // An index outside the list raises std::out_of_range.
  TString* Object(int index) const override;
  std::unique_ptr<TString> ReplaceObject(int index, std::unique_ptr<TString> pObject) override;
  void Append(const std::string& text, std::unique_ptr<TString> pObject) override;
  std::string Text(int index) const override;
  bool IsSelected(int index) const override;
  void Remove(int index) override;
  void Clear() override;

  QListWidget& List() const { return FList; }
  // The object attached to one item of any list widget, or nothing.
  static TString* ObjectOf(const QListWidgetItem& item);

 private:
  QListWidgetItem& ItemAt(int index) const;
  QListWidget& FList;
};

}  // namespace zelkor
