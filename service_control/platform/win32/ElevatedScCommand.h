// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A start or a stop run elevated, the way Windows' own tools ask for it: sc.exe started with the
// "runas" verb, so that User Account Control asks the user once for this one action.

#include <chrono>
#include <string>

#include "platform/win32/ScCommandLine.h"

namespace zelkor::win32 {

enum class TElevatedOutcome {
  Done,      // sc.exe ran elevated and ended successfully
  Failed,    // sc.exe could not be started, or ended with an error
  Declined,  // the user said no at the prompt
  TimedOut,  // no answer, or sc.exe still running, when the wait ended
};

// The longest the caller waits for the prompt and sc.exe together, as it waits for a polkit question
// on Linux.
inline constexpr std::chrono::seconds ElevatedWait{90};

// Runs %SystemRoot%\System32\sc.exe [\\machine] start|stop "<key name>" elevated, without a window,
// and waits for it at most `wait`. The prompt and sc.exe are waited for on a thread of their own, so
// a prompt nobody answers holds the caller no longer than that either; on a declined prompt nothing
// is shown.
TElevatedOutcome RunScElevated(const std::string& machine, TScAction action, const std::string& serviceName,
                               std::chrono::milliseconds wait = ElevatedWait);

}  // namespace zelkor::win32
