// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeldHandlers.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <utility>

namespace zelkor {
namespace {

struct THeld {
  const void* Owner;
  std::function<void()> Handler;
};

// The windows and their handlers live on the UI thread only.
int HoldDepth = 0;
std::deque<THeld> Held;

}  // namespace

THandlerHold::THandlerHold() { ++HoldDepth; }

THandlerHold::~THandlerHold() { --HoldDepth; }

bool HandlersHeld() { return HoldDepth > 0; }

void HoldHandler(const void* owner, std::function<void()> handler) { Held.push_back({owner, std::move(handler)}); }

void RunHeldHandlers() {
  // Only those held so far: one held again while they run waits for the next call.
  for (std::size_t due = Held.size(); due > 0 && !Held.empty(); --due) {
    const THeld next = std::move(Held.front());
    Held.pop_front();
    next.Handler();
  }
}

void DropHeldHandlers(const void* owner) {
  std::erase_if(Held, [owner](const THeld& held) { return held.Owner == owner; });
}

}  // namespace zelkor
