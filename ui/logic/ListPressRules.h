// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the left list of the add-services dialog turns left-button presses into selections and drags,
// with the press rules of a classic desktop list box:
// - a left press on an entry that is already selected (Shift not held, or Ctrl held) keeps the
//   selection, so that a multi-entry selection can be picked up; released before the pointer has
//   moved far enough, it counts as a plain click (no modifiers) that leaves that entry alone selected;
// - any other press is an ordinary click of extended selection (Shift extends, Ctrl toggles), and
//   only a press without Shift or Ctrl may then turn into a drag;
// - a drag starts once the pointer is the drag threshold or more away from where the button went
//   down, horizontally or vertically. What is dragged is always the list's whole selection.
// In either list of the dialog a press of any other button (the right one above all) never changes the
// selection, so that Enter, Delete or a drag afterwards act on exactly what the user had picked.
// The toolkit feeds presses, moves and releases in, and does what the answer says.

namespace zelkor {

struct TPointerEvent {
  int X = 0;  // in the list's own coordinates
  int Y = 0;
  bool LeftButton = false;  // press and release: the button that changed; move: the left button is down
  bool OtherButton = false;  // press, double click and release: a button other than the left one changed
  bool Shift = false;
  bool Ctrl = false;
};

class TListPressRules {
 public:
  enum class TAnswer {
    Ordinary,      // the toolkit's own handling of the event (a click of extended selection, a sweep)
    LeaveAlone,    // swallow the event: the selection stays as it is
    StartDrag,     // (move only) start dragging the list's selection now
    ClickPlainly,  // (release only) act as a plain click, without modifiers, where the button went down
  };

  // What a press, double click or release of a button other than the left one does in any list of
  // the dialog (the right list has no other rule): LeaveAlone for those, Ordinary for the rest.
  static TAnswer AnyList(const TPointerEvent& event);

  // A press; onSelectedEntry: the pointer is on an entry that is selected now. The second press of a
  // double click is a press like any other.
  TAnswer Press(const TPointerEvent& event, bool onSelectedEntry);
  TAnswer Move(const TPointerEvent& event);
  TAnswer Release(const TPointerEvent& event);

  // Where the left button went down, for ClickPlainly.
  int PressX() const { return FPressX; }
  int PressY() const { return FPressY; }

 private:
  enum class TPress {
    None,          // not down, or the press was not ours to handle
    Selecting,     // a Shift or Ctrl press: an ordinary selection, never a drag
    Armed,         // an ordinary click; moving past the threshold starts a drag
    ArmedKeeping,  // the press kept an existing selection; as Armed, or a plain click if let go early
    Dragged,       // the drag has started; what the button still does belongs to it
  };
  TPress FPress = TPress::None;
  int FPressX = 0;
  int FPressY = 0;
};

}  // namespace zelkor
