#pragma once
// The list-of-entries interface over a QListWidget, so that ListServices and ClearListObjects work on
// the dialog's list boxes directly. Each entry's text is the item's text; its attached TString is kept
// in the item as a plain pointer. The adapter never frees an object on its own: what it displaces it
// hands back, and the owner of the list frees the rest with ClearListObjects before the items go.

#include "ServiceUtils.h"

class QListWidget;
class QListWidgetItem;

namespace zelkor {

class TListWidgetEntries : public TEntryList {
 public:
  explicit TListWidgetEntries(QListWidget& list) : FList(list) {}

  int Count() const override;
  // An index outside the list raises std::out_of_range.
  TString* Object(int index) const override;
  std::unique_ptr<TString> ReplaceObject(int index, std::unique_ptr<TString> pObject) override;
  void Append(const std::string& text, std::unique_ptr<TString> pObject) override;

  // The object attached to one item of any list widget, or nothing.
  static TString* ObjectOf(const QListWidgetItem& item);

 private:
  QListWidgetItem& ItemAt(int index) const;
  QListWidget& FList;
};

}  // namespace zelkor
