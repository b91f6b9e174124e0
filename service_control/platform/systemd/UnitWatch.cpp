// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitWatch.h"

#include <poll.h>

#include <string_view>

#include "platform/systemd/ReplyLimits.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitChangeSignal.h"
#include "platform/systemd/UnitNames.h"

namespace zelkor {
namespace {

constexpr char BusName[] = "org.freedesktop.DBus";
constexpr char BusPath[] = "/org/freedesktop/DBus";
constexpr char PropertiesInterface[] = "org.freedesktop.DBus.Properties";

// Messages one Process takes in at most: a peer that never stops sending cannot hold the caller.
constexpr int MaximumMessagesPerProcess = 4096;

// The sender, path and interface are all the bus daemon's own, and arg0 keeps only changes of the
// manager's bus name, so other names' owner changes never reach the filter.
std::string OwnerRule() {
  return std::string("type='signal',sender='") + BusName + "',path='" + BusPath + "',interface='" + BusName +
         "',member='NameOwnerChanged',arg0='" + systemd::Destination + "'";
}

// The path holds letters, digits and "_" alone (systemd escapes every other byte), so it needs no
// quoting of its own.
std::string UnitRule(const std::string& path) {
  // Matching arg0 against the unit interface keeps PropertiesChanged of the unit's other
  // interfaces off the connection.
  return std::string("type='signal',sender='") + systemd::Destination + "',path='" + path + "',interface='" +
         PropertiesInterface + "',member='PropertiesChanged',arg0='" + systemd::UnitInterface + "'";
}

}  // namespace

TUnitWatch::TUnitWatch(std::shared_ptr<TBusConnection> connection) : FConnection(std::move(connection)) {}

TUnitWatch::~TUnitWatch() {
  // The rules go with the connection when it closes; on a connection that stays they are removed.
  if (!FBroken) {
    // Each installed rule is taken back, then the owner rule. The manager is asked to unsubscribe
    // only when a Subscribe was sent.
    for (const auto& [path, unit] : FUnits) AddRule(UnitRule(path), false);
    AddRule(OwnerRule(), false);
    if (FSubscribed) SendWithoutReply(systemd::Destination, systemd::ManagerPath, systemd::ManagerInterface, "Unsubscribe", nullptr);
  }
}

std::unique_ptr<TUnitWatch> TUnitWatch::Start(std::shared_ptr<TBusConnection> connection) {
  if (!connection) return nullptr;
  std::unique_ptr<TUnitWatch> watch(new TUnitWatch(std::move(connection)));
  sd_bus* bus = watch->FConnection->Bus();
  sd_bus_slot* filter = nullptr;
  // The filter sees every incoming message whatever its match. The raw watch pointer is its
  // userdata, so the slot in FFilter must go before the watch does.
  if (sd_bus_add_filter(bus, &filter, &TUnitWatch::OnMessage, watch.get()) < 0) return nullptr;
  watch->FFilter.reset(filter);
  // The owner rule is in place before the owner is asked for, so a change of owner after the
  // question still arrives as a signal.
  if (!watch->AddRule(OwnerRule(), true)) return nullptr;
  sd_bus_slot* ownerCall = nullptr;
  // The call is asynchronous: OnOwner runs whenever the connection is next processed, and FOwner
  // stays empty until then.
  if (sd_bus_call_method_async(bus, &ownerCall, BusName, BusPath, BusName, "GetNameOwner", &TUnitWatch::OnOwner,
                               watch.get(), "s", systemd::Destination) < 0) {
    return nullptr;
  }
  watch->FOwnerCall.reset(ownerCall);
  return watch;
}

bool TUnitWatch::SendWithoutReply(const char* destination, const char* path, const char* interface,
                                  const char* member, const std::string* argument) {
  sd_bus_message* rawCall = nullptr;
  if (sd_bus_message_new_method_call(FConnection->Bus(), &rawCall, destination, path, interface, member) < 0) {
    return false;
  }
  // Taking ownership right after creation frees the message on every early return below.
  const TSdBusMessagePtr call(rawCall);
  if (argument != nullptr && sd_bus_message_append(rawCall, "s", argument->c_str()) < 0) return false;
  // The result only tells that the message was queued for sending, not that the peer acted on it.
  if (sd_bus_message_set_expect_reply(rawCall, 0) < 0) return false;
  return sd_bus_send(FConnection->Bus(), rawCall, nullptr) >= 0;
}

bool TUnitWatch::AddRule(const std::string& rule, bool add) {
  return SendWithoutReply(BusName, BusPath, BusName, add ? "AddMatch" : "RemoveMatch", &rule);
}

bool TUnitWatch::Subscribe() {
  FSubscribed = SendWithoutReply(systemd::Destination, systemd::ManagerPath, systemd::ManagerInterface, "Subscribe", nullptr);
  return FSubscribed;
}

void TUnitWatch::SetUnits(const std::set<std::string>& unitNames) {
  std::map<std::string, std::string> wanted;
  for (const std::string& unit : unitNames) {
    // The set is sorted, so when it holds more than the bound, the first names in order are the
    // ones watched.
    if (wanted.size() == MaximumWatchedUnits) break;
    if (!unit.ends_with(systemd::ServiceSuffix)) continue;
    wanted.emplace(UnitObjectPath(unit), unit);
  }
  for (auto unit = FUnits.begin(); unit != FUnits.end();) {
    if (wanted.contains(unit->first)) {
      ++unit;
      continue;
    }
    AddRule(UnitRule(unit->first), false);
    // Dropping the pending change keeps FChanges within FUnits, so TakeChanges never reports a
    // unit no longer watched.
    FChanges.erase(unit->second);
    unit = FUnits.erase(unit);
  }
  for (const auto& [path, unit] : wanted) {
    if (FUnits.contains(path)) continue;
    // A unit whose rule could not be sent is not recorded, so the next SetUnits with it tries
    // again.
    if (AddRule(UnitRule(path), true)) FUnits.emplace(path, unit);
  }
  // A Subscribe that fails leaves FSubscribed false, so a later SetUnits with units retries it.
  if (!FSubscribed && !FUnits.empty()) Subscribe();
}

int TUnitWatch::OnMessage(sd_bus_message* message, void* userdata, sd_bus_error*) {
  static_cast<TUnitWatch*>(userdata)->Handle(message);
  return 0;  // the message goes on to sd-bus's own handling (a method call still gets its error reply)
}

int TUnitWatch::OnOwner(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* watch = static_cast<TUnitWatch*>(userdata);
  std::string owner;
  if (sd_bus_message_is_method_error(reply, nullptr) == 0 &&
      ReadBoundedText(reply, 's', MaximumReplyTextBytes, owner) == TReplyText::Read && watch->FOwner.empty()) {
    watch->FOwner = owner;
  }
  // The slot lives on until the watch goes; it is spent and holds nothing.
  return 0;
}

void TUnitWatch::Handle(sd_bus_message* message) {
  // Once broken, the watch takes nothing more, including the messages still queued in this
  // dispatch.
  if (FBroken) return;
  if (sd_bus_message_is_signal(message, BusName, "NameOwnerChanged") > 0) {
    TakeOwnerChange(message);
  } else if (sd_bus_message_is_signal(message, PropertiesInterface, "PropertiesChanged") > 0) {
    TakeUnitChange(message);
  }
}

// The manager has a new owner when it was re-executed: it is asked again to send its signals.
void TUnitWatch::TakeOwnerChange(sd_bus_message* signal) {
  const char* sender = sd_bus_message_get_sender(signal);
  // Only the bus daemon's own signals count, so another client cannot announce a new owner.
  if (sender == nullptr || std::string_view(sender) != BusName) return;
  std::string name;
  std::string oldOwner;
  std::string newOwner;
  if (ReadBoundedText(signal, 's', MaximumReplyTextBytes, name) != TReplyText::Read ||
      ReadBoundedText(signal, 's', MaximumReplyTextBytes, oldOwner) != TReplyText::Read ||
      ReadBoundedText(signal, 's', MaximumReplyTextBytes, newOwner) != TReplyText::Read) {
    return;
  }
  if (name != systemd::Destination) return;
  // An empty new owner means no one holds the name: TakeUnitChange then ignores every unit signal
  // until an owner comes. The old owner's subscription ended with it.
  FOwner = newOwner;
  FSubscribed = false;
  if (!FOwner.empty() && !FUnits.empty()) Subscribe();
}

void TUnitWatch::TakeUnitChange(sd_bus_message* signal) {
  const char* sender = sd_bus_message_get_sender(signal);
  const char* path = sd_bus_message_get_path(signal);
  if (FOwner.empty() || sender == nullptr || path == nullptr || FOwner != sender) return;
  // The path is checked against the bounds before it is used as a key for the lookup.
  if (!FitsBound(path)) return;
  const auto unit = FUnits.find(path);
  // Signals of a path without a watched unit are ignored, for example those that still arrive
  // before a RemoveMatch has taken effect.
  if (unit == FUnits.end()) return;
  TUnitChange change;
  switch (ParseUnitPropertiesChanged(signal, change)) {
    case TReplyText::Read:
      break;
    case TReplyText::TooLong:
      // As for a reply beyond a bound: the peer is given up (by Process, outside sd-bus's dispatch).
      FDropPending = true;
      // Setting FBroken ends Process's loop and makes Handle ignore whatever follows.
      FBroken = true;
      return;
    case TReplyText::End:
    case TReplyText::Malformed:
      return;
  }
  // Only the latest state per unit is kept: running and then stop pending leaves stop pending. A
  // change whose state cannot be told leaves the earlier entry as it was.
  if (const std::optional<std::uint32_t> state = ServiceStateOfChange(change)) FChanges[unit->second] = *state;
}

bool TUnitWatch::Process() {
  // Each sd_bus_process call handles at most one pending item, and 0 means nothing is left. The
  // cap bounds the work of one call.
  for (int messages = 0; !FBroken && messages < MaximumMessagesPerProcess; ++messages) {
    const int processed = sd_bus_process(FConnection->Bus(), nullptr);
    if (processed < 0) {
      FConnection->ClassifyFailure(processed);
      FBroken = true;
    }
    if (processed <= 0) break;
  }
  // The exchange clears the flag, so the connection is dropped once, here, after dispatch has
  // returned.
  if (std::exchange(FDropPending, false)) FConnection->Drop();
  // A bus that closed without an error from sd_bus_process, such as a peer that hung up, also
  // counts as broken.
  if (!FBroken && sd_bus_is_open(FConnection->Bus()) <= 0) FBroken = true;
  return !FBroken;
}

std::vector<std::pair<std::string, std::uint32_t>> TUnitWatch::TakeChanges() {
  // The copy comes out ordered by unit name. Clearing the map reports each change once.
  std::vector<std::pair<std::string, std::uint32_t>> changes(FChanges.begin(), FChanges.end());
  FChanges.clear();
  return changes;
}

std::optional<TPushDescriptor> TUnitWatch::Descriptor() const {
  if (FBroken) return std::nullopt;
  const int descriptor = sd_bus_get_fd(FConnection->Bus());
  if (descriptor < 0) return std::nullopt;
  const int events = sd_bus_get_events(FConnection->Bus());
  // A negative result from sd_bus_get_events counts as nothing to write, so the descriptor is then
  // watched for reading only.
  return TPushDescriptor{descriptor, events > 0 && (events & POLLOUT) != 0};
}

}  // namespace zelkor
