// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListWidgetEntries.h"

#include <QListWidget>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace zelkor {

namespace {

// Where an item keeps its attached object.
constexpr int ObjectRole = Qt::UserRole;

// The pointer is stored as an integer under ObjectRole. The item does not own it, and a null
// pointer is stored as 0.
void SetObjectOf(QListWidgetItem& item, TString* pObject) {
  item.setData(ObjectRole, QVariant::fromValue(reinterpret_cast<quintptr>(pObject)));
}

}  // namespace

// An item with nothing stored under ObjectRole gives an invalid QVariant, whose value is 0, so the
// result is nullptr.
TString* TListWidgetEntries::ObjectOf(const QListWidgetItem& item) {
  return reinterpret_cast<TString*>(item.data(ObjectRole).value<quintptr>());
}

// A negative index is turned away here; QListWidget::item gives null past the end. With three
// entries, index 3 throws.
QListWidgetItem& TListWidgetEntries::ItemAt(int index) const {
  QListWidgetItem* item = index >= 0 ? FList.item(index) : nullptr;
  if (item == nullptr) throw std::out_of_range("list entry index out of range");
  return *item;
}

int TListWidgetEntries::Count() const { return FList.count(); }

TString* TListWidgetEntries::Object(int index) const { return ObjectOf(ItemAt(index)); }

// The old pointer is read before it is overwritten and goes back to the caller as an owner. It may
// be null.
std::unique_ptr<TString> TListWidgetEntries::ReplaceObject(int index, std::unique_ptr<TString> pObject) {
  QListWidgetItem& item = ItemAt(index);
  TString* const displaced = ObjectOf(item);
  SetObjectOf(item, pObject.get());
  pObject.release();  // now held by the item, for the list's owner
  return std::unique_ptr<TString>(displaced);
}

// If anything throws before the releases, both unique_ptrs still free what they hold.
void TListWidgetEntries::Append(const std::string& text, std::unique_ptr<TString> pObject) {
  auto item = std::make_unique<QListWidgetItem>(QString::fromStdString(text));
  SetObjectOf(*item, pObject.get());
  FList.addItem(item.get());
  item.release();     // the list widget owns the item from here on
  pObject.release();  // and the list's owner the object
}

std::string TListWidgetEntries::Text(int index) const { return ItemAt(index).text().toStdString(); }

bool TListWidgetEntries::IsSelected(int index) const { return ItemAt(index).isSelected(); }

// ItemAt is called only to throw on a bad index. The item is deleted, but its attached object is
// not.
void TListWidgetEntries::Remove(int index) {
  ItemAt(index);
  std::unique_ptr<QListWidgetItem> removed(FList.takeItem(index));
}

// Deletes the items but not their objects; those must already have been freed by the list's owner.
void TListWidgetEntries::Clear() { FList.clear(); }

}  // namespace zelkor
