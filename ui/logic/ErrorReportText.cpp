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

void RunHandler(const std::function<void(const std::string& reportText)>& report, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    report(ErrorReportText("Out of memory"));
  } catch (const std::exception& error) {
    report(ErrorReportText(error.what()));
  } catch (...) {
    report(ErrorReportText("Unexpected failure"));
  }
}

}  // namespace zelkor
