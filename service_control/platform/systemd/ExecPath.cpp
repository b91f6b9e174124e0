// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ExecPath.h"

namespace zelkor {

std::string FormatExecPath(const std::vector<std::string>& argv) {
  std::string path;
  for (const std::string& argument : argv) {
    if (!path.empty()) path += ' ';
    const bool quoted = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    if (quoted) path += '"';
    path += argument;
    if (quoted) path += '"';
  }
  return path;
}

}  // namespace zelkor
