// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Error reports held back until the failing event has been handled: a report box runs a loop of its
// own, which must never start inside the handler that failed (nor inside the nested loops that
// handler may be running). Each toolkit asks its event loop for one later delivery per report kept,
// and shows what TakeNext gives then; reports come up in the order of their failures.

#include <deque>
#include <optional>
#include <string>

namespace zelkor {

class TDeferredReports {
 public:
  // Keeps the report text (already in its report form) for one later delivery.
  void Keep(std::string text);
  // The oldest report still waiting, taken out; nothing when none waits.
  std::optional<std::string> TakeNext();

 private:
  std::deque<std::string> FTexts;
};

}  // namespace zelkor
