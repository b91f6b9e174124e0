// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The changes of some units of one machine's manager, pushed over that machine's live connection.
//
// The manager is asked to send its signals (Manager.Subscribe), and the bus daemon, on the machine
// itself, is given one match rule per watched unit: PropertiesChanged of org.freedesktop.systemd1.Unit
// on the unit's object path. So only the watched units' signals ever cross the connection, however
// busy the machine's other units are; and since a unit's path follows from its name, a unit that is
// loaded only later (installed, or collected while inactive and started again) is caught as well.
// The rules and the subscription are sent without awaiting a reply: a bus daemon counts the replies
// a connection awaits against a small limit, and nothing here would wait for them anyway.
//
// What arrives is taken as it comes by one filter of the connection, wherever the connection is
// processed (a reading's batch included), and kept until taken: the latest state of each unit.
// Only a signal whose sender is the manager's current owner of its bus name counts, so another
// client of the bus cannot pass off a change.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/systemd/BusConnection.h"

namespace zelkor {

class TUnitWatch {
 public:
  // Starts watching on a live connection: the filter, the rule for the manager's bus name and the
  // question who owns it. Nothing when the connection cannot take it.
  static std::unique_ptr<TUnitWatch> Start(std::shared_ptr<TBusConnection> connection);
  ~TUnitWatch();
  TUnitWatch(const TUnitWatch&) = delete;
  TUnitWatch& operator=(const TUnitWatch&) = delete;

  const std::shared_ptr<TBusConnection>& Connection() const { return FConnection; }

  // Installs the rules of the units new to the set and removes those of the units gone from it
  // (service units with a valid name, at most MaximumWatchedUnits of them).
  void SetUnits(const std::set<std::string>& unitNames);

  // Takes in what the connection brought without waiting; false once it is broken, or dropped for
  // a signal beyond the bounds of ReplyLimits.h.
  bool Process();
  // The latest state of each unit that changed since the last call, by unit name.
  std::vector<std::pair<std::string, std::uint32_t>> TakeChanges();
  // The connection's descriptor, writable too when it has bytes to send.
  std::optional<TPushDescriptor> Descriptor() const;

 private:
  explicit TUnitWatch(std::shared_ptr<TBusConnection> connection);
  static int OnMessage(sd_bus_message* message, void* userdata, sd_bus_error* error);
  static int OnOwner(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  void Handle(sd_bus_message* message);
  void TakeOwnerChange(sd_bus_message* signal);
  void TakeUnitChange(sd_bus_message* signal);
  bool Subscribe();
  // A method call whose reply nobody awaits.
  bool SendWithoutReply(const char* destination, const char* path, const char* interface, const char* member,
                        const std::string* argument);
  bool AddRule(const std::string& rule, bool add);

  std::shared_ptr<TBusConnection> FConnection;
  // Declared after the connection, so they are let go before it.
  TSdBusSlotPtr FFilter;
  TSdBusSlotPtr FOwnerCall;
  // The unique name that owns the manager's bus name; empty until known, or while none owns it.
  std::string FOwner;
  bool FSubscribed = false;
  // The watched units by object path.
  std::map<std::string, std::string> FUnits;
  // The latest state of each unit that changed, by unit name: never more than FUnits.
  std::map<std::string, std::uint32_t> FChanges;
  bool FBroken = false;
  // A signal beyond the bounds came: the connection is dropped once sd-bus's dispatch is over.
  bool FDropPending = false;
};

}  // namespace zelkor
