// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/SystemdCalls.h"

#include "platform/systemd/SystemdNames.h"

namespace zelkor::systemd {
namespace {

// Every manager method goes to the same destination, object path and interface; only the member
// and its arguments differ.
TDBusCall ManagerCall(const char* member, std::vector<TDBusValue> arguments) {
  TDBusCall call;
  call.Destination = Destination;
  call.Path = ManagerPath;
  call.Interface = ManagerInterface;
  call.Member = member;
  call.Arguments = std::move(arguments);
  return call;
}

}  // namespace

TDBusCall ListUnitsByNamesCall(const std::vector<std::string>& names) {
  return ManagerCall("ListUnitsByNames", {TDBusValue::StringArray(names)});
}

TDBusCall ServiceListCall(const char* method) {
  // An empty first array asks for units in every state; the second limits the listing to names
  // matching "*.service".
  return ManagerCall(method, {TDBusValue::StringArray({}), TDBusValue::StringArray({"*.service"})});
}

// Reads one property through the standard Properties interface; the reply holds the value as a
// variant, which readers must enter first.
TDBusCall GetPropertyCall(const std::string& path, const char* interface, const char* property) {
  TDBusCall call;
  call.Destination = Destination;
  call.Path = path;
  call.Interface = "org.freedesktop.DBus.Properties";
  call.Member = "Get";
  call.Arguments = {TDBusValue::String(interface), TDBusValue::String(property)};
  return call;
}

TDBusCall UnitJobCall(const char* method, const std::string& unitName) {
  // Mode "replace" lets the new job replace a conflicting one already queued; the call may ask the
  // user for authorization.
  TDBusCall call = ManagerCall(method, {TDBusValue::String(unitName), TDBusValue::String("replace")});
  call.AllowInteractiveAuthorization = true;
  return call;
}

// A call without arguments on the standard Peer interface, whose answer shows only that the
// destination responds.
TDBusCall ManagerPingCall() {
  TDBusCall call;
  call.Destination = Destination;
  call.Path = ManagerPath;
  call.Interface = "org.freedesktop.DBus.Peer";
  call.Member = "Ping";
  return call;
}

}  // namespace zelkor::systemd
