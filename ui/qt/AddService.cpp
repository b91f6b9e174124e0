// SPDX-License-Identifier: GPL-3.0-or-later
#include "AddService.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "AddServiceDesign.h"
#include "DragSourceList.h"
#include "ErrorReport.h"
#include "ListWidgetEntries.h"

namespace zelkor {

namespace {

namespace design = add_service_design;

const QSize ClientSize(design::ClientSize.Width, design::ClientSize.Height);

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// Tahoma 8 pt where it is installed, else the platform's own sans at the same size (narrowed by
// FitCaptions when its captions would not fit the fixed control sizes).
QFont DialogFont() {
  const QString tahoma = FromUtf8(design::FontFamily);
  QFont font = QFontDatabase::hasFamily(tahoma) ? QFont(tahoma) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(design::FontPoints);
  return font;
}

// Whether a push button or check box shows its whole caption at its fixed width: the caption must lie
// inside the button's frame with a little air, or beside the box's indicator. (The style's preferred
// margins are wider than Tahoma leaves at the designed sizes, yet nothing is cut there.)
bool CaptionFits(const QAbstractButton& control) {
  const QStyle& style = *control.style();
  constexpr int Air = 2;
  int chrome = 2 * (style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &control) + Air);
  if (qobject_cast<const QCheckBox*>(&control) != nullptr) {
    chrome = style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control) +
             style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control) + Air;
  }
  return control.fontMetrics().horizontalAdvance(control.text()) + chrome <= control.width();
}

bool IsEnter(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

TDialogKey DialogKey(const QKeyEvent& event) {
  if (IsEnter(event)) return TDialogKey::Enter;
  if (event.key() == Qt::Key_Delete) return TDialogKey::Delete;
  if (event.matches(QKeySequence::Cancel)) return TDialogKey::Escape;
  return TDialogKey::Other;
}

}  // namespace

void TAddServiceF::AddService(TServices& pServices) {
  RunAddServiceDialog(pServices, [] { return std::make_unique<TAddServiceF>(); });
}

void TAddServiceF::ShowModal() { exec(); }  // how it closed is not looked at

TAddServiceF::TAddServiceF() : QDialog(nullptr), FLogic(*this), FAnchors(design::ClientSize) {
  setObjectName(FromUtf8(design::Caption));
  setWindowTitle(FromUtf8(design::Caption));
  setFont(DialogFont());
  resize(ClientSize);
  CreateControls();
  FitCaptions();
}

// The sizes are fixed in pixels for Tahoma; a wider sans would cut the button and box captions
// short, so it is narrowed (the platform picks the condensed face) until they fit.
void TAddServiceF::FitCaptions() {
  for (const int stretch : {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed}) {
    QFont narrowed = font();
    narrowed.setStretch(stretch);
    setFont(narrowed);
    if (CaptionFits(*btRetrieve) && CaptionFits(*cbRemoteMachine) && CaptionFits(*btSave)) return;
  }
}

void TAddServiceF::CreateControls() {
  FServicesList = new TDragSourceListWidget(this);
  FServicesList->setObjectName(FromUtf8(design::lbServices.Name));
  FServicesEntries = std::make_unique<TListWidgetEntries>(*FServicesList);

  btRetrieve = new QPushButton(FromUtf8(design::btRetrieve.Caption), this);
  btRetrieve->setObjectName(FromUtf8(design::btRetrieve.Name));

  cbRemoteMachine = new QCheckBox(FromUtf8(design::cbRemoteMachine.Caption), this);
  cbRemoteMachine->setObjectName(FromUtf8(design::cbRemoteMachine.Name));

  edRemoteMachine = new QLineEdit(this);
  edRemoteMachine->setObjectName(FromUtf8(design::edRemoteMachine.Name));
  edRemoteMachine->setVisible(false);

  FSelectedList = new QListWidget(this);
  FSelectedList->setObjectName(FromUtf8(design::lbServicesSelected.Name));
  FSelectedList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FSelectedList->setDragEnabled(false);
  FSelectedList->setAcceptDrops(true);
  FSelectedList->viewport()->setAcceptDrops(true);
  FSelectedEntries = std::make_unique<TListWidgetEntries>(*FSelectedList);

  btSave = new QPushButton(FromUtf8(design::btSave.Caption), this);
  btSave->setObjectName(FromUtf8(design::btSave.Name));

  Label1 = new QLabel(FromUtf8(design::Label1.Caption), this);
  Label2 = new QLabel(FromUtf8(design::Label2.Caption), this);
  Label3 = new QLabel(FromUtf8(design::Label3.Caption), this);
  // Each list is named by its label; the machine field by the check box that captions it, which is no
  // label Qt could link it to.
  Label1->setBuddy(FServicesList);
  Label2->setBuddy(FSelectedList);
  FServicesList->setAccessibleName(Label1->text());
  FSelectedList->setAccessibleName(Label2->text());
  edRemoteMachine->setAccessibleName(cbRemoteMachine->text());

  const std::array<std::pair<QWidget*, design::TControl>, 9> placed{{{FServicesList, design::lbServices},
                                                                     {btRetrieve, design::btRetrieve},
                                                                     {cbRemoteMachine, design::cbRemoteMachine},
                                                                     {edRemoteMachine, design::edRemoteMachine},
                                                                     {FSelectedList, design::lbServicesSelected},
                                                                     {btSave, design::btSave},
                                                                     {Label1, design::Label1},
                                                                     {Label2, design::Label2},
                                                                     {Label3, design::Label3}}};
  for (const auto& [control, designed] : placed) {
    TPixelRect geometry = designed.Geometry;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      // Captions size themselves to their text, as a designer's labels do; the designed size is the least.
      label->setObjectName(FromUtf8(designed.Name));
      geometry.Width = std::max(geometry.Width, label->sizeHint().width());
      geometry.Height = std::max(geometry.Height, label->sizeHint().height());
    }
    FAnchors.Place(*control, geometry, designed.Anchors);
  }

  // No default button, and Enter presses a button only while that button has the focus.
  for (QPushButton* button : {btRetrieve, btSave}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(this);
  }

  setTabOrder(FServicesList, btRetrieve);
  setTabOrder(btRetrieve, cbRemoteMachine);
  setTabOrder(cbRemoteMachine, edRemoteMachine);
  setTabOrder(edRemoteMachine, FSelectedList);
  setTabOrder(FSelectedList, btSave);
  FServicesList->setFocus();

  connect(btRetrieve, &QPushButton::clicked, this, [this] { FLogic.btRetrieveClick(); });
  connect(cbRemoteMachine, &QCheckBox::toggled, this, [this] { FLogic.cbRemoteMachineClick(); });
  connect(btSave, &QPushButton::clicked, this, [this] { FLogic.btSaveClick(); });
  FServicesList->installEventFilter(this);
  FSelectedList->installEventFilter(this);
  FSelectedList->viewport()->installEventFilter(this);
}

TAddServiceF::~TAddServiceF() { FLogic.FormDestroy(); }

void TAddServiceF::keyPressEvent(QKeyEvent* event) {
  // QDialog's own handling would click a default button on Enter and cancel on Esc. What reaches the
  // dialog here comes from a control that is not a push button: a button's own keys are taken by the
  // event filter.
  const TDialogKey key = DialogKey(*event);
  if (key == TDialogKey::Enter || key == TDialogKey::Escape) {
    ClickButton(TAddServiceLogic::DialogKeyDown(key, TDialogButton::None));
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TAddServiceF::ClickButton(TDialogButton button) {
  if (button == TDialogButton::btRetrieve) btRetrieve->click();
  if (button == TDialogButton::btSave) btSave->click();
}

bool TAddServiceF::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(*event);
      if (watched == FServicesList && IsEnter(key)) {
        FLogic.lbServicesKeyDown(DialogKey(key));
        return true;
      }
      if (watched == FSelectedList && key.key() == Qt::Key_Delete) {
        FLogic.lbServicesSelectedKeyDown(DialogKey(key));
        return true;
      }
      if (IsEnter(key) && (watched == btRetrieve || watched == btSave)) {
        // The key goes to the button that has the focus.
        const TDialogButton focused = watched == btRetrieve ? TDialogButton::btRetrieve : TDialogButton::btSave;
        ClickButton(TAddServiceLogic::DialogKeyDown(DialogKey(key), focused));
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
      // The left list applies the same rule in its own press handling.
      if (watched == FSelectedList->viewport() &&
          TListPressRules::AnyList(ListPointerEvent(static_cast<const QMouseEvent&>(*event))) ==
              TListPressRules::TAnswer::LeaveAlone)
        return true;
      break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
      if (watched == FSelectedList->viewport()) {
        auto& drag = static_cast<QDragMoveEvent&>(*event);
        if (FLogic.lbServicesSelectedDragOver(EntriesOf(TListDragData::DraggedList(drag.mimeData())))) {
          drag.acceptProposedAction();
        } else {
          drag.ignore();
        }
        return true;
      }
      break;
    case QEvent::Drop:
      if (watched == FSelectedList->viewport()) {
        auto& drop = static_cast<QDropEvent&>(*event);
        TSelectableEntryList* source = EntriesOf(TListDragData::DraggedList(drop.mimeData()));
        if (FLogic.lbServicesSelectedDragOver(source)) {
          FLogic.lbServicesSelectedDragDrop(*source);
          drop.acceptProposedAction();
        } else {
          drop.ignore();
        }
        return true;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

TSelectableEntryList* TAddServiceF::EntriesOf(const QListWidget* list) const {
  if (list == FServicesList) return FServicesEntries.get();
  if (list == FSelectedList) return FSelectedEntries.get();
  return nullptr;
}

// The dialog is placed where the window system places a new window. QDialog's own show handling
// would centre it over the active window, and a position once set also stops the window manager
// from placing it.
void TAddServiceF::showEvent(QShowEvent* event) { QWidget::showEvent(event); }

void TAddServiceF::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FAnchors.Apply(size());
}

TSelectableEntryList& TAddServiceF::lbServices() { return *FServicesEntries; }

TSelectableEntryList& TAddServiceF::lbServicesSelected() { return *FSelectedEntries; }

bool TAddServiceF::RemoteMachineChecked() const { return cbRemoteMachine->isChecked(); }

std::string TAddServiceF::RemoteMachineText() const { return edRemoteMachine->text().toStdString(); }

void TAddServiceF::SetRemoteMachineVisible(bool visible) { edRemoteMachine->setVisible(visible); }

void TAddServiceF::BeginWait() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void TAddServiceF::EndWait() { QApplication::restoreOverrideCursor(); }

void TAddServiceF::CloseDialog() { close(); }

void TAddServiceF::ReportError(const std::string& text) { zelkor::ReportError(QString::fromStdString(text)); }

}  // namespace zelkor
