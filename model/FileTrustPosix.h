// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whom a file or a folder lets change it besides this user: the list of watched services decides
// which machines are contacted in the user's name, so a list that someone else can plant or swap is
// neither read nor written through.

#include <sys/stat.h>

#include <string>

namespace zelkor {

// The reasons given after "Cannot open file ..." or "Cannot create file ...".
inline constexpr const char* LinkInSharedFolderText = "It is a symbolic link in a folder that other users can write";
inline constexpr const char* OthersFileInSharedFolderText = "It belongs to another user, in a folder that other users can write";
inline constexpr const char* LinkedFileInSharedFolderText =
    "It has more than one name (a hard link), in a folder that other users can write";
inline constexpr const char* OthersListText =
    "It belongs to another user, whose list would decide which machines are contacted in your name";

// Whether a user other than this one (and other than root, who may do anything anyway) can add,
// remove or rename entries of the folder at path, whose status is folder: it is theirs; everyone may
// write it; its group may, unless that group holds this user alone; or an ACL entry lets another user
// or such a group write it. The sticky bit does not count: it keeps others from removing our files,
// not from planting their own. An ACL that cannot be read counts as letting others in.
bool OthersMayWriteFolder(const std::string& path, const struct stat& folder);

// Whether the file is this user's or root's.
bool IsTrustedOwner(const struct stat& file);

// The folder holding path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Whether the folder holding path is one that OthersMayWriteFolder; raises TFileSystemError when it
// cannot be examined.
bool LiesInSharedFolder(const std::string& path);

}  // namespace zelkor
