// SPDX-License-Identifier: GPL-3.0-or-later
#include "CapturedReplies.h"

#include <map>
#include <stdexcept>
#include <string>

namespace zelkor::testing {

// Returns the raw bytes of a captured reply by name from a map built once from the included table.
// The transparent comparator lets a string_view be looked up directly, and an unknown name throws
// std::out_of_range carrying that name.
const std::vector<std::uint8_t>& CapturedReply(std::string_view name) {
  static const std::map<std::string, std::vector<std::uint8_t>, std::less<>> Replies = {
#include "CapturedReplies.inc"
  };
  const auto found = Replies.find(name);
  if (found == Replies.end()) throw std::out_of_range(std::string(name));
  return found->second;
}

}  // namespace zelkor::testing
