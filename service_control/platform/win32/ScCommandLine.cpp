// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScCommandLine.h"

namespace zelkor::win32 {

std::string QuotedCommandLineArgument(std::string_view argument) {
  std::string quoted = "\"";
  std::size_t pendingBackslashes = 0;
  for (const char character : argument) {
    if (character == '\\') {
      ++pendingBackslashes;
      continue;
    }
    // Backslashes count only before a quote: there 2n of them become n, and an odd one makes the
    // quote literal. Anywhere else they stand for themselves.
    if (character == '"') {
      quoted.append(2 * pendingBackslashes + 1, '\\');
    } else {
      quoted.append(pendingBackslashes, '\\');
    }
    pendingBackslashes = 0;
    quoted += character;
  }
  // The closing quote follows whatever backslashes end the argument.
  quoted.append(2 * pendingBackslashes, '\\');
  quoted += '"';
  return quoted;
}

std::string ScControlParameters(std::string_view machine, TScAction action, std::string_view serviceName) {
  std::string parameters;
  if (!machine.empty()) {
    std::string server(machine);
    if (!machine.starts_with("\\\\")) server.insert(0, "\\\\");
    parameters += QuotedCommandLineArgument(server);
    parameters += ' ';
  }
  parameters += action == TScAction::Start ? "start " : "stop ";
  parameters += QuotedCommandLineArgument(serviceName);
  return parameters;
}

}  // namespace zelkor::win32
