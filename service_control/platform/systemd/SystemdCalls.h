// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The calls this program makes of systemd's manager, as plain descriptions that either transport
// sends: sd-bus on Linux (SdBusCalls.h), the program's own D-Bus client over a byte stream.

#include <string>
#include <vector>

#include "dbus/DBusClient.h"

namespace zelkor::systemd {

// The answers' signatures, as the program's own client checks them.
inline constexpr char UnitListSignature[] = "a(ssssssouso)";
inline constexpr char UnitFileListSignature[] = "a(ss)";
inline constexpr char PropertySignature[] = "v";
inline constexpr char JobSignature[] = "o";

// Manager.ListUnitsByNames: each name's load, active and sub state and its job, one snapshot.
TDBusCall ListUnitsByNamesCall(const std::vector<std::string>& names);
// Manager.ListUnitsByPatterns or ListUnitFilesByPatterns for service units in any state: the
// manager then skips the other units' details (for unit files, their costly enablement state).
TDBusCall ServiceListCall(const char* method);
// Properties.Get of one property of one of the manager's objects.
TDBusCall GetPropertyCall(const std::string& path, const char* interface, const char* property);
// Manager.StartUnit or StopUnit with mode "replace", marked as allowing interactive authorization,
// so polkit may ask the desktop user for a password.
TDBusCall UnitJobCall(const char* method, const std::string& unitName);
// The call that proves a new connection: the manager's Peer.Ping.
TDBusCall ManagerPingCall();

}  // namespace zelkor::systemd
