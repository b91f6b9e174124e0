// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/BusConnector.h"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "platform/MachineRoute.h"
#include "platform/ManagerTrouble.h"
#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/ProgramSearch.h"
#include "platform/systemd/RemoteMachine.h"
#include "platform/systemd/SdBusCalls.h"
#include "platform/systemd/SystemdCalls.h"
#include "platform/systemd/SshLog.h"
#include "platform/systemd/SystemdNames.h"

namespace zelkor {
namespace {

constexpr std::uint64_t Microseconds(std::chrono::microseconds duration) {
  return static_cast<std::uint64_t>(duration.count());
}


TSdBusPtr OpenLocalBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  return TSdBusPtr(bus);
}

TSdBusPtr OpenRemoteBus(const std::string& sshDestination, const TSshLog* log) {
  const std::optional<std::string> ssh = SshProgramPath();
  if (!ssh) {
    NoteManagerTrouble(TTroubleKind::Unreached, "no ssh program was found");
    return nullptr;
  }
  sd_bus* rawBus = nullptr;
  if (sd_bus_new(&rawBus) < 0) return nullptr;
  TSdBusPtr bus(rawBus);

  const std::vector<std::string> command = RemoteBridgeCommand(sshDestination, log ? log->Path() : std::string());
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // sd-bus copies the command. It is given the program's full path, so that its own search of PATH
  // (which would take an empty entry for the current folder) never comes into play.
  if (sd_bus_set_exec(bus.get(), ssh->c_str(), argv.data()) < 0) return nullptr;
  if (sd_bus_set_bus_client(bus.get(), 1) < 0) return nullptr;
  if (sd_bus_start(bus.get()) < 0) {
    // An ssh that gave up at once may already be gone before the bus is under way.
    NoteManagerTrouble(TTroubleKind::Unreached, log ? log->LastWords() : std::string());
    return nullptr;
  }
  return bus;
}

// Waits, up to the deadline, for the connection's authentication and greeting to finish. Nothing is
// sent before that: a peer that answers a later call before the greeting would break sd-bus's
// connection set-up, and a blocking call would wait for the set-up under sd-bus's own, much longer
// timeout.
bool BecomesReady(sd_bus* bus, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const int ready = sd_bus_is_ready(bus);
    if (ready != 0) return ready > 0;
    const int processed = sd_bus_process(bus, nullptr);
    if (processed < 0) return false;
    if (processed > 0) continue;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (sd_bus_wait(bus, Microseconds(left)) < 0) return false;
  }
}

bool ManagerAnswers(TBusConnection& connection) {
  const auto deadline = std::chrono::steady_clock::now() + ConnectionVerifyTimeout;
  if (!BecomesReady(connection.Bus(), deadline)) return false;
  TSdBusMessagePtr pingCall = NewManagerPing(connection);
  if (!pingCall) return false;
  TBusCallBatch ping(connection);
  const std::size_t call = ping.Send(std::move(pingCall));
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
  return ping.Wait(left) == TBusOutcome::Ok && ping.Reply(call) != nullptr;
}

}  // namespace

TSdBusMessagePtr NewManagerPing(TBusConnection& connection) {
  return NewSdBusCall(connection.Bus(), systemd::ManagerPingCall());
}

std::shared_ptr<TBusConnection> ConnectToServiceManager(const std::string& machine) {
  std::shared_ptr<TBusConnection> connection = StartConnectingToServiceManager(machine);
  if (!connection) return nullptr;
  if (!FinishConnecting(*connection)) {
    NoteManagerTrouble(TTroubleKind::Unreached, connection->LastWords());
    return nullptr;
  }
  return connection;
}

std::shared_ptr<TBusConnection> StartConnectingToServiceManager(const std::string& machine) {
  const TMachineRoute route = RouteToMachine(machine);
  TSdBusPtr bus;
  std::unique_ptr<TSshLog> log;
  switch (route.Kind) {
    case TMachineRouteKind::Local:
      bus = OpenLocalBus();
      break;
    case TMachineRouteKind::SshHost:
      log = TSshLog::Create();
      bus = OpenRemoteBus(route.Address, log.get());
      break;
    case TMachineRouteKind::WindowsMachine:  // the svcctl backend's (see RoutedServiceManager.h)
    case TMachineRouteKind::Unreachable:
      break;
  }
  if (!bus) return nullptr;
  if (sd_bus_set_method_call_timeout(bus.get(), Microseconds(BusCallTimeout)) < 0) return nullptr;
  auto connection = std::make_shared<TBusConnection>(machine, std::move(bus));
  connection->KeepSshLog(std::move(log));
  return connection;
}

bool FinishConnecting(TBusConnection& connection) { return ManagerAnswers(connection); }

}  // namespace zelkor
