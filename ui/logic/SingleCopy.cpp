// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleCopy.h"

#include <cstdint>

namespace zelkor {
namespace {

constexpr std::string_view NamePrefix = "ZelkorServiceMonitor.List.";

bool IsSeparator(char c, TPathCase pathCase) { return c == '/' || (pathCase == TPathCase::Insensitive && c == '\\'); }

// "C:\" and "/" keep their separator: without it "C:" would mean the drive's current directory.
bool IsRoot(std::string_view path, TPathCase pathCase) {
  if (path.size() == 1) return IsSeparator(path[0], pathCase);
  return pathCase == TPathCase::Insensitive && path.size() == 3 && path[1] == ':' && IsSeparator(path[2], pathCase);
}

std::string NormalPath(std::string_view fullDirectory, TPathCase pathCase) {
  std::string path(fullDirectory);
  while (path.size() > 1 && IsSeparator(path.back(), pathCase) && !IsRoot(path, pathCase)) path.pop_back();
  if (pathCase == TPathCase::Insensitive) {
    for (char& c : path) {
      if (c == '/') c = '\\';
      // Upper case, as the file system compares names.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return path;
}

// FNV-1a, 64 bits: stable across builds, compilers and both systems, unlike std::hash.
std::uint64_t Fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

}  // namespace

std::string ListKey(std::string_view fullDirectory, TPathCase pathCase) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::uint64_t hash = Fnv1a(NormalPath(fullDirectory, pathCase));
  std::string key(16, '0');
  for (auto it = key.rbegin(); it != key.rend(); ++it, hash >>= 4) *it = Digits[hash & 0xF];
  return key;
}

std::string LocalMutexName(const std::string& key) { return "Local\\" + std::string(NamePrefix) + key; }

// Bus-name elements may not start with a digit, hence the letters before the key.
std::string SessionBusName(const std::string& key) { return "org.zelkor.ServiceMonitor.List" + key; }

std::string MainWindowPropertyName(const std::string& key) { return std::string(NamePrefix) + key; }

TStartRoute ChooseStartRoute(TCopyClaim claim) {
  switch (claim) {
    case TCopyClaim::Claimed:
      return TStartRoute::RunAndAnswerLaterCopies;
    case TCopyClaim::HeldByAnother:
      return TStartRoute::HandOverAndEnd;
    case TCopyClaim::Unavailable:
      break;
  }
  return TStartRoute::RunUnguarded;
}

}  // namespace zelkor
