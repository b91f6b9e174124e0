// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotificationAreas.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QVariant>
#include <string>
#include <utility>

#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#endif

namespace zelkor {
namespace {

#if QT_CONFIG(xcb)

struct TFreeDeleter {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using TReply = std::unique_ptr<T, TFreeDeleter>;

// The tray of an X screen is the owner of the selection named after the screen's number (the system
// tray protocol). Qt docks on the display's default screen; a display of several X screens (not
// monitors) is rare enough that a tray on any of them counts.
bool XEmbedTrayThere() {
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->connection() == nullptr) return false;
  xcb_connection_t* connection = x11->connection();
  const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
  for (int screen = 0; screen < screens; ++screen) {
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    // An atom no one has made yet names a selection no one owns.
    const TReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) continue;
    const TReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    if (owner && owner->owner != XCB_WINDOW_NONE) return true;
  }
  return false;
}

#else

bool XEmbedTrayThere() { return false; }

#endif

// A panel that hangs must not hold the window for long: the next look asks again.
constexpr int BusTimeoutMs = 500;
const char* const WatcherService = "org.kde.StatusNotifierWatcher";

QDBusMessage Ask(const QDBusConnection& bus, QDBusMessage question) {
  return bus.call(question, QDBus::Block, BusTimeoutMs);
}

bool FirstArgumentTrue(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  QVariant value = reply.arguments().constFirst();
  if (value.canConvert<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
  return value.toBool();
}

// Whether the watcher is on the bus and knows a host, the two things Qt's choice rests on.
void LookForStatusNotifierHost(TNotificationAreas& areas) {
  const QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage hasOwner = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                         "org.freedesktop.DBus", "NameHasOwner");
  hasOwner << QString::fromLatin1(WatcherService);
  areas.StatusNotifierWatcher = FirstArgumentTrue(Ask(bus, hasOwner));
  if (!areas.StatusNotifierWatcher) return;
  QDBusMessage hostRegistered = QDBusMessage::createMethodCall(WatcherService, "/StatusNotifierWatcher",
                                                               "org.freedesktop.DBus.Properties", "Get");
  hostRegistered << QString::fromLatin1(WatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
  areas.StatusNotifierHost = FirstArgumentTrue(Ask(bus, hostRegistered));
}

TNotificationAreas LookAtTheDesktop() {
  TNotificationAreas areas;
  areas.XEmbedTray = XEmbedTrayThere();
  LookForStatusNotifierHost(areas);
  return areas;
}

std::function<TNotificationAreas()>& AreasQuestion() {
  static std::function<TNotificationAreas()> question = LookAtTheDesktop;
  return question;
}

}  // namespace

TNotificationAreas FindNotificationAreas() { return AreasQuestion()(); }

TScopedNotificationArea::TScopedNotificationArea(bool available)
    : TScopedNotificationArea(TNotificationAreas{available, false, false}) {}

TScopedNotificationArea::TScopedNotificationArea(const TNotificationAreas& areas)
    : FPrevious(std::move(AreasQuestion())) {
  AreasQuestion() = [areas] { return areas; };
}

TScopedNotificationArea::~TScopedNotificationArea() { AreasQuestion() = std::move(FPrevious); }

}  // namespace zelkor
