// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder's POSIX access ACL, read from the extended attribute the kernel keeps it in, so that the
// core needs no ACL library: who besides the owner, the owning group and everyone may write there.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

// What an entry names, as the kernel's attribute format numbers it.
enum class TAclTag : std::uint16_t {
  UserObj = 0x01,
  User = 0x02,
  GroupObj = 0x04,
  Group = 0x08,
  Mask = 0x10,
  Other = 0x20
};

struct TAclEntry {
  TAclTag Tag;
  std::uint16_t Permissions;  // read 4, write 2, execute 1
  std::uint32_t Id;           // the user or group of a User or Group entry
};

inline constexpr std::uint16_t AclWrite = 2;

// The entries of a "system.posix_acl_access" value (version 2, little-endian); nullopt for bytes
// that are not one, which a caller counts as letting anyone in.
std::optional<std::vector<TAclEntry>> ParseAccessAcl(std::string_view bytes);

// Who an ACL lets write, after the mask: the named users and groups, and whether the owning group
// may (with an ACL the mode's group bits are the mask, not the owning group's rights). The owner and
// everyone are told by the mode bits.
struct TAclWriters {
  std::vector<uid_t> Users;
  std::vector<gid_t> Groups;
  bool OwningGroup = false;
};
TAclWriters WritersNamedBy(const std::vector<TAclEntry>& entries);

// The raw access ACL of path: empty when it has none (or its file system keeps none); nullopt when
// it cannot be read or is larger than any ACL the kernel stores.
std::optional<std::string> ReadAccessAclBytes(const std::string& path);

}  // namespace zelkor
