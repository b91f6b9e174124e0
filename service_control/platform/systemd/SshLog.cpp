// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/SshLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/ManagerTrouble.h"

namespace zelkor {
namespace {

// The most of the file's end read: ssh's last lines are short.
constexpr off_t TailBytes = 2048;
// The count of lines handed to LastWords.
constexpr int TailLines = 2;

}  // namespace

std::unique_ptr<TSshLog> TSshLog::Create() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only an absolute runtime folder is used; a relative or missing one falls back to /tmp.
  const std::string folder = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
  const std::string pattern = folder + "/zsm-ssh-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemp replaces the trailing XXXXXX in buffer, so buffer then holds the name that was made;
  // the descriptor is closed because ssh opens the file itself by its path.
  const int descriptor = mkstemp(buffer.data());  // 0600, created anew
  if (descriptor < 0) return nullptr;
  close(descriptor);
  return std::unique_ptr<TSshLog>(new TSshLog(buffer.data()));
}

// The file goes with the object, whether ssh ever wrote to it or not.
TSshLog::~TSshLog() { unlink(FPath.c_str()); }

std::string TSshLog::LastWords() const {
  // O_NOFOLLOW makes the open fail on a symbolic link at the path instead of reading where it
  // points.
  const int descriptor = open(FPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) return {};
  std::string text;
  struct stat status {};
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    // A file of 5000 bytes starts at 2952 and reads its last 2048; one of 100 bytes is read whole
    // from 0.
    const off_t start = status.st_size > TailBytes ? status.st_size - TailBytes : 0;
    text.resize(static_cast<std::size_t>(status.st_size - start));
    const ssize_t read = pread(descriptor, text.data(), text.size(), start);
    // A failed or empty read leaves no text.
    text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  }
  close(descriptor);
  return zelkor::LastWords(text, TailLines);
}

}  // namespace zelkor
