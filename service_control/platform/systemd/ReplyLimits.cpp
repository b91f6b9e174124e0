// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ReplyLimits.h"

#include <cstring>

namespace zelkor {

// strnlen stops after limit + 1 bytes, so a text of exactly limit bytes fits and a longer one is
// caught without scanning all of it; a null text never fits.
bool FitsBound(const char* text, std::size_t limit) { return text != nullptr && ::strnlen(text, limit + 1) <= limit; }

TReplyText ReadBoundedText(sd_bus_message* reply, char type, std::size_t limit, std::string& text) {
  const char* value = nullptr;
  const int read = sd_bus_message_read_basic(reply, type, &value);
  // sd-bus gives 0 when the enclosing container has no more values.
  if (read == 0) return TReplyText::End;
  if (read < 0 || value == nullptr) return TReplyText::Malformed;
  if (!FitsBound(value, limit)) return TReplyText::TooLong;
  text = value;
  return TReplyText::Read;
}

}  // namespace zelkor
