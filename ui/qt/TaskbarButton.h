#pragma once
// Keeps the program off the taskbar: it is reached through its tray icon alone.

class QWidget;

namespace zelkor {

// Before the application object exists: on Windows, arranges that the button would belong to a hidden
// application-level window instead of the main window. Nothing to do elsewhere.
void PrepareApplicationTaskbarOwner();

// Hides the taskbar button of a top-level window, whether it is mapped yet or not. On X11 this sets
// _NET_WM_STATE_SKIP_TASKBAR; on Windows it hides the owning application-level window. Does nothing on
// platforms without a taskbar of their own (offscreen, for instance).
void HideTaskbarButton(QWidget& window);

}  // namespace zelkor
