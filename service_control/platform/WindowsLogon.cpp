// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowsLogon.h"

#include <atomic>

namespace zelkor {

namespace {
// Atomic, so that setting and reading the keeper from different threads does not race; the keeper
// is not owned here.
std::atomic<TWindowsLogonKeeper*> Keeper{nullptr};
}  // namespace

void SetWindowsLogonKeeper(TWindowsLogonKeeper* keeper) { Keeper.store(keeper); }

TWindowsLogonKeeper* CurrentWindowsLogonKeeper() { return Keeper.load(); }

}  // namespace zelkor
