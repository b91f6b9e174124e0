#include "platform/systemd/BusConnector.h"

#include <chrono>
#include <vector>

#include "platform/systemd/RemoteMachine.h"
#include "platform/systemd/SystemdNames.h"

namespace zelkor {
namespace {

constexpr std::uint64_t Microseconds(std::chrono::microseconds duration) {
  return static_cast<std::uint64_t>(duration.count());
}

// Long enough for ssh's own connect timeout and the key exchange that follows it.
constexpr std::chrono::seconds VerifyTimeout{RemoteConnectTimeoutSeconds + 5};

TSdBusPtr OpenLocalBus() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  return TSdBusPtr(bus);
}

TSdBusPtr OpenRemoteBus(const std::string& machine) {
  if (!IsUsableRemoteMachineName(machine)) return nullptr;
  sd_bus* rawBus = nullptr;
  if (sd_bus_new(&rawBus) < 0) return nullptr;
  TSdBusPtr bus(rawBus);

  const std::vector<std::string> command = RemoteBridgeCommand(machine);
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // sd-bus copies the command; the child is found on PATH, like the shell would.
  if (sd_bus_set_exec(bus.get(), command.front().c_str(), argv.data()) < 0) return nullptr;
  if (sd_bus_set_bus_client(bus.get(), 1) < 0) return nullptr;
  if (sd_bus_start(bus.get()) < 0) return nullptr;
  return bus;
}

bool ManagerAnswers(sd_bus* bus) {
  TSdBusMessagePtr call;
  sd_bus_message* rawCall = nullptr;
  if (sd_bus_message_new_method_call(bus, &rawCall, systemd::Destination, systemd::ManagerPath,
                                     "org.freedesktop.DBus.Peer", "Ping") < 0) {
    return false;
  }
  call.reset(rawCall);
  TSdBusError error;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call(bus, call.get(), Microseconds(VerifyTimeout), error.Get(), &reply);
  sd_bus_message_unref(reply);
  return result >= 0;
}

}  // namespace

std::shared_ptr<TBusConnection> ConnectToServiceManager(const std::string& machine) {
  TSdBusPtr bus = machine.empty() ? OpenLocalBus() : OpenRemoteBus(machine);
  if (!bus) return nullptr;
  if (sd_bus_set_method_call_timeout(bus.get(), Microseconds(BusCallTimeout)) < 0) return nullptr;
  if (!ManagerAnswers(bus.get())) return nullptr;
  return std::make_shared<TBusConnection>(machine, std::move(bus));
}

}  // namespace zelkor
