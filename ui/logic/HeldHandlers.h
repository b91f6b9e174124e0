// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// While a handler waits in a loop of the toolkit's own for a peer that may take long (the desktop's
// keyring), the window's other handlers (the periodic refresh, a show, a click that came through the
// bus) must not run inside it: that handler is in the middle of a refresh. They are held and run, in
// the order they came, once the wait has ended and the event loop is back at the top.

#include <functional>

namespace zelkor {

// The wait, for as long as it lasts. Waits may nest.
class THandlerHold {
 public:
  THandlerHold();
  ~THandlerHold();
  THandlerHold(const THandlerHold&) = delete;
  THandlerHold& operator=(const THandlerHold&) = delete;
};

bool HandlersHeld();
// Keeps a handler of `owner` for RunHeldHandlers.
void HoldHandler(const void* owner, std::function<void()> handler);
// Runs the handlers held so far; the toolkit calls it from its event loop once a wait has ended. A
// handler that finds another wait under way is held again.
void RunHeldHandlers();
// The owner goes: its held handlers with it.
void DropHeldHandlers(const void* owner);

}  // namespace zelkor
