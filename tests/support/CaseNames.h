// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parameterised tests name their cases: a failure prints "GetParam() = RunningStops" rather than the
// case's bytes. A test file whose cases have a Name puts
//   using zelkor::testing::PrintTo;
// into the namespace that declares them: argument-dependent lookup looks for the printer there.

#include <concepts>
#include <ostream>
#include <string>

namespace zelkor::testing {

template <typename TCase>
requires requires(const TCase& c) { { c.Name } -> std::convertible_to<std::string>; }
void PrintTo(const TCase& c, std::ostream* out) { *out << std::string(c.Name); }

}  // namespace zelkor::testing
