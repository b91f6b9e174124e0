// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListBoxEntries.h"

#include <stdexcept>
#include <vector>

#include "platform/win32/WideText.h"

namespace zelkor::win32 {

// An LB_ERR answer counts as an empty list, so every index then fails CheckIndex.
int TListBoxEntries::Count() const {
  const LRESULT count = SendMessageW(FListBox, LB_GETCOUNT, 0, 0);
  return count == LB_ERR ? 0 : static_cast<int>(count);
}

// Valid indexes run from 0 to Count() - 1. Anything else throws out_of_range naming the index,
// before the list box is asked anything.
void TListBoxEntries::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

TString* TListBoxEntries::Object(int index) const {
  CheckIndex(index);
  return reinterpret_cast<TString*>(SendMessageW(FListBox, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

// The old pointer goes into previous before the swap. On success the entry keeps pObject's object
// and the caller receives the old one to free.
std::unique_ptr<TString> TListBoxEntries::ReplaceObject(int index, std::unique_ptr<TString> pObject) {
  std::unique_ptr<TString> previous(Object(index));
  if (SendMessageW(FListBox, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(pObject.get())) ==
      LB_ERR) {
    // The entry still carries its old object: neither may be freed twice.
    (void)previous.release();
    throw std::runtime_error("Cannot attach an object to a list entry");
  }
  (void)pObject.release();
  return previous;
}

// LB_ADDSTRING picks the position, which in a sorted list box depends on the text. So the index it
// returns, not Count() - 1, is the one given the item data.
void TListBoxEntries::Append(const std::string& text, std::unique_ptr<TString> pObject) {
  const std::wstring wide = WideFromUtf8(text);
  const LRESULT index = SendMessageW(FListBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  if (index == LB_ERR || index == LB_ERRSPACE) throw std::runtime_error("Cannot add a list entry");
  if (SendMessageW(FListBox, LB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(pObject.get())) ==
      LB_ERR) {
    // The entry is removed when its object cannot be attached, so no entry is left without one.
    // pObject still owns the object and frees it on the throw.
    SendMessageW(FListBox, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    throw std::runtime_error("Cannot attach an object to a list entry");
  }
  // From here on the entry holds it; the dialog takes it back with ClearListObjects.
  (void)pObject.release();
}

std::string TListBoxEntries::Text(int index) const {
  CheckIndex(index);
  // The buffer has one more place than the length, for the terminating null LB_GETTEXT writes. The
  // copied count leaves that null out.
  const LRESULT length = SendMessageW(FListBox, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  // An entry whose text cannot be read gives an empty string rather than an exception.
  if (length == LB_ERR) return {};
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(FListBox, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  if (copied == LB_ERR) return {};
  return Utf8FromWide(std::wstring_view(text.data(), static_cast<std::size_t>(copied)));
}

bool TListBoxEntries::IsSelected(int index) const {
  CheckIndex(index);
  // LB_ERR is negative, so only a positive answer counts as selected.
  return SendMessageW(FListBox, LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

// Only the entry goes; its item data is not freed, so the owner must take the object back first.
void TListBoxEntries::Remove(int index) {
  CheckIndex(index);
  SendMessageW(FListBox, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
}

// As with Remove, the entries' objects are left to their owner.
void TListBoxEntries::Clear() { SendMessageW(FListBox, LB_RESETCONTENT, 0, 0); }

}  // namespace zelkor::win32
