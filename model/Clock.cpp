// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include <chrono>
#include <ctime>

namespace zelkor {
namespace {

// Milliseconds in a day; the time of day is divided by this to give the date-time's fraction.
constexpr double MillisecondsPerDay = 86400000.0;

// Reads the system clock once and splits it into local calendar fields. The milliseconds come from
// the epoch count modulo 1000 because time_t carries whole seconds only.
TDateTime SystemLocalNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const std::time_t seconds = system_clock::to_time_t(time_point_cast<system_clock::duration>(now));
  // For example, 1700000000123 ms since the epoch gives 123.
  const int millisecond = static_cast<int>(duration_cast<milliseconds>(sinceEpoch).count() % 1000);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  // std::tm counts years from 1900 and months from 0, so both are shifted back to calendar numbers
  // here.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                        local.tm_sec, millisecond);
}

// A function-local static, so the clock exists on first use. LocalNow, TScopedClock's constructor
// and its destructor all read or replace this single object.
std::function<TDateTime()>& ActiveClock() {
  static std::function<TDateTime()> clock = SystemLocalNow;
  return clock;
}

}  // namespace

// Whole days are counted from the 30 December 1899 origin, and the time of day is added as a
// fraction. For example, 31 December 1899 12:00:00.000 gives 1 + 43200000 / 86400000 = 1.5.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  using namespace std::chrono;
  const sys_days date{std::chrono::year{year} / month / day};
  const sys_days origin{std::chrono::year{1899} / December / 30};
  const double wholeDays = static_cast<double>((date - origin).count());
  const double timeOfDay = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond;
  return wholeDays + timeOfDay / MillisecondsPerDay;
}

TDateTime LocalNow() { return ActiveClock()(); }

// The current clock is moved into FPrevious before the new one is installed, so the destructor can
// put it back. Nested scopes restore in reverse order as they are destroyed.
TScopedClock::TScopedClock(std::function<TDateTime()> clock) : FPrevious(std::move(ActiveClock())) {
  ActiveClock() = std::move(clock);
}

TScopedClock::~TScopedClock() { ActiveClock() = std::move(FPrevious); }

}  // namespace zelkor
