// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListClaim.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace zelkor {
namespace {

const QString ObjectPath = QStringLiteral("/org/zelkor/ServiceMonitor/List");
const QString InterfaceName = QStringLiteral("org.zelkor.ServiceMonitor.List");

}  // namespace

TListClaim::TListClaim(const QString& directory, const QDBusConnection& bus, QObject* parent)
    : QObject(parent),
      FBus(bus),
      FBusName(QString::fromStdString(SessionBusName(ListKey(directory.toStdString(), TPathCase::Sensitive)))) {}

TCopyClaim TListClaim::Claim() {
  QDBusConnection& bus = FBus;
  if (!bus.isConnected() || bus.interface() == nullptr) return TCopyClaim::Unavailable;
  // The object before the name: a later copy may call the moment the name is ours.
  if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) return TCopyClaim::Unavailable;
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
      FBusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
  if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return TCopyClaim::Claimed;
  bus.unregisterObject(ObjectPath);
  // A bus that refuses the request outright (a policy, say) cannot tell copies apart either.
  if (!reply.isValid()) return TCopyClaim::Unavailable;
  return TCopyClaim::HeldByAnother;
}

bool TListClaim::AskFirstCopyToShow() {
  QDBusMessage call = QDBusMessage::createMethodCall(FBusName, ObjectPath, InterfaceName, QStringLiteral("ShowMainWindow"));
  call.setAutoStartService(false);
  // The first copy answers from its event loop, which may be waiting on a slow machine for a while;
  // one that is hung or stopped never does, hence the bound (the bus's own default is 25 s). This copy
  // has no window yet, so nothing but the answer is handled while it waits.
  const QDBusMessage answer = FBus.call(call, QDBus::BlockWithGui, FirstCopyAnswerMilliseconds);
  return answer.type() == QDBusMessage::ReplyMessage;
}

void TListClaim::ShowMainWindow() { emit ShowMainWindowRequested(); }

}  // namespace zelkor
