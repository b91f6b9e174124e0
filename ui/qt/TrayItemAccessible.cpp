// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayItemAccessible.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QMenu>
#include <QPointer>

#include "TrayParts.h"

namespace zelkor {
namespace {

// A menu item as Qt's own presents it (a menu item of its menu, pressed by its default action),
// named by what the item says in words.
class TTrayItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit TTrayItemAccessible(TTrayServiceItem* item) : FItem(item) {}

  // FItem is a QPointer and turns null once the item is deleted, so the interface becomes invalid
  // by itself; it is also invalid while the item is in no menu.
  bool isValid() const override { return FItem != nullptr && Menu() != nullptr; }
  QObject* object() const override { return FItem; }
  QWindow* window() const override { return Menu() != nullptr ? Menu()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Menu()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* focusChild() const override { return nullptr; }

  QString text(QAccessible::Text kind) const override {
    if (FItem == nullptr) return {};
    if (kind == QAccessible::Name) return FItem->SaidText();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    const QMenu* menu = Menu();
    if (menu == nullptr) return {};
    // actionGeometry is in the menu's own coordinates, so its top left is mapped to the screen,
    // where accessibility tools expect the rectangle.
    const QRect place = menu->actionGeometry(FItem);
    return QRect(menu->mapToGlobal(place.topLeft()), place.size());
  }
  QAccessible::Role role() const override { return QAccessible::MenuItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    const QMenu* menu = Menu();
    state.focusable = true;
    state.disabled = FItem == nullptr || !FItem->isEnabled();
    // Menu() is null whenever FItem is, so the short-circuit keeps FItem from being used after it
    // is gone.
    state.invisible = menu == nullptr || !menu->isVisible() || !FItem->isVisible();
    // The item counts as focused while it is the menu's highlighted action, and hot-tracked at the
    // same time.
    state.focused = menu != nullptr && menu->activeAction() == FItem;
    state.hotTracked = state.focused;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Only the action interface is offered; any other interface type gives null.
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Pressing triggers the action, just as choosing the item in the menu would.
    if (name == pressAction() && FItem != nullptr) FItem->trigger();
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QMenu* Menu() const {
    if (FItem == nullptr) return nullptr;
    // The first QMenu the action was added to is taken as its menu; an action in no menu has none.
    for (QObject* owner : FItem->associatedObjects())
      if (auto* menu = qobject_cast<QMenu*>(owner)) return menu;
    return nullptr;
  }

  QPointer<TTrayServiceItem> FItem;
};

// Qt keeps and deletes the interfaces its factories make.
QAccessibleInterface* TrayItemFactory(const QString&, QObject* object) {
  // The factory is asked about every object; giving null for anything but a tray item leaves those
  // to Qt's own interfaces.
  if (auto* item = qobject_cast<TTrayServiceItem*>(object)) return new TTrayItemAccessible(item);
  return nullptr;
}

}  // namespace

void InstallTrayItemAccessible() {
  // The static's initializer runs once in the run, so later calls do not install the factory
  // again.
  static const bool installed = [] {
    QAccessible::installFactory(&TrayItemFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace zelkor
