// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeferredReports.h"

#include <utility>

namespace zelkor {

// Appends at the back while TakeNext takes from the front, so reports come up in the order they
// were kept.
void TDeferredReports::Keep(std::string text) { FTexts.push_back(std::move(text)); }

// An empty queue gives nothing.
std::optional<std::string> TDeferredReports::TakeNext() {
  if (FTexts.empty()) return std::nullopt;
  std::string text = std::move(FTexts.front());
  FTexts.pop_front();
  return text;
}

}  // namespace zelkor
