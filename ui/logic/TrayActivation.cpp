// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayActivation.h"

namespace zelkor {

bool TrayActivationOpensMenu(TTrayKind kind, TTrayActivation activation) {
  if (kind != TTrayKind::StatusNotifier) return false;
  // A host that draws the exported menu itself never asks for it; one that asks expects the item to
  // show it.
  return activation == TTrayActivation::ContextMenu;
}

}  // namespace zelkor
