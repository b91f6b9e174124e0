// SPDX-License-Identifier: GPL-3.0-or-later
#include "PosixAccessAcl.h"

#include <sys/xattr.h>

#include <cerrno>

namespace zelkor {
namespace {

// The value is a 4-byte version followed by 8-byte entries, so a valid size is 4 + 8n: 28 bytes
// hold 3 entries, while 27 is rejected.
constexpr std::uint32_t AclVersion = 2;
constexpr std::size_t HeaderSize = 4;
constexpr std::size_t EntrySize = 8;
// The kernel keeps no extended attribute value larger than this.
constexpr std::size_t LargestValue = 65536;

// Assembles the value from the last byte down, so the first byte ends lowest: bytes 02 00 00 00
// give 2.
std::uint32_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

std::optional<std::vector<TAclEntry>> ParseAccessAcl(std::string_view bytes) {
  if (bytes.size() < HeaderSize || (bytes.size() - HeaderSize) % EntrySize != 0) return std::nullopt;
  if (LittleEndian(bytes, 0, 4) != AclVersion) return std::nullopt;
  std::vector<TAclEntry> entries;
  for (std::size_t at = HeaderSize; at < bytes.size(); at += EntrySize) {
    const auto tag = static_cast<std::uint16_t>(LittleEndian(bytes, at, 2));
    // One unknown tag rejects the whole value rather than skipping the entry.
    switch (static_cast<TAclTag>(tag)) {
      case TAclTag::UserObj:
      case TAclTag::User:
      case TAclTag::GroupObj:
      case TAclTag::Group:
      case TAclTag::Mask:
      case TAclTag::Other:
        break;
      default:
        return std::nullopt;
    }
    // Each entry holds its tag at bytes 0–1, its permissions at 2–3 and its id at 4–7.
    entries.push_back({static_cast<TAclTag>(tag), static_cast<std::uint16_t>(LittleEndian(bytes, at + 2, 2)),
                       LittleEndian(bytes, at + 4, 4)});
  }
  return entries;
}

TAclWriters WritersNamedBy(const std::vector<TAclEntry>& entries) {
  // Without a mask entry (only a minimal ACL has none) nothing limits the named entries.
  std::uint16_t mask = 07;
  // When several Mask entries appear, the last one wins.
  for (const TAclEntry& entry : entries) {
    if (entry.Tag == TAclTag::Mask) mask = entry.Permissions;
  }
  TAclWriters writers;
  for (const TAclEntry& entry : entries) {
    // Example: a Group entry with permissions 7 under mask 5 gives 7 & 5 & 2 = 0, so that group is
    // not a writer.
    if ((entry.Permissions & mask & AclWrite) == 0) continue;
    // UserObj and Other entries add nothing here; the caller reads the owner and everyone from the
    // mode bits.
    if (entry.Tag == TAclTag::User) writers.Users.push_back(static_cast<uid_t>(entry.Id));
    if (entry.Tag == TAclTag::Group) writers.Groups.push_back(static_cast<gid_t>(entry.Id));
    if (entry.Tag == TAclTag::GroupObj) writers.OwningGroup = true;
  }
  return writers;
}

std::optional<std::string> ReadAccessAclBytes(const std::string& path) {
  // The buffer is as large as any value can be, so one call suffices; a larger value fails with
  // ERANGE and yields nullopt below.
  std::string value(LargestValue, '\0');
  const ssize_t length = ::getxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size());
  if (length < 0) {
    // No ACL, or a file system without them: the mode bits say it all.
    if (errno == ENODATA || errno == ENOTSUP) return std::string();
    return std::nullopt;
  }
  value.resize(static_cast<std::size_t>(length));
  return value;
}

}  // namespace zelkor
