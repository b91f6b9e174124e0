// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotifier.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPixmap>
#include <QVariantMap>
#include <utility>

namespace zelkor {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification's body invokes.
const QString DefaultAction = QStringLiteral("default");

QImage Enlarged(const QImage& picture) {
  return picture.scaled(TDesktopNotifier::ImageSize, TDesktopNotifier::ImageSize, Qt::IgnoreAspectRatio,
                        Qt::FastTransformation);
}

// The "image-data" hint: width, height, row stride, alpha, bits per sample, channels, then the bytes
// in RGBA order.
QDBusArgument ImageData(const QImage& picture) {
  const QImage rgba = Enlarged(picture).convertToFormat(QImage::Format_RGBA8888);
  QDBusArgument argument;
  argument.beginStructure();
  argument << rgba.width() << rgba.height() << static_cast<int>(rgba.bytesPerLine()) << true << 8 << 4
           << QByteArray(reinterpret_cast<const char*>(rgba.constBits()), static_cast<int>(rgba.sizeInBytes()));
  argument.endStructure();
  return argument;
}

}  // namespace

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& bus, const QString& actionLabel, TBalloon balloon,
                                   QObject* parent)
    : QObject(parent), FBus(bus), FActionLabel(actionLabel), FBalloon(std::move(balloon)) {
  // From any sender: the service's unique name may change when it restarts; the ids tell ours.
  FBus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
               SLOT(OnActionInvoked(uint, QString)));
  FBus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
               SLOT(OnNotificationClosed(uint, uint)));
}

void TDesktopNotifier::Show(const QString& title, const QString& body, const QImage& picture) {
  if (!FBus.isConnected()) {
    FBalloon(title, body, QIcon(QPixmap::fromImage(Enlarged(picture))));
    return;
  }
  if (FCapabilitiesKnown) {
    Notify(title, body, picture);
    return;
  }
  // Asked once: a service that takes markup reads "<" and "&" in a service's name as markup.
  QDBusMessage question = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(question, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, body, picture](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QStringList> reply = *call;
    if (reply.isError()) {
      FBalloon(title, body, QIcon(QPixmap::fromImage(Enlarged(picture))));
      return;
    }
    FCapabilitiesKnown = true;
    FBodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    Notify(title, body, picture);
  });
}

void TDesktopNotifier::Notify(const QString& title, const QString& body, const QImage& picture) {
  QVariantMap hints;
  hints.insert(QStringLiteral("image-data"), QVariant::fromValue(ImageData(picture)));
  hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntry));
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
  // App name and summary are both the application's title; the default action's label names what a
  // click does. No replaced id, no icon name (the picture is in the hints), the service's own expiry.
  call.setArguments({title, uint(0), QString(), title, FBodyMarkup ? body.toHtmlEscaped() : body,
                     QStringList{DefaultAction, FActionLabel}, hints, int(-1)});
  auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(call, CallTimeoutMs), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title, body, picture](QDBusPendingCallWatcher* done) {
    done->deleteLater();
    const QDBusPendingReply<uint> reply = *done;
    if (reply.isError()) {
      // The service went, or never answers: ask it again next time.
      FCapabilitiesKnown = false;
      FBalloon(title, body, QIcon(QPixmap::fromImage(Enlarged(picture))));
      return;
    }
    FShown.insert(reply.value());
  });
}

void TDesktopNotifier::OnActionInvoked(uint id, const QString& action) {
  if (action == DefaultAction && FShown.contains(id)) emit Clicked();
}

void TDesktopNotifier::OnNotificationClosed(uint id, uint) { FShown.remove(id); }

}  // namespace zelkor
