// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Finding a program to run by its name, the way a shell would, minus the folders that depend on where
// the program happens to be started.

#include <optional>
#include <string>
#include <string_view>

namespace zelkor {

// The first "<entry>/<name>" that is an executable plain file, for the entries of searchPath (a
// PATH value: entries separated by ':') in order. Only absolute entries count: an empty or relative
// one names a folder relative to the current one, from which a planted program would run.
std::optional<std::string> FindProgramInSearchPath(std::string_view name, std::string_view searchPath);

// The ssh program, found on PATH (or, without PATH, in the system's default folders) by
// FindProgramInSearchPath; nothing when there is none.
std::optional<std::string> SshProgramPath();

}  // namespace zelkor
