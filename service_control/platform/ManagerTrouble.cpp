// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ManagerTrouble.h"

#include <utility>
#include <vector>

namespace zelkor {
namespace {

// Thread-local: a trouble noted on one thread is taken only on that same thread.
thread_local std::optional<TManagerTrouble> Noted;

// Cut to at most `bytes` bytes, never inside a UTF-8 sequence.
std::string Bounded(std::string text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

void NoteManagerTrouble(TTroubleKind kind, std::string detail, std::uint32_t status) {
  // A later note replaces an unread earlier one.
  Noted = TManagerTrouble{kind, Bounded(std::move(detail), MaxTroubleDetail), status};
}

// Returns the note and clears it, so each is taken once.
std::optional<TManagerTrouble> TakeManagerTrouble() { return std::exchange(Noted, std::nullopt); }

// Walks back from the end keeping up to `lines` non-empty lines; blank ones don't count.
// "a\nb\n\nc\n" with 2 gives "b; c".
std::string LastWords(const std::string& text, int lines) {
  std::vector<std::string> kept;
  std::size_t end = text.size();
  while (end > 0 && static_cast<int>(kept.size()) < lines) {
    const std::size_t newline = text.rfind('\n', end - 1);
    const std::size_t begin = newline == std::string::npos ? 0 : newline + 1;
    std::string line = text.substr(begin, end - begin);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    // Control characters of a hostile peer are no part of a tooltip.
    for (char& character : line)
      if (static_cast<unsigned char>(character) < 0x20) character = ' ';
    // Inserted at the front, so kept lines stay in their original order.
    if (!line.empty()) kept.insert(kept.begin(), std::move(line));
    if (newline == std::string::npos) break;
    end = newline;
  }
  std::string joined;
  for (const std::string& line : kept) {
    if (!joined.empty()) joined += "; ";
    joined += line;
  }
  // The joined result is cut to the same bound as notes.
  return Bounded(std::move(joined), MaxTroubleDetail);
}

}  // namespace zelkor
