// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A list of watched services written to "services.xml" the way the program itself writes it.

#include <memory>
#include <string>
#include <vector>

#include "Services.h"

namespace zelkor::testing {

struct TWatched {
  std::string Machine;
  std::string Name;
  std::string Description;
};

inline void WriteWatchedList(const std::vector<TWatched>& services) {
  TServices list;
  for (const TWatched& watched : services) {
    auto record = std::make_unique<TService>();
    record->SetMachine(watched.Machine).SetServiceName(watched.Name).SetServiceDescription(watched.Description);
    list.AddService(std::move(record));
  }
}

}  // namespace zelkor::testing
