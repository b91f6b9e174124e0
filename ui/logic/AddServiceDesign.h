// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The add-services dialog as designed at 96 dots per inch: its caption, client size, and each
// control's caption, pixel geometry, anchors and tab order. Both toolkits build the dialog from this.

#include <array>

#include "Anchors.h"

namespace zelkor::add_service_design {

struct TControl {
  const char* Name;     // the control's name, also its object name where the toolkit has one
  const char* Caption;  // empty for lists and the text field
  TPixelRect Geometry;
  unsigned Anchors;
  int TabOrder;  // -1: not a tab stop (labels)
};

inline constexpr const char* Caption = "AddServiceF";
inline constexpr TPixelSize ClientSize{714, 267};
inline constexpr int FontPoints = 8;
inline constexpr const char* FontFamily = "Tahoma";

inline constexpr TControl lbServices{"lbServices", "", {8, 48, 337, 185}, akLeft | akTop | akBottom, 0};
inline constexpr TControl btRetrieve{"btRetrieve", "Retrieve Services", {255, 4, 90, 25}, akLeft | akTop, 1};
inline constexpr TControl cbRemoteMachine{"cbRemoteMachine", "Remote Machine", {8, 8, 105, 17}, akLeft | akTop, 2};
inline constexpr TControl edRemoteMachine{"edRemoteMachine", "", {116, 6, 133, 21}, akLeft | akTop, 3};
inline constexpr TControl lbServicesSelected{"lbServicesSelected", "", {360, 48, 349, 185},
                                             akLeft | akTop | akRight | akBottom, 4};
inline constexpr TControl btSave{"btSave", "Salvar", {635, 239, 75, 25}, akRight | akBottom, 5};
inline constexpr TControl Label1{"Label1", "Available Services", {8, 31, 86, 13}, akLeft | akTop, -1};
inline constexpr TControl Label2{"Label2", "Selected Services", {360, 31, 84, 13}, akLeft | akTop, -1};
inline constexpr TControl Label3{"Label3", "Drag and Drop to Select services", {8, 234, 157, 13}, akLeft | akBottom, -1};

// Every control, in tab order first, then the labels.
inline constexpr std::array<TControl, 9> Controls{lbServices, btRetrieve,         cbRemoteMachine,
                                                 edRemoteMachine, lbServicesSelected, btSave,
                                                 Label1,     Label2,             Label3};

// How far (in pixels, either axis) the pointer moves with the button down before a drag starts.
inline constexpr int DragThreshold = 5;

}  // namespace zelkor::add_service_design
