// SPDX-License-Identifier: GPL-3.0-or-later
#include "VisualStyles.h"

#include <algorithm>

#include "ConfigDesign.h"

namespace zelkor {

const std::vector<std::string>& BuiltInStyleNames() {
  // Built once on the first call; the reference returned stays valid for the rest of the run.
  static const std::vector<std::string> names{config_design::StyleName};
  return names;
}

bool IsBuiltInStyle(const std::string& name) {
  const std::vector<std::string>& names = BuiltInStyleNames();
  // A linear, exact and case-sensitive comparison.
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace zelkor
