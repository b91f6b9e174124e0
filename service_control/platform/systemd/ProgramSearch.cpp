// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ProgramSearch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace zelkor {
namespace {

// What the C library searches when PATH is not set.
constexpr std::string_view DefaultSearchPath = "/bin:/usr/bin";

// stat follows links. The file must be a regular file that access finds executable for this
// process's real user and group.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindProgramInSearchPath(std::string_view name, std::string_view searchPath) {
  // An empty name, or one holding a slash, is not a name to search for.
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  for (;;) {
    const std::string_view::size_type colon = searchPath.find(':');
    // When there is no colon, substr takes the rest, so the last entry needs no trailing colon.
    // For "/usr/bin::bin", only /usr/bin/ssh is tried.
    const std::string_view entry = searchPath.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') {
      std::string candidate(entry);
      if (candidate.back() != '/') candidate += '/';
      candidate += name;
      if (IsExecutableFile(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    searchPath.remove_prefix(colon + 1);
  }
}

std::optional<std::string> SshProgramPath() {
  // A PATH that is set but empty holds only an empty entry, so nothing is found. The default is
  // used only when PATH is not set.
  const char* searchPath = std::getenv("PATH");
  return FindProgramInSearchPath("ssh", searchPath != nullptr ? std::string_view(searchPath) : DefaultSearchPath);
}

}  // namespace zelkor
