// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileTrustPosix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FileIo.h"

namespace zelkor {

bool OthersMayWriteFolder(const struct stat& folder) {
  if (folder.st_uid != ::geteuid() && folder.st_uid != 0) return true;
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  // A group of our own alone (the usual one group per user) lets nobody else in.
  return (folder.st_mode & S_IWGRP) != 0 && folder.st_gid != ::getegid();
}

bool IsTrustedOwner(const struct stat& file) { return file.st_uid == ::geteuid() || file.st_uid == 0; }

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool LiesInSharedFolder(const std::string& path) {
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0) throw TFileSystemError(std::strerror(errno));
  return OthersMayWriteFolder(folder);
}

}  // namespace zelkor
