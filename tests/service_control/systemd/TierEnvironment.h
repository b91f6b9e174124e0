// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the systemd tier's fixtures hand to these tests through the environment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zelkor::testing {

// The variable's value; a test run outside the tier fails with a clear message instead.
inline std::string RequiredEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    ADD_FAILURE() << name << " is not set: run this test through scripts/tiers/systemd.sh";
    return {};
  }
  return value;
}

}  // namespace zelkor::testing
