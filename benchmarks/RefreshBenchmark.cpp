// SPDX-License-Identifier: GPL-3.0-or-later
// How long a refresh holds the user-interface thread, through the real code path: the window's rules
// (TConfigLogic) with a view that draws nothing, over the systemd backend, to remote machines reached
// by ssh. Run by benchmarks/run-refresh-benchmark.sh, which provides the peers: the machines
// "zsm-rtt<R>-<N>" (N = 1 … 4) are one private manager behind a loopback sshd, reached through a relay
// that makes the round trip take R ms; their services are zsm-bulk-001.service and on.
//
// Prints one line per case, for scripts to read:
//   refresh <machines>x<services> rtt <ms> ms: <blocked> ms blocked, <messages> messages
//   first-show 4x50 rtt 50 ms: <ms> ms blocked
//   click 1x200 rtt 50 ms: <ms> ms blocked
// Every figure is the median of --repetitions runs (3 by default); messages are the method calls sent
// to the managers during one refresh.

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Clock.h"
#include "ConfigLogic.h"
#include "MachineBackoff.h"
#include "SilentView.h"
#include "Timing.h"
#include "Service.h"
#include "Services.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/SystemdServiceManager.h"

// Every method call the backend sends goes through one of these two (the link wraps them).
namespace {
std::size_t SentCalls = 0;
}

extern "C" {
int __real_sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                             void* userdata, uint64_t usec);
int __real_sd_bus_call(sd_bus* bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error,
                       sd_bus_message** reply);

int __wrap_sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                             void* userdata, uint64_t usec) {
  ++SentCalls;
  return __real_sd_bus_call_async(bus, slot, m, callback, userdata, usec);
}

int __wrap_sd_bus_call(sd_bus* bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error,
                       sd_bus_message** reply) {
  ++SentCalls;
  return __real_sd_bus_call(bus, m, usec, ret_error, reply);
}
}

namespace zelkor {
namespace {

std::string BulkUnit(int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", index);
  return std::string("zsm-bulk-") + number + ".service";
}

std::string MachineName(int rtt, int machine) { return "zsm-rtt" + std::to_string(rtt) + "-" + std::to_string(machine); }

void WriteWatchedList(int machines, int services, int rtt) {
  std::filesystem::remove("services.xml");
  TServices list;
  for (int machine = 1; machine <= machines; ++machine) {
    for (int index = 1; index <= services; ++index) {
      auto record = std::make_unique<TService>();
      record->SetMachine(MachineName(rtt, machine)).SetServiceName(BulkUnit(index)).SetServiceDescription(BulkUnit(index));
      list.AddService(std::move(record));
    }
  }
}

// One watched list, shown by a program that has just started: fresh connections, fresh caches. The
// clock the records' caches read is moved on by a refresh period before every refresh, so each one
// asks every state, as the periodic refresh does.
class TSession {
 public:
  TSession(int machines, int services, int rtt) : FClock([this] { return LocalNowOf(); }) {
    WriteWatchedList(machines, services, rtt);
    FView.Logic = &FLogic;
  }

  double Show() {
    FLogic.FormShow();
    return MillisecondsOf([&] { FLogic.ShowRefresh(); });
  }
  double Tick(std::size_t& messages) {
    FOffsetDays += 31.0 / 86400.0;
    const std::size_t before = SentCalls;
    const double blocked = MillisecondsOf([&] { FLogic.tmVerifyTimer(); });
    messages = SentCalls - before;
    return blocked;
  }
  double Click() {
    const TTrayItemId first = FView.TrayItems.at(0);
    return MillisecondsOf([&] { FLogic.TrayServiceClick(first); });
  }

 private:
  TDateTime LocalNowOf() const { return FRealClockNow() + FOffsetDays; }
  static TDateTime FRealClockNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // Days since 1899-12-30; the time zone does not matter here, only the passing of time.
    return 25569.0 + std::chrono::duration<double>(since).count() / 86400.0;
  }

  TSystemdServiceManager FManager;
  TScopedServiceManager FManagerInPlace{FManager};
  TMachineBackoff FBackoff;
  TScopedMachineBackoff FBackoffInPlace{FBackoff};
  double FOffsetDays = 0;
  TScopedClock FClock;
  TSilentView FView;
  TConfigLogic FLogic{FView};
};

void RefreshCase(int machines, int services, int rtt, int repetitions) {
  TSession session(machines, services, rtt);
  session.Show();
  std::vector<double> blocked;
  std::vector<double> messages;
  for (int run = 0; run < repetitions; ++run) {
    std::size_t sent = 0;
    blocked.push_back(session.Tick(sent));
    messages.push_back(static_cast<double>(sent));
  }
  std::printf("refresh %dx%d rtt %d ms: %.0f ms blocked, %.0f messages\n", machines, services, rtt, Median(blocked),
              Median(messages));
  std::fflush(stdout);
}

void FirstShowCase(int machines, int services, int rtt, int repetitions) {
  std::vector<double> blocked;
  for (int run = 0; run < repetitions; ++run) {
    TSession session(machines, services, rtt);
    blocked.push_back(session.Show());
  }
  std::printf("first-show %dx%d rtt %d ms: %.0f ms blocked\n", machines, services, rtt, Median(blocked));
  std::fflush(stdout);
}

void ClickCase(int machines, int services, int rtt, int repetitions) {
  TSession session(machines, services, rtt);
  session.Show();
  std::vector<double> blocked;
  for (int run = 0; run < repetitions; ++run) blocked.push_back(session.Click());
  std::printf("click %dx%d rtt %d ms: %.0f ms blocked\n", machines, services, rtt, Median(blocked));
  std::fflush(stdout);
}

}  // namespace
}  // namespace zelkor

int main(int argc, char** argv) {
  const int repetitions = zelkor::RepetitionsOf(argc, argv, 3);
  // The watched list is written to, and read from, the working directory.
  for (const int rtt : {0, 50}) {
    zelkor::RefreshCase(1, 1, rtt, repetitions);
    zelkor::RefreshCase(1, 50, rtt, repetitions);
    zelkor::RefreshCase(1, 200, rtt, repetitions);
    zelkor::RefreshCase(4, 50, rtt, repetitions);
  }
  zelkor::FirstShowCase(4, 50, 50, repetitions);
  zelkor::ClickCase(1, 200, 50, repetitions);
  return 0;
}
