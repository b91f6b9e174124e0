// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where one ssh connection writes its own messages ("Connection refused", "Permission denied"), so
// that the user can be told why a machine cannot be reached. The file is the program's own (mode
// 0600, in the user's runtime folder) and goes with this object.

#include <memory>
#include <string>

namespace zelkor {

class TSshLog {
 public:
  // A new empty log, or nothing when no file could be made (ssh then writes where it always did).
  static std::unique_ptr<TSshLog> Create();
  ~TSshLog();
  TSshLog(const TSshLog&) = delete;
  TSshLog& operator=(const TSshLog&) = delete;

  const std::string& Path() const { return FPath; }
  // ssh's last lines, bounded (LastWords of ManagerTrouble.h); only the file's end is read.
  std::string LastWords() const;

 private:
  explicit TSshLog(std::string path) : FPath(std::move(path)) {}
  std::string FPath;
};

}  // namespace zelkor
