// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuCaption.h"

namespace zelkor {

std::string LiteralMenuCaption(const std::string& caption) {
  std::string literal;
  literal.reserve(caption.size());
  for (const char character : caption) {
    literal += character;
    // Each "&" gets a second one after it, so "R&D" becomes "R&&D" and shows as R&D.
    if (character == '&') literal += '&';
  }
  return literal;
}

}  // namespace zelkor
