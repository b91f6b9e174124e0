// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A service's state in words, for those who cannot tell the coloured squares apart or do not see
// them: what a screen reader says of a row or a tray menu item, and what the tooltips of a row and
// of the tray icon show. Both toolkits take their texts from here (UTF-8).

#include <string>

#include "Service.h"

namespace zelkor {

// How many of the watched services run, as the tray icon's tooltip tells it.
struct TStateCounts {
  int Running = 0;
  int Watched = 0;
  friend bool operator==(const TStateCounts&, const TStateCounts&) = default;
};

// "running", "stopped" or "state unknown" (a question that failed, or none asked yet).
std::string StateWord(TServiceStatus state);

// A service and its state in one sentence: "Print Spooler on \\build01: stopped", and without the
// machine for one of this computer ("Print Spooler: running").
std::string ServiceInWords(const std::string& caption, const std::string& machine, TServiceStatus state);

// A row's tooltip: its state ("Stopped"), and on a line of its own the reason given, if any (why the
// state could not be read, for instance).
std::string RowTooltipText(TServiceStatus state, const std::string& reason = {});

// The tray icon's tooltip: the title and the counts ("Zelkor Service Monitor — 3 of 4 running"; the
// title alone while nothing is watched), then the reason given, if any, on a line of its own; cut to
// what a notification area shows.
std::string TrayTooltipText(const std::string& title, const TStateCounts& counts, const std::string& reason = {});

}  // namespace zelkor
