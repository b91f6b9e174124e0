// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListPressRules.h"

#include <cstdlib>
#include <utility>

#include "AddServiceDesign.h"

namespace zelkor {

TListPressRules::TAnswer TListPressRules::AnyList(const TPointerEvent& event) {
  return event.OtherButton ? TAnswer::LeaveAlone : TAnswer::Ordinary;
}

TListPressRules::TAnswer TListPressRules::Press(const TPointerEvent& event, bool onSelectedEntry) {
  if (event.OtherButton) return AnyList(event);
  if (!event.LeftButton) return TAnswer::Ordinary;
  FPressX = event.X;
  FPressY = event.Y;
  if (onSelectedEntry && (!event.Shift || event.Ctrl)) {
    FPress = TPress::ArmedKeeping;
    return TAnswer::LeaveAlone;
  }
  FPress = event.Shift || event.Ctrl ? TPress::Selecting : TPress::Armed;
  return TAnswer::Ordinary;
}

TListPressRules::TAnswer TListPressRules::Move(const TPointerEvent& event) {
  // A Shift or Ctrl press sweeps the selection as usual.
  if (!event.LeftButton || FPress == TPress::None || FPress == TPress::Selecting) return TAnswer::Ordinary;
  if (FPress == TPress::Dragged) return TAnswer::LeaveAlone;
  const int threshold = add_service_design::DragThreshold;
  if (std::abs(event.X - FPressX) >= threshold || std::abs(event.Y - FPressY) >= threshold) {
    FPress = TPress::Dragged;
    return TAnswer::StartDrag;
  }
  // Below the threshold the pointer may wander without touching the selection.
  return TAnswer::LeaveAlone;
}

TListPressRules::TAnswer TListPressRules::Release(const TPointerEvent& event) {
  // Another button's release leaves the left button's press where it is.
  if (event.OtherButton) return AnyList(event);
  if (!event.LeftButton) return TAnswer::Ordinary;
  switch (std::exchange(FPress, TPress::None)) {
    case TPress::ArmedKeeping:
      return TAnswer::ClickPlainly;
    case TPress::Dragged:
      return TAnswer::LeaveAlone;  // the drag has had this press; the list's own handling must not see its end
    default:
      return TAnswer::Ordinary;
  }
}

}  // namespace zelkor
