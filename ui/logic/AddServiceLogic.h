// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rules of the add-services dialog over a toolkit's TAddServiceView: retrieval, copying to the right
// list, removing from it, which drops are taken, and the hand-over of the right list to the watched
// services when the dialog closes. The dialog owns the key names attached to both lists' entries.
//
// Every event handler runs through the same handler runner as the main window's: whatever it raises
// stops it and is reported by the view, and nothing reaches the toolkit's event loop. Only the
// hand-over lets its error travel on, to the main window's command that opened the dialog.

#include <functional>
#include <memory>

#include "AddServiceView.h"

namespace zelkor {

class TServices;

// The keys the dialog's lists and the dialog itself act on.
enum class TDialogKey { Enter, Delete, Escape, Other };

// The dialog's push buttons, as far as a key may click one.
enum class TDialogButton { None, btRetrieve, btSave };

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
  // A key that reached the dialog itself, with the focus on that push button (or on none). No button
  // is the default one and none the cancel one: Enter clicks the focused button only, Esc does
  // nothing (the dialog has no cancel path), nor does any other key. Gives the button to click.
  static TDialogButton DialogKeyDown(TDialogKey key, TDialogButton focused);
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
  void Run(const std::function<void()>& handler);

  TAddServiceView& FView;
};

// One opening of the dialog, as a toolkit builds it: a new dialog with no owner, both lists empty, the
// box cleared, the machine field empty and hidden. Destroying it frees the key names of both lists.
class TAddServiceDialog {
 public:
  virtual ~TAddServiceDialog() = default;
  // Shows the dialog modally and returns once it has closed, through "Salvar" or its close control.
  virtual void ShowModal() = 0;
  virtual TAddServiceLogic& Logic() = 0;
};

// TAddServiceF.AddService on every toolkit: creates the dialog, waits while it is open, hands the
// right list over to pServices, and destroys the dialog, also when the hand-over raises; the error
// then travels on, and what was handed over before it stays added.
void RunAddServiceDialog(TServices& pServices, const std::function<std::unique_ptr<TAddServiceDialog>()>& create);

}  // namespace zelkor
