// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The add-services dialog on Qt: the controls, their geometry and the events they raise. What the
// events do is TAddServiceLogic's; this class only translates.

#include <QDialog>
#include <memory>

#include "AddServiceLogic.h"
#include "ControlAnchors.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zelkor {

class TDragSourceListWidget;
class TListWidgetEntries;
class TServices;

class TAddServiceF : public QDialog, public TAddServiceDialog, private TAddServiceView {
  Q_OBJECT

 public:
  // Creates the dialog, runs it modally, hands every entry of the right list over to pServices in
  // order, and destroys the dialog, also when a hand-over raises; the error then travels on, and
  // what was handed over before it stays added.
  static void AddService(TServices& pServices);

  // A new dialog with no owner: both lists empty, the box cleared, the machine field empty and hidden.
  TAddServiceF();
  // Frees the key names attached to the entries of both lists.
  ~TAddServiceF() override;

  // TAddServiceDialog
  void ShowModal() override;
  TAddServiceLogic& Logic() override { return FLogic; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void ClickButton(TDialogButton button);
  void FitCaptions();
  // The dialog list a dragged list widget is, or none.
  TSelectableEntryList* EntriesOf(const QListWidget* list) const;

  // TAddServiceView
  TSelectableEntryList& lbServices() override;
  TSelectableEntryList& lbServicesSelected() override;
  bool RemoteMachineChecked() const override;
  std::string RemoteMachineText() const override;
  void SetRemoteMachineVisible(bool visible) override;
  void BeginWait() override;
  void EndWait() override;
  void CloseDialog() override;
  void ReportError(const std::string& text) override;

  // The controls, in the order they are declared on the form.
  TDragSourceListWidget* FServicesList = nullptr;
  QPushButton* btRetrieve = nullptr;
  QCheckBox* cbRemoteMachine = nullptr;
  QLineEdit* edRemoteMachine = nullptr;
  QListWidget* FSelectedList = nullptr;
  QPushButton* btSave = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;

  std::unique_ptr<TListWidgetEntries> FServicesEntries;
  std::unique_ptr<TListWidgetEntries> FSelectedEntries;
  TAddServiceLogic FLogic;
  TAnchors FAnchors;
};

}  // namespace zelkor
