// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileTrustPosix.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "FileIo.h"
#include "GroupMembersPosix.h"
#include "PosixAccessAcl.h"

namespace zelkor {

bool OthersMayWriteFolder(const std::string& path, const struct stat& folder) {
  if (folder.st_uid != ::geteuid() && folder.st_uid != 0) return true;
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  const std::optional<std::string> aclBytes = ReadAccessAclBytes(path);
  if (!aclBytes) return true;
  const std::optional<std::vector<TAclEntry>> acl =
      aclBytes->empty() ? std::optional<std::vector<TAclEntry>>(std::in_place) : ParseAccessAcl(*aclBytes);
  // Empty bytes mean there is no ACL and become an empty entry list above, because ParseAccessAcl
  // would reject them as shorter than its header; bytes that do not parse count as letting others
  // in.
  if (!acl) return true;
  const TAclWriters writers = WritersNamedBy(*acl);
  // A group of this user alone (the usual one group per user) lets nobody else in.
  const bool groupMayWrite = acl->empty() ? (folder.st_mode & S_IWGRP) != 0 : writers.OwningGroup;
  // With no ACL the mode's group bits are the owning group's own rights; with one they are only
  // the mask, so the GroupObj entry, limited by that mask, decides instead.
  if (groupMayWrite && !GroupHoldsOnlyThisUser(folder.st_gid)) return true;
  // Any named writer that is neither this user nor root makes the folder shared.
  for (const uid_t user : writers.Users) {
    if (user != ::geteuid() && user != 0) return true;
  }
  for (const gid_t group : writers.Groups) {
    if (!GroupHoldsOnlyThisUser(group)) return true;
  }
  return false;
}

bool IsTrustedOwner(const struct stat& file) { return file.st_uid == ::geteuid() || file.st_uid == 0; }

// Examples: "a/b/c" gives "a/b", "/etc" gives "/", "name" gives ".", and "a/" gives "a", since the
// last slash is cut with everything after it.
std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool LiesInSharedFolder(const std::string& path) {
  const std::string folderPath = FolderOf(path);
  struct stat folder {};
  // stat follows a link, so a linked folder is judged by what it points to; the errno text becomes
  // the error's message.
  if (::stat(folderPath.c_str(), &folder) != 0) throw TFileSystemError(std::strerror(errno));
  return OthersMayWriteFolder(folderPath, folder);
}

}  // namespace zelkor
