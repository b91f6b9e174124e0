// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameters of the one sc.exe command that starts or stops a service elevated. Plain text
// work, so it is built and tested on every platform, not only where it is used.

#include <string>
#include <string_view>

namespace zelkor::win32 {

enum class TScAction { Start, Stop };

// One argument for a Windows command line, in quotes, such that CommandLineToArgvW (and the C
// runtime's parser, which follows the same rules) gives back exactly the argument: a quote is
// preceded by a backslash, and backslashes are doubled where a quote follows them. UTF-8 in and
// out: no byte of a multi-byte sequence is a quote or a backslash.
std::string QuotedCommandLineArgument(std::string_view argument);

// [\\machine] start|stop "<key name>": an empty machine is the local one (no argument); a machine
// named without the leading \\ that sc.exe wants gets it.
std::string ScControlParameters(std::string_view machine, TScAction action, std::string_view serviceName);

}  // namespace zelkor::win32
