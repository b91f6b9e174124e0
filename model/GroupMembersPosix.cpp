// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupMembersPosix.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zelkor {
namespace {

// Bounds on reading the account databases: a directory service may hold far more than a save should
// wait for; past them the group counts as shared.
constexpr std::size_t LargestRecordBuffer = std::size_t{1} << 20;
constexpr int MostAccountsRead = 100000;

bool ThisProcessBelongsTo(gid_t group) {
  if (::getegid() == group) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<std::size_t>(i)] == group) return true;
  }
  return false;
}

// Calls lookup(buffer) with a growing buffer while it answers ERANGE; false when it failed or would
// need more than the bound.
template <typename TLookup>
bool WithRecordBuffer(TLookup lookup) {
  std::vector<char> buffer(4096);
  for (;;) {
    const int error = lookup(buffer);
    if (error != ERANGE) return error == 0;
    if (buffer.size() >= LargestRecordBuffer) return false;
    buffer.resize(buffer.size() * 2);
  }
}

// This user's account name; empty when the user has none (a user known by number only is named in
// no member list). nullopt when the database cannot be read.
std::optional<std::string> ThisUsersName() {
  std::string name;
  const bool read = WithRecordBuffer([&](std::vector<char>& buffer) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == 0 && found != nullptr) name = found->pw_name;
    return error;
  });
  if (!read) return std::nullopt;
  return name;
}

// Whether the group's member list names anyone but this user and root; nullopt when it cannot be read.
// A group the database does not know names nobody.
std::optional<bool> MembersNameOthers(gid_t group, const std::string& self) {
  bool others = false;
  const bool read = WithRecordBuffer([&](std::vector<char>& buffer) {
    struct group entry {};
    struct group* found = nullptr;
    const int error = ::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found);
    if (error != 0 || found == nullptr) return error;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
      if (*member != self && std::strcmp(*member, "root") != 0) others = true;
    }
    return 0;
  });
  if (!read) return std::nullopt;
  return others;
}

// Whether an account other than this user's and root's has the group as its primary one; nullopt when
// the accounts cannot all be read within the bound. The enumeration is the C library's one shared
// position, hence the lock.
std::optional<bool> OthersHaveAsPrimaryGroup(gid_t group) {
  static std::mutex enumeration;
  const std::lock_guard<std::mutex> lock(enumeration);
  ::setpwent();
  std::optional<bool> others = false;
  std::vector<char> buffer(16384);
  for (int read = 0;; ++read) {
    if (read == MostAccountsRead) {
      others = std::nullopt;
      break;
    }
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
    if (error == ENOENT || (error == 0 && found == nullptr)) break;
    if (error == ERANGE && buffer.size() < LargestRecordBuffer) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error != 0) {
      others = std::nullopt;
      break;
    }
    if (found->pw_gid == group && found->pw_uid != ::geteuid() && found->pw_uid != 0) {
      others = true;
      break;
    }
  }
  ::endpwent();
  return others;
}

}  // namespace

bool GroupHoldsOnlyThisUser(gid_t group) {
  if (!ThisProcessBelongsTo(group)) return false;
  const std::optional<std::string> self = ThisUsersName();
  if (!self) return false;
  const std::optional<bool> named = MembersNameOthers(group, *self);
  if (!named || *named) return false;
  const std::optional<bool> primary = OthersHaveAsPrimaryGroup(group);
  return primary && !*primary;
}

}  // namespace zelkor
