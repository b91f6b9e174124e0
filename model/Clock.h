// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Local wall-clock time as the record's date-time: days since 30 December 1899 00:00, the fraction
// being the time of day, to the millisecond.

#include <functional>

namespace zelkor {

using TDateTime = double;

// The date-time of a local calendar moment.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond);

// The current local date-time: the process's clock unless a TScopedClock put another in place.
TDateTime LocalNow();

// Replaces the clock for the lifetime of this object (for tests), then restores the previous one.
class TScopedClock {
 public:
  explicit TScopedClock(std::function<TDateTime()> clock);
  ~TScopedClock();
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

 private:
  std::function<TDateTime()> FPrevious;
};

}  // namespace zelkor
