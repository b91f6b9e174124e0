// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Linux machine's systemd reached through a plain byte stream to its systemd-stdio-bridge: the
// pipes of an ssh client where no D-Bus library can talk over pipes (Windows). The meaning of
// systemd (states, names, paths, the calls of a refresh) is the sd-bus backend's; only the
// transport differs.

#include <functional>
#include <memory>
#include <string>

#include "dbus/ByteStream.h"
#include "platform/ServiceManager.h"

namespace zelkor {

class TBridgeStream : public TByteStream {
 public:
  // What the transport said of its trouble (the last lines ssh wrote to its standard error),
  // bounded; "" when it said nothing.
  virtual std::string TroubleText() = 0;
};

// Starts a stream to systemd-stdio-bridge on an ssh destination (TMachineRoute::Address of an
// SshHost). Nothing when it cannot even be started; whyNot then says why in words for the user.
// A refresh connects to its machines at once, each on a worker thread of its own: the opener may be
// called from several threads at the same time, for different destinations.
using TBridgeOpener = std::function<std::unique_ptr<TBridgeStream>(const std::string& sshDestination,
                                                                   TDeadline deadline, std::string& whyNot)>;

// The systemd backend over such streams, one live connection a machine, opened through opener.
std::unique_ptr<TServiceManager> CreateBridgedSystemdServiceManager(TBridgeOpener opener);

}  // namespace zelkor
