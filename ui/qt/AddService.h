#pragma once
// The add-services dialog: lists the services of the local machine or of one named machine, lets the
// user pick some (Enter or drag and drop into the right list, Delete to take them out again), and
// adds everything in the right list to the watched services when it closes, however it is closed.
// It has no cancel path and shows no message of its own.

#include <QDialog>

#include "Anchors.h"

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace zelkor {

class TDragSourceListWidget;
class TServices;

class TAddServiceF : public QDialog {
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

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void FitCaptions();
  void btRetrieveClick();
  void cbRemoteMachineClick();
  void lbServicesKeyDown(const QKeyEvent& event);
  void lbServicesSelectedKeyDown(const QKeyEvent& event);
  bool lbServicesSelectedDragOver(const QListWidget* source) const;
  void lbServicesSelectedDragDrop(QListWidget& source);
  void btSaveClick();
  void FormDestroy();

  void CopySelectedItems(QListWidget& target, QListWidget& source);
  void RemoveSelectedEntries(QListWidget& list);
  void HandOver(TServices& pServices) const;

  // The controls, in the order they are declared on the form.
  TDragSourceListWidget* lbServices = nullptr;
  QPushButton* btRetrieve = nullptr;
  QCheckBox* cbRemoteMachine = nullptr;
  QLineEdit* edRemoteMachine = nullptr;
  QListWidget* lbServicesSelected = nullptr;
  QPushButton* btSave = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;

  TAnchors FAnchors;
};

}  // namespace zelkor
