// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The simplest list of entries: a vector of text and attached key name.

#include <memory>
#include <string>
#include <vector>

#include "ServiceUtils.h"

namespace zelkor::testing {

class TVectorEntryList : public TEntryList {
 public:
  struct TEntry {
    std::string Text;
    std::unique_ptr<TString> Object;
  };
  std::vector<TEntry> Entries;

  int Count() const override { return static_cast<int>(Entries.size()); }
  TString* Object(int index) const override { return Entries.at(index).Object.get(); }
  std::unique_ptr<TString> ReplaceObject(int index, std::unique_ptr<TString> pObject) override {
    std::swap(Entries.at(index).Object, pObject);
    return pObject;
  }
  void Append(const std::string& text, std::unique_ptr<TString> pObject) override {
    Entries.push_back({text, std::move(pObject)});
  }
};

}  // namespace zelkor::testing
