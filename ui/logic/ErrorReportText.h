// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The standard error report's text and the one place that runs an event handler: whatever a handler
// raises stops it at the failing step and is reported, and nothing travels on into a toolkit's event
// loop or window procedure.

#include <functional>
#include <string>

namespace zelkor {

// The application title: caption of every error report and the tray icon's tooltip.
inline constexpr const char* ApplicationTitleText = "Zelkor Service Monitor";
// The longest tooltip a notification area takes, in characters.
inline constexpr int TrayTooltipMaxLength = 127;

// The message as the report shows it (UTF-8): "." is added when the text's last character sorts after
// "." in code order, so "Disk full" gains a full stop while "Mismatch in datapacket." and "Failed!"
// keep theirs.
std::string ErrorReportText(const std::string& message);

// The title as the tray icon's tooltip: at most TrayTooltipMaxLength characters, cut on a character
// boundary.
std::string TrayTooltip(const std::string& title);

// The failure dialog's text when no visual style of that name is available.
std::string StyleNotFoundText(const std::string& styleName);

// The report text of the exception being handled, for every toolkit alike: the project's errors and
// the standard ones by their message, a lack of memory as "Out of memory.", anything else as
// "Unexpected failure.". Call it only inside a catch block.
std::string CaughtErrorReportText();

// Runs one event handler; a raised failure is handed to report with its report text.
void RunHandler(const std::function<void(const std::string& reportText)>& report, const std::function<void()>& handler);

}  // namespace zelkor
