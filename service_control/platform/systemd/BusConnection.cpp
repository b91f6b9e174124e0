// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/BusConnection.h"

#include "platform/systemd/SshLog.h"

#include <cerrno>
#include <utility>

namespace zelkor {

TBusConnection::TBusConnection(std::string machine, TSdBusPtr bus)
    : FMachine(std::move(machine)), FBus(std::move(bus)) {}

TBusConnection::~TBusConnection() = default;

void TBusConnection::KeepSshLog(std::unique_ptr<TSshLog> log) { FSshLog = std::move(log); }

std::string TBusConnection::LastWords() const { return FSshLog ? FSshLog->LastWords() : std::string(); }

bool TBusConnection::IsUsable() {
  if (FFailed) return false;
  // Processing notices the state of the link, and takes in what came meanwhile: the watched units'
  // signals are kept by their filter (UnitWatch.h) until they are taken.
  int processed = 0;
  while ((processed = sd_bus_process(FBus.get(), nullptr)) > 0) {
  }
  if (processed < 0 || sd_bus_is_open(FBus.get()) <= 0) FFailed = true;
  return !FFailed;
}

TBusOutcome TBusConnection::Drop() {
  FFailed = true;
  sd_bus_close(FBus.get());
  return TBusOutcome::ConnectionLost;
}

TBusOutcome TBusConnection::ClassifyFailure(int result) {
  switch (-result) {
    case ETIMEDOUT:
    case ECONNRESET:
    case ENOTCONN:
    case EPIPE:
    case ESHUTDOWN:
    case ECONNREFUSED:
    case ECHILD:
      FFailed = true;
      break;
    default:
      if (sd_bus_is_open(FBus.get()) <= 0) FFailed = true;
      break;
  }
  return FFailed ? TBusOutcome::ConnectionLost : TBusOutcome::Refused;
}

}  // namespace zelkor
