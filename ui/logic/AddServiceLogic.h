// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the add-services dialog over a toolkit's TAddServiceView: retrieval, copying to the right
// list, removing from it, which drops are taken, and the hand-over of the right list to the watched
// services when the dialog closes. The dialog owns the key names attached to both lists' entries.

#include "AddServiceView.h"

namespace zelkor {

class TServices;

// The keys the dialog's lists act on.
enum class TDialogKey { Enter, Delete, Other };

class TAddServiceLogic {
 public:
  explicit TAddServiceLogic(TAddServiceView& view) : FView(view) {}

  // "Retrieve Services": both lists emptied (their key names freed), then the chosen machine listed.
  void btRetrieveClick();
  // The box shows or hides the machine field.
  void cbRemoteMachineClick();
  // Enter in the left list copies its selection to the right list.
  void lbServicesKeyDown(TDialogKey key);
  // Delete in the right list removes its selected entries.
  void lbServicesSelectedKeyDown(TDialogKey key);
  // Whether the right list takes a drop from source: only this dialog's own lists carry key names.
  bool lbServicesSelectedDragOver(const TSelectableEntryList* source);
  // A drop on the right list copies the whole selection of the dragged list; the position is ignored.
  void lbServicesSelectedDragDrop(TSelectableEntryList& source);
  // "Salvar" closes the dialog; the hand-over follows the close, however it came.
  void btSaveClick();
  // Frees the key names attached to both lists; the toolkit calls it as the dialog is destroyed.
  void FormDestroy();

  // Every entry of the right list, in order, becomes a watched service on the machine named in the
  // field at closing time, whether or not the box is ticked. An error raised by the collection stops
  // the hand-over and travels on; what was handed over before it stays added.
  void HandOver(TServices& pServices);

  // Appends a copy of every selected entry of source to target, in source order, each with a key name
  // of its own. The source keeps its entries and selection; the copies are unselected.
  static void CopySelectedItems(TSelectableEntryList& target, TSelectableEntryList& source);
  // From the last entry down, frees the key name of every selected entry and removes the entry.
  static void RemoveSelectedEntries(TSelectableEntryList& list);

 private:
  TAddServiceView& FView;
};

}  // namespace zelkor
