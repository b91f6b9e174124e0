// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateWords.h"

#include <cctype>

#include "ErrorReportText.h"

namespace zelkor {

// Both ssUnknown and any value outside the enumeration fall out of the switch and get "state
// unknown", so the result is never empty.
std::string StateWord(TServiceStatus state) {
  switch (state) {
    case ssActive: return "running";
    case ssStopped: return "stopped";
    case ssUnknown: break;
  }
  return "state unknown";
}

std::string ServiceInWords(const std::string& caption, const std::string& machine, TServiceStatus state) {
  std::string words = caption;
  if (!machine.empty()) words += " on " + machine;
  return words + ": " + StateWord(state);
}

std::string RowTooltipText(TServiceStatus state, const std::string& reason) {
  std::string text = StateWord(state);
  // Indexing [0] is safe because StateWord never returns an empty string. The unsigned char cast
  // keeps toupper defined for every byte, so "stopped" becomes "Stopped".
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!reason.empty()) text += "\n" + reason;
  return text;
}

std::string TrayTooltipText(const std::string& title, const TStateCounts& counts, const std::string& reason) {
  std::string text = title;
  // U+2014, the em dash.
  if (counts.Watched > 0)
    text += " \xE2\x80\x94 " + std::to_string(counts.Running) + " of " + std::to_string(counts.Watched) + " running";
  // The whole text, reason included, goes through TrayTooltip, so the reason can be cut as well as
  // the title.
  if (!reason.empty()) text += "\n" + reason;
  return TrayTooltip(text);
}

}  // namespace zelkor
