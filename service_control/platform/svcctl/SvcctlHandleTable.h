// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The backend's handles: opaque numbers for what stands behind them (a policy handle on one
// connection). A number is never given twice, so a handle closed, or left over from a dropped
// connection, never reaches another's entry.

#include <cstdint>
#include <map>
#include <utility>

#include "platform/ServiceManager.h"

namespace zelkor::svcctl {

template <typename TEntry>
class THandleTable {
 public:
  ScHandle Add(TEntry entry) {
    const ScHandle handle = ++FLastHandle;
    FEntries.emplace(handle, std::move(entry));
    return handle;
  }
  // The entry, or nothing for NoScHandle, a closed handle or one this table never gave.
  TEntry* Find(ScHandle handle) {
    const auto found = FEntries.find(handle);
    return found == FEntries.end() ? nullptr : &found->second;
  }
  // The entry taken out of the table (empty for a handle it does not hold).
  using TRemoved = typename std::map<ScHandle, TEntry>::node_type;
  TRemoved Remove(ScHandle handle) { return FEntries.extract(handle); }
  std::size_t Size() const { return FEntries.size(); }

 private:
  ScHandle FLastHandle = NoScHandle;
  std::map<ScHandle, TEntry> FEntries;
};

}  // namespace zelkor::svcctl
