// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names of the temporary files a save writes next to the services file, and when a left-over one
// may be removed. A save killed between creating its temporary file and renaming it leaves the file
// behind; the next save recognises it by its name and removes it once it is clearly abandoned.
//
// The name is "<file>.~zsm-<instance>-<pid>-<unique>": the file it replaces, the saving process's
// instance (16 hexadecimal digits that tell whose process numbers the pid belongs to: one boot of one
// machine and one process-number space), its process number, and six letters or digits that keep
// concurrent saves apart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelkor {

struct TTemporaryFileOwner {
  std::uint64_t Instance = 0;
  std::uint64_t Pid = 0;
};

// The owner this process writes into its temporary names (one implementation per platform, beside
// the file access).
TTemporaryFileOwner ThisTemporaryFileOwner();

// A save never holds its temporary file this long; a file this old is abandoned whoever made it (a
// process on another machine sharing the directory, or one whose number was reused since).
inline constexpr std::int64_t AbandonedTemporaryFileAgeSeconds = 3600;

// The temporary name for targetPath (a path or a bare name), with unique made of six letters or digits.
std::string TemporaryFileName(const std::string& targetPath, const TTemporaryFileOwner& owner,
                              std::string_view unique);

// Six random letters or digits.
std::string RandomTemporaryFileUnique();

// The owner encoded in entryName when it is a temporary name of targetLeaf (the bare name of the
// file being replaced), exactly as TemporaryFileName writes it; nothing for every other name.
std::optional<TTemporaryFileOwner> ParseTemporaryFileName(std::string_view entryName, std::string_view targetLeaf);

// Whether a temporary file may be removed: it is old enough to be abandoned, or it comes from this
// instance and its process no longer runs. A live process's fresh file is never stale, nor is a fresh
// file of another instance, whose process numbers mean nothing here.
bool IsAbandonedTemporaryFile(const TTemporaryFileOwner& owner, std::uint64_t ourInstance, bool ownerRuns,
                              std::int64_t ageSeconds);

// A 64-bit FNV-1a hash, to fold an instance's identity into the name.
std::uint64_t InstanceHash(std::string_view identity);

}  // namespace zelkor
