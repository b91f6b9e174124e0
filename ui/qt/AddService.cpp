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
#include <QPushButton>
#include <QStyle>
#include <memory>

#include "DragSourceList.h"
#include "ListWidgetEntries.h"
#include "ServiceUtils.h"
#include "Services.h"
#include "platform/ServiceManager.h"

namespace zelkor {

namespace {

constexpr QSize ClientSize(714, 267);

// Tahoma 8 pt where it is installed, else the platform's own sans at the same size (narrowed by
// FitCaptions when its captions would not fit the fixed control sizes).
QFont DialogFont() {
  const QString tahoma = QStringLiteral("Tahoma");
  QFont font = QFontDatabase::hasFamily(tahoma) ? QFont(tahoma) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  return font;
}

// Whether a push button or check box shows its whole caption at its fixed width.
bool CaptionFits(const QAbstractButton& control) {
  const QStyle& style = *control.style();
  int chrome = 2 * style.pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control) + 4;
  if (qobject_cast<const QCheckBox*>(&control) != nullptr) {
    chrome = style.pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control) +
             style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &control) + 2;
  }
  return control.fontMetrics().horizontalAdvance(control.text()) + chrome <= control.width();
}

bool IsEnter(const QKeyEvent& event) { return event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter; }

// Frees the attached key names, then the entries.
void EmptyList(QListWidget& list) {
  TListWidgetEntries entries(list);
  ClearListObjects(entries);
  list.clear();
}

// A listing can take as long as a remote machine takes to answer.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

void TAddServiceF::AddService(TServices& pServices) {
  TAddServiceF dialog;
  dialog.exec();  // closes through "Salvar" or the window's close control; which one is not looked at
  dialog.HandOver(pServices);
}

TAddServiceF::TAddServiceF() : QDialog(nullptr), FAnchors(ClientSize) {
  setObjectName(QStringLiteral("AddServiceF"));
  setWindowTitle(QStringLiteral("AddServiceF"));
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
  lbServices = new TDragSourceListWidget(this);
  lbServices->setObjectName(QStringLiteral("lbServices"));

  btRetrieve = new QPushButton(QStringLiteral("Retrieve Services"), this);
  btRetrieve->setObjectName(QStringLiteral("btRetrieve"));

  cbRemoteMachine = new QCheckBox(QStringLiteral("Remote Machine"), this);
  cbRemoteMachine->setObjectName(QStringLiteral("cbRemoteMachine"));

  edRemoteMachine = new QLineEdit(this);
  edRemoteMachine->setObjectName(QStringLiteral("edRemoteMachine"));
  edRemoteMachine->setVisible(false);

  lbServicesSelected = new QListWidget(this);
  lbServicesSelected->setObjectName(QStringLiteral("lbServicesSelected"));
  lbServicesSelected->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lbServicesSelected->setDragEnabled(false);
  lbServicesSelected->setAcceptDrops(true);
  lbServicesSelected->viewport()->setAcceptDrops(true);

  btSave = new QPushButton(QStringLiteral("Salvar"), this);
  btSave->setObjectName(QStringLiteral("btSave"));

  Label1 = new QLabel(QStringLiteral("Available Services"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label2 = new QLabel(QStringLiteral("Selected Services"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label3 = new QLabel(QStringLiteral("Drag and Drop to Select services"), this);
  Label3->setObjectName(QStringLiteral("Label3"));

  FAnchors.Place(*cbRemoteMachine, {8, 8, 105, 17}, akLeft | akTop);
  FAnchors.Place(*edRemoteMachine, {116, 6, 133, 21}, akLeft | akTop);
  FAnchors.Place(*btRetrieve, {255, 4, 90, 25}, akLeft | akTop);
  FAnchors.Place(*lbServices, {8, 48, 337, 185}, akLeft | akTop | akBottom);
  FAnchors.Place(*lbServicesSelected, {360, 48, 349, 185}, akLeft | akTop | akRight | akBottom);
  FAnchors.Place(*btSave, {635, 239, 75, 25}, akRight | akBottom);
  // Captions size themselves to their text, as a designer's labels do; the designed size is the least.
  for (auto [label, geometry, anchors] : {std::tuple{Label1, QRect(8, 31, 86, 13), akLeft | akTop},
                                          std::tuple{Label2, QRect(360, 31, 84, 13), akLeft | akTop},
                                          std::tuple{Label3, QRect(8, 234, 157, 13), akLeft | akBottom}}) {
    FAnchors.Place(*label, QRect(geometry.topLeft(), geometry.size().expandedTo(label->sizeHint())), anchors);
  }

  // No default button, and Enter presses a button only while that button has the focus.
  for (QPushButton* button : {btRetrieve, btSave}) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(this);
  }

  setTabOrder(lbServices, btRetrieve);
  setTabOrder(btRetrieve, cbRemoteMachine);
  setTabOrder(cbRemoteMachine, edRemoteMachine);
  setTabOrder(edRemoteMachine, lbServicesSelected);
  setTabOrder(lbServicesSelected, btSave);
  lbServices->setFocus();

  connect(btRetrieve, &QPushButton::clicked, this, &TAddServiceF::btRetrieveClick);
  connect(cbRemoteMachine, &QCheckBox::toggled, this, &TAddServiceF::cbRemoteMachineClick);
  connect(btSave, &QPushButton::clicked, this, &TAddServiceF::btSaveClick);
  lbServices->installEventFilter(this);
  lbServicesSelected->installEventFilter(this);
  lbServicesSelected->viewport()->installEventFilter(this);
}

TAddServiceF::~TAddServiceF() { FormDestroy(); }

void TAddServiceF::FormDestroy() {
  TListWidgetEntries available(*lbServices);
  ClearListObjects(available);
  TListWidgetEntries selected(*lbServicesSelected);
  ClearListObjects(selected);
}

void TAddServiceF::keyPressEvent(QKeyEvent* event) {
  // Esc does not close this dialog: it has no cancel path.
  if (event->matches(QKeySequence::Cancel)) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool TAddServiceF::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto& key = static_cast<const QKeyEvent&>(*event);
      if (watched == lbServices && IsEnter(key)) {
        lbServicesKeyDown(key);
        return true;
      }
      if (watched == lbServicesSelected && key.key() == Qt::Key_Delete) {
        lbServicesSelectedKeyDown(key);
        return true;
      }
      if (IsEnter(key) && (watched == btRetrieve || watched == btSave)) {
        static_cast<QPushButton*>(watched)->click();
        return true;
      }
      break;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
      if (watched == lbServicesSelected->viewport()) {
        auto& drag = static_cast<QDragMoveEvent&>(*event);
        if (lbServicesSelectedDragOver(TListDragData::DraggedList(drag.mimeData()))) {
          drag.acceptProposedAction();
        } else {
          drag.ignore();
        }
        return true;
      }
      break;
    case QEvent::Drop:
      if (watched == lbServicesSelected->viewport()) {
        auto& drop = static_cast<QDropEvent&>(*event);
        QListWidget* source = TListDragData::DraggedList(drop.mimeData());
        if (lbServicesSelectedDragOver(source)) {
          lbServicesSelectedDragDrop(*source);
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

void TAddServiceF::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FAnchors.Apply(size());
}

void TAddServiceF::btRetrieveClick() {
  // The machine name goes on as typed; the box cleared means the local machine, whatever the hidden
  // field still holds.
  const std::string machine = cbRemoteMachine->isChecked() ? edRemoteMachine->text().toStdString() : std::string();
  EmptyList(*lbServices);
  EmptyList(*lbServicesSelected);
  const TWaitCursor waitCursor;
  TListWidgetEntries entries(*lbServices);
  ListServices(machine, sc::TypeWin32, sc::StateAll, entries);  // an unreachable machine lists nothing
}

void TAddServiceF::cbRemoteMachineClick() { edRemoteMachine->setVisible(cbRemoteMachine->isChecked()); }

void TAddServiceF::lbServicesKeyDown(const QKeyEvent& event) {
  if (IsEnter(event)) CopySelectedItems(*lbServicesSelected, *lbServices);
}

void TAddServiceF::lbServicesSelectedKeyDown(const QKeyEvent& event) {
  if (event.key() == Qt::Key_Delete) RemoveSelectedEntries(*lbServicesSelected);
}

// Only this dialog's own lists are accepted: their entries are the ones that carry key names.
bool TAddServiceF::lbServicesSelectedDragOver(const QListWidget* source) const {
  return source != nullptr && (source == lbServices || source == lbServicesSelected);
}

void TAddServiceF::lbServicesSelectedDragDrop(QListWidget& source) { CopySelectedItems(*lbServicesSelected, source); }

void TAddServiceF::btSaveClick() { close(); }

// Appends a copy of every selected entry of source to target, in source order, each with a key name
// of its own. The source keeps its entries and its selection; the copies stand unselected.
void TAddServiceF::CopySelectedItems(QListWidget& target, QListWidget& source) {
  TListWidgetEntries targetEntries(target);
  const int count = source.count();  // taken once, so copying a list into itself ends
  for (int index = 0; index < count; ++index) {
    const QListWidgetItem& entry = *source.item(index);
    if (!entry.isSelected()) continue;
    const TString* key = TListWidgetEntries::ObjectOf(entry);
    targetEntries.Append(entry.text().toStdString(), key != nullptr ? std::make_unique<TString>(key->Value) : nullptr);
  }
}

// From the last entry down, so that the indexes still to be visited stay valid.
void TAddServiceF::RemoveSelectedEntries(QListWidget& list) {
  TListWidgetEntries entries(list);
  for (int index = list.count() - 1; index >= 0; --index) {
    if (!list.item(index)->isSelected()) continue;
    entries.ReplaceObject(index, nullptr);  // frees the entry's key name
    std::unique_ptr<QListWidgetItem> removed(list.takeItem(index));
  }
}

// Every entry of the right list, in order, becomes a watched service on the machine named in the
// field at closing time, whether or not the box is ticked.
void TAddServiceF::HandOver(TServices& pServices) const {
  const std::string machine = edRemoteMachine->text().toStdString();
  for (int index = 0; index < lbServicesSelected->count(); ++index) {
    const QListWidgetItem& entry = *lbServicesSelected->item(index);
    const TString* key = TListWidgetEntries::ObjectOf(entry);
    auto service = std::make_unique<TService>();
    service->SetServiceName(key != nullptr ? key->Value : std::string())
        .SetServiceDescription(entry.text().toStdString())
        .SetMachine(machine);
    pServices.AddService(std::move(service));
  }
}

}  // namespace zelkor
