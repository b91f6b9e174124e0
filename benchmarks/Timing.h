// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the refresh benchmarks time what the user would wait for, and sum up their repeats.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace zelkor {

using TMilliseconds = std::chrono::duration<double, std::milli>;

template <typename TAction>
double MillisecondsOf(TAction&& action) {
  const auto started = std::chrono::steady_clock::now();
  action();
  return TMilliseconds(std::chrono::steady_clock::now() - started).count();
}

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// How often each case runs: "--repetitions=N" on the command line, or the benchmark's own default.
inline int RepetitionsOf(int argc, char** argv, int fallback) {
  int repetitions = fallback;
  for (int index = 1; index < argc; ++index) {
    const std::string argument = argv[index];
    if (argument.rfind("--repetitions=", 0) == 0) repetitions = std::max(1, std::atoi(argument.c_str() + 14));
  }
  return repetitions;
}

}  // namespace zelkor
