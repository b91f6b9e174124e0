// SPDX-License-Identifier: GPL-3.0-or-later
#include "TemporaryFileName.h"

#include <random>

namespace zelkor {
namespace {

constexpr std::string_view Marker = ".~zsm-";
constexpr std::size_t InstanceDigits = 16;
constexpr std::size_t UniqueLength = 6;
constexpr std::string_view UniqueAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUniqueCharacter(char c) { return UniqueAlphabet.find(c) != std::string_view::npos; }

// Writes from the last digit backwards, four bits at a time, always padding to 16 lowercase
// digits: 255 gives "00000000000000ff".
std::string Hex16(std::uint64_t value) {
  std::string digits(InstanceDigits, '0');
  for (std::size_t index = InstanceDigits; index-- > 0; value >>= 4) digits[index] = "0123456789abcdef"[value & 15];
  return digits;
}

}  // namespace

std::string TemporaryFileName(const std::string& targetPath, const TTemporaryFileOwner& owner,
                              std::string_view unique) {
  return targetPath + std::string(Marker) + Hex16(owner.Instance) + "-" + std::to_string(owner.Pid) + "-" +
         std::string(unique);
}

std::string RandomTemporaryFileUnique() {
  // A fresh random_device on each call; every draw is uniform over the 62 alphabet characters.
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, UniqueAlphabet.size() - 1);
  std::string unique;
  for (std::size_t index = 0; index < UniqueLength; ++index) unique += UniqueAlphabet[pick(random)];
  return unique;
}

std::optional<TTemporaryFileOwner> ParseTemporaryFileName(std::string_view entryName, std::string_view targetLeaf) {
  // Each step compares a prefix, and substr clips, so a name shorter than expected fails to match
  // instead of reading past its end.
  if (entryName.substr(0, targetLeaf.size()) != targetLeaf) return std::nullopt;
  std::string_view rest = entryName.substr(targetLeaf.size());
  if (rest.substr(0, Marker.size()) != Marker) return std::nullopt;
  rest.remove_prefix(Marker.size());

  TTemporaryFileOwner owner;
  if (rest.size() < InstanceDigits + 1 || rest[InstanceDigits] != '-') return std::nullopt;
  for (std::size_t index = 0; index < InstanceDigits; ++index) {
    const char c = rest[index];
    // Only lowercase hexadecimal is accepted, the form Hex16 writes.
    if (!IsHexDigit(c)) return std::nullopt;
    owner.Instance = owner.Instance << 4 | static_cast<std::uint64_t>(IsDigit(c) ? c - '0' : c - 'a' + 10);
  }
  rest.remove_prefix(InstanceDigits + 1);

  std::size_t digits = 0;
  while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
  // Leading zeros are refused so that only the form std::to_string produces parses, and at most 19
  // digits keeps the value below 2^64.
  if (digits == 0 || digits > 19 || (digits > 1 && rest[0] == '0')) return std::nullopt;
  for (std::size_t index = 0; index < digits; ++index) owner.Pid = owner.Pid * 10 + static_cast<std::uint64_t>(rest[index] - '0');
  rest.remove_prefix(digits);

  // What remains must be exactly a dash and six alphabet characters; any further text rejects the
  // name.
  if (rest.size() != UniqueLength + 1 || rest[0] != '-') return std::nullopt;
  for (const char c : rest.substr(1)) {
    if (!IsUniqueCharacter(c)) return std::nullopt;
  }
  return owner;
}

bool IsAbandonedTemporaryFile(const TTemporaryFileOwner& owner, std::uint64_t ourInstance, bool ownerRuns,
                              std::int64_t ageSeconds) {
  // Age alone decides first, for any instance; otherwise removal also needs our own instance and
  // an owner that no longer runs.
  if (ageSeconds >= AbandonedTemporaryFileAgeSeconds) return true;
  return owner.Instance == ourInstance && !ownerRuns;
}

std::uint64_t InstanceHash(std::string_view identity) {
  // Starts from the 64-bit FNV offset basis and multiplies by the FNV prime after each byte, XORed
  // in as unsigned.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : identity) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

}  // namespace zelkor
