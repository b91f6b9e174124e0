// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the add-services dialog's rules ask of a toolkit: its two lists, the machine box and field, a
// wait cursor, closing and the error report. The rules live in TAddServiceLogic.

#include <string>

#include "ServiceUtils.h"

namespace zelkor {

// A dialog list box: entries with a text and an attached key name (TEntryList), plus what the rules
// read and change of the list itself. Attached objects belong to the dialog, never to the list.
class TSelectableEntryList : public TEntryList {
 public:
  // An index outside the list raises std::out_of_range.
  virtual std::string Text(int index) const = 0;
  virtual bool IsSelected(int index) const = 0;
  // Removes the entry (after its object was taken back); the entries after it close up.
  virtual void Remove(int index) = 0;
  // Removes every entry (after their objects were taken back).
  virtual void Clear() = 0;
};

class TAddServiceView {
 public:
  virtual ~TAddServiceView() = default;
  // "Available Services" and "Selected Services".
  virtual TSelectableEntryList& lbServices() = 0;
  virtual TSelectableEntryList& lbServicesSelected() = 0;
  virtual bool RemoteMachineChecked() const = 0;
  // The field's text exactly as typed (UTF-8).
  virtual std::string RemoteMachineText() const = 0;
  virtual void SetRemoteMachineVisible(bool visible) = 0;
  // A wait cursor while a listing waits for a machine; the two calls always pair.
  virtual void BeginWait() = 0;
  virtual void EndWait() = 0;
  // Ends the modal dialog (as the window's close control does).
  virtual void CloseDialog() = 0;
  // The standard error report (see TConfigView::ReportError), shown once the failing event is handled.
  virtual void ReportError(const std::string& text) = 0;
};

}  // namespace zelkor
