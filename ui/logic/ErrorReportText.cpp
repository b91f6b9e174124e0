// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorReportText.h"

#include <exception>
#include <new>

namespace zelkor {
namespace {

// A UTF-8 continuation byte: not the first byte of a character.
bool ContinuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string ErrorReportText(const std::string& message) {
  // Every character beyond ASCII sorts after "."; an ASCII one is its own byte.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
  return message;
}

std::string TrayTooltip(const std::string& title) {
  int characters = 0;
  for (std::size_t index = 0; index < title.size(); ++index) {
    if (ContinuesCharacter(title[index])) continue;
    if (characters == TrayTooltipMaxLength) return title.substr(0, index);
    ++characters;
  }
  return title;
}

std::string StyleNotFoundText(const std::string& styleName) { return "Style '" + styleName + "' not found"; }

std::string CaughtErrorReportText() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // What the library says of it ("std::bad_alloc") means nothing to a user.
    return ErrorReportText("Out of memory");
  } catch (const std::exception& error) {
    return ErrorReportText(error.what());
  } catch (...) {
    return ErrorReportText("Unexpected failure");
  }
}

void RunHandler(const std::function<void(const std::string& reportText)>& report, const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    report(CaughtErrorReportText());
  }
}

}  // namespace zelkor
