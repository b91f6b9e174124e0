// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps the program off the taskbar: it is reached through its tray icon alone.

class QWidget;

namespace zelkor {

// Hides the taskbar button of a top-level window, whether it is mapped yet or not. On X11 this sets
// _NET_WM_STATE_SKIP_TASKBAR; platforms without a taskbar of their own (offscreen) need nothing.
void HideTaskbarButton(QWidget& window);
// Gives the window its taskbar button back: the reverse of HideTaskbarButton.
void ShowTaskbarButton(QWidget& window);

}  // namespace zelkor
