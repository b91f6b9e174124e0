// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddServiceLogic.h"

#include <memory>
#include <string>

#include "ErrorReportText.h"
#include "Services.h"
#include "SignInKeeper.h"
#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

// Frees the attached key names, then the entries.
void EmptyList(TSelectableEntryList& list) {
  ClearListObjects(list);
  list.Clear();
}

// A listing can take as long as a remote machine takes to answer.
class TWaitCursor {
 public:
  explicit TWaitCursor(TAddServiceView& view) : FView(view) { FView.BeginWait(); }
  ~TWaitCursor() { FView.EndWait(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

 private:
  TAddServiceView& FView;
};

}  // namespace

void TAddServiceLogic::Run(const std::function<void()>& handler) {
  RunHandler([this](const std::string& text) { FView.ReportError(text); }, handler);
}

void TAddServiceLogic::btRetrieveClick() {
  Run([this] {
    // The machine name goes on as typed; the box cleared means the local machine, whatever the hidden
    // field still holds.
    const std::string machine = FView.RemoteMachineChecked() ? FView.RemoteMachineText() : std::string();
    EmptyList(FView.lbServices());
    EmptyList(FView.lbServicesSelected());
    const TWaitCursor waitCursor(FView);
    // The user's own action: a Windows machine that refused the listing asks for a sign-in, and is
    // listed again once the user signed in.
    RunUserAction([this, &machine] {
      EmptyList(FView.lbServices());
      ListServices(machine, sc::TypeWin32, sc::StateAll, FView.lbServices());  // an unreachable machine lists nothing
    });
  });
}

void TAddServiceLogic::cbRemoteMachineClick() {
  Run([this] { FView.SetRemoteMachineVisible(FView.RemoteMachineChecked()); });
}

void TAddServiceLogic::lbServicesKeyDown(TDialogKey key) {
  Run([this, key] {
    if (key == TDialogKey::Enter) CopySelectedItems(FView.lbServicesSelected(), FView.lbServices());
  });
}

void TAddServiceLogic::lbServicesSelectedKeyDown(TDialogKey key) {
  Run([this, key] {
    if (key == TDialogKey::Delete) RemoveSelectedEntries(FView.lbServicesSelected());
  });
}

bool TAddServiceLogic::lbServicesSelectedDragOver(const TSelectableEntryList* source) {
  return source != nullptr && (source == &FView.lbServices() || source == &FView.lbServicesSelected());
}

void TAddServiceLogic::lbServicesSelectedDragDrop(TSelectableEntryList& source) {
  Run([this, &source] {
    if (lbServicesSelectedDragOver(&source)) CopySelectedItems(FView.lbServicesSelected(), source);
  });
}

void RunAddServiceDialog(TServices& pServices, const std::function<std::unique_ptr<TAddServiceDialog>()>& create) {
  const std::unique_ptr<TAddServiceDialog> dialog = create();
  dialog->ShowModal();
  // The closed dialog still holds its lists and field until it is destroyed, on every way out.
  dialog->Logic().HandOver(pServices);
}

TDialogButton TAddServiceLogic::DialogKeyDown(TDialogKey key, TDialogButton focused) {
  return key == TDialogKey::Enter ? focused : TDialogButton::None;
}

void TAddServiceLogic::btSaveClick() {
  Run([this] { FView.CloseDialog(); });
}

void TAddServiceLogic::FormDestroy() {
  Run([this] {
    ClearListObjects(FView.lbServices());
    ClearListObjects(FView.lbServicesSelected());
  });
}

void TAddServiceLogic::HandOver(TServices& pServices) {
  const std::string machine = FView.RemoteMachineText();
  TSelectableEntryList& selected = FView.lbServicesSelected();
  for (int index = 0; index < selected.Count(); ++index) {
    const TString* key = selected.Object(index);
    auto service = std::make_unique<TService>();
    service->SetServiceName(key != nullptr ? key->Value : std::string())
        .SetServiceDescription(selected.Text(index))
        .SetMachine(machine);
    pServices.AddService(std::move(service));
  }
}

void TAddServiceLogic::CopySelectedItems(TSelectableEntryList& target, TSelectableEntryList& source) {
  const int count = source.Count();  // taken once, so copying a list into itself ends
  for (int index = 0; index < count; ++index) {
    if (!source.IsSelected(index)) continue;
    const TString* key = source.Object(index);
    target.Append(source.Text(index), key != nullptr ? std::make_unique<TString>(key->Value) : nullptr);
  }
}

void TAddServiceLogic::RemoveSelectedEntries(TSelectableEntryList& list) {
  for (int index = list.Count() - 1; index >= 0; --index) {
    if (!list.IsSelected(index)) continue;
    list.ReplaceObject(index, nullptr);  // the displaced key name is freed here
    list.Remove(index);
  }
}

}  // namespace zelkor
