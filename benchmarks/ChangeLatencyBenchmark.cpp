// SPDX-License-Identifier: GPL-3.0-or-later
// How soon a change made behind the program's back shows, through the real code path: the window's
// rules (TConfigLogic) over the systemd backend, driven by an event loop like the toolkit's (the
// backend's descriptors, the 30-second tick, the short refresh of pushed changes) and the real clock.
// Run by benchmarks/run-change-latency-benchmark.sh, which provides the peers: the private manager
// with zsm-bulk-001.service and on running, reached locally ("") or through the delaying relay
// ("zsm-rtt50-1"), and systemctl for it in the environment.
//
// Usage: zsm_change_latency_benchmark change LABEL MACHINE SAMPLES [--polling-only]
//        zsm_change_latency_benchmark idle LABEL MACHINE SECONDS [--polling-only]
// "change" stops one watched unit with systemctl at a random moment of the tick, SAMPLES times, and
// prints "change LABEL: <median> ms (<n> samples)": the time until both the tray picture changed and
// the notification was shown (one refresh does both). "idle" watches the units for SECONDS while
// nothing of theirs changes and prints "idle LABEL: <n> messages": what crossed the connection.
// --polling-only keeps the backend from pushing anything, as before pushed changes existed.

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ConfigLogic.h"
#include "MachineBackoff.h"
#include "Service.h"
#include "Services.h"
#include "SilentView.h"
#include "Timing.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/SystemdServiceManager.h"

extern char** environ;

// What crosses the connection, counted where the backend sends (the link wraps these calls) and,
// for what arrives unasked, by a filter of each connection the backend watches: a call with a reply
// counts twice, a message sent without one once, every signal that reaches the program once.
namespace {
std::size_t CrossingMessages = 0;
// The same by kind, for the breakdown the idle case gives on standard error.
std::size_t CallsWithReply = 0;
std::size_t SentWithoutReply = 0;
std::size_t ArrivedUnasked = 0;

int CountArrival(sd_bus_message* message, void*, sd_bus_error*) {
  std::uint64_t cookie = 0;
  if (sd_bus_message_is_method_error(message, nullptr) == 0 && sd_bus_message_get_reply_cookie(message, &cookie) < 0) {
    ++CrossingMessages;
    ++ArrivedUnasked;
  }
  return 0;
}
}  // namespace

extern "C" {
int __real_sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                             void* userdata, uint64_t usec);
int __real_sd_bus_call(sd_bus* bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error,
                       sd_bus_message** reply);
int __real_sd_bus_send(sd_bus* bus, sd_bus_message* m, uint64_t* cookie);
int __real_sd_bus_add_filter(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* userdata);

int __wrap_sd_bus_call_async(sd_bus* bus, sd_bus_slot** slot, sd_bus_message* m, sd_bus_message_handler_t callback,
                             void* userdata, uint64_t usec) {
  CrossingMessages += 2;
  ++CallsWithReply;
  return __real_sd_bus_call_async(bus, slot, m, callback, userdata, usec);
}

int __wrap_sd_bus_call(sd_bus* bus, sd_bus_message* m, uint64_t usec, sd_bus_error* ret_error,
                       sd_bus_message** reply) {
  CrossingMessages += 2;
  ++CallsWithReply;
  return __real_sd_bus_call(bus, m, usec, ret_error, reply);
}

int __wrap_sd_bus_send(sd_bus* bus, sd_bus_message* m, uint64_t* cookie) {
  ++CrossingMessages;
  ++SentWithoutReply;
  return __real_sd_bus_send(bus, m, cookie);
}

int __wrap_sd_bus_add_filter(sd_bus* bus, sd_bus_slot** slot, sd_bus_message_handler_t callback, void* userdata) {
  // A floating filter of the benchmark's own, which goes with the connection.
  __real_sd_bus_add_filter(bus, nullptr, &CountArrival, nullptr);
  return __real_sd_bus_add_filter(bus, slot, callback, userdata);
}
}

namespace zelkor {
namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int WatchedUnits = 200;
constexpr auto TickPeriod = 30s;

std::string BulkUnit(int index) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", index);
  return std::string("zsm-bulk-") + number + ".service";
}

void WriteWatchedList(const std::string& machine) {
  std::filesystem::remove("services.xml");
  TServices list;
  for (int index = 1; index <= WatchedUnits; ++index) {
    auto record = std::make_unique<TService>();
    record->SetMachine(machine).SetServiceName(BulkUnit(index)).SetServiceDescription(BulkUnit(index));
    list.AddService(std::move(record));
  }
}

// The backend with nothing pushed: every change is seen by the tick alone.
class TPollingOnlyManager final : public TServiceManager {
 public:
  explicit TPollingOnlyManager(TServiceManager& inner) : FInner(inner) {}
  ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t access) override {
    return FInner.OpenManager(machine, access);
  }
  ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName, std::uint32_t access) override {
    return FInner.OpenServiceHandle(manager, serviceName, access);
  }
  std::optional<std::uint32_t> QueryCurrentState(ScHandle service) override { return FInner.QueryCurrentState(service); }
  bool RequestStart(ScHandle service) override { return FInner.RequestStart(service); }
  bool RequestControl(ScHandle service, std::uint32_t control) override { return FInner.RequestControl(service, control); }
  std::optional<TEnumPage> Enumerate(ScHandle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                                     std::uint32_t bufferSize, std::uint32_t resumeHandle) override {
    return FInner.Enumerate(manager, serviceType, serviceState, bufferSize, resumeHandle);
  }
  bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                   std::string& binaryPathName) override {
    return FInner.QueryConfig(service, bufferSize, bytesNeeded, binaryPathName);
  }
  void Close(ScHandle handle) override { FInner.Close(handle); }
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override {
    return FInner.BeginReadings(machine, std::move(request));
  }

 private:
  TServiceManager& FInner;
};

// The view as the toolkit's loop sees it: what it was asked to watch and to deliver, and when the
// tray picture and the notifications last changed.
class TLoopView final : public TSilentView {
 public:
  std::vector<TPushDescriptor> Descriptors;
  std::optional<TClock::time_point> PushRefreshDue;
  TClock::time_point TickDue = TClock::now() + TickPeriod;
  std::optional<TServiceStatus> Picture;
  TClock::time_point PictureChanged{};
  std::vector<std::pair<TClock::time_point, std::string>> Notifications;

  void SetTrayPicture(TServiceStatus picture) override {
    if (Picture != picture) PictureChanged = TClock::now();
    Picture = picture;
  }
  void ShowNotification(const std::string&, const std::string& body, TServiceStatus) override {
    Notifications.emplace_back(TClock::now(), body);
  }
  void RestartCheckTimer() override { TickDue = TClock::now() + TickPeriod; }
  void WatchPushDescriptors(const std::vector<TPushDescriptor>& descriptors) override { Descriptors = descriptors; }
  void QueuePushRefresh(int milliseconds) override {
    PushRefreshDue = TClock::now() + std::chrono::milliseconds(milliseconds);
  }
};

// systemctl of the manager, started without waiting for it: the loop goes on meanwhile.
class TManagerCtl {
 public:
  TManagerCtl(const std::string& verb, const std::string& unit) {
    std::vector<std::string> words{"systemctl", "--user", verb, unit};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&FPid, "systemctl", nullptr, nullptr, argv.data(), environ) != 0) FPid = -1;
  }
  ~TManagerCtl() {
    if (FPid > 0) waitpid(FPid, nullptr, 0);
  }
  TManagerCtl(const TManagerCtl&) = delete;
  TManagerCtl& operator=(const TManagerCtl&) = delete;

 private:
  pid_t FPid = -1;
};

class TSession {
 public:
  TSession(const std::string& machine, bool pollingOnly)
      : FPollingOnly(FManager), FInPlace(pollingOnly ? static_cast<TServiceManager&>(FPollingOnly) : FManager) {
    WriteWatchedList(machine);
    FView.Logic = &FLogic;
    FLogic.FormShow();
    FLogic.ShowRefresh();
  }

  TLoopView& View() { return FView; }

  // Runs the loop until done() holds or the deadline passed; whether done() held.
  template <typename TDone>
  bool RunUntil(TDone done, TClock::time_point deadline) {
    while (!done()) {
      const TClock::time_point now = TClock::now();
      if (now >= deadline) return false;
      if (FView.PushRefreshDue && now >= *FView.PushRefreshDue) {
        FView.PushRefreshDue.reset();
        FLogic.PushRefresh();
        continue;
      }
      if (now >= FView.TickDue) {
        FView.TickDue = now + TickPeriod;  // a timer that is not restarted fires again a period later
        FLogic.tmVerifyTimer();
        continue;
      }
      TClock::time_point wake = std::min(deadline, FView.TickDue);
      if (FView.PushRefreshDue) wake = std::min(wake, *FView.PushRefreshDue);
      std::vector<pollfd> descriptors;
      for (const TPushDescriptor& descriptor : FView.Descriptors) {
        descriptors.push_back({descriptor.Descriptor, static_cast<short>(POLLIN | (descriptor.Write ? POLLOUT : 0)), 0});
      }
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now) + 1ms;
      if (poll(descriptors.data(), descriptors.size(), static_cast<int>(wait.count())) > 0) FLogic.ManagerPushed();
    }
    return true;
  }

 private:
  TSystemdServiceManager FManager;
  TPollingOnlyManager FPollingOnly;
  TScopedServiceManager FInPlace;
  TMachineBackoff FBackoff;
  TScopedMachineBackoff FBackoffInPlace{FBackoff};
  TLoopView FView;
  TConfigLogic FLogic{FView};
};

bool Told(const TLoopView& view, std::size_t since, const std::string& unit, const std::string& what) {
  for (std::size_t index = since; index < view.Notifications.size(); ++index) {
    const std::string& body = view.Notifications[index].second;
    for (std::size_t line = 0; line < body.size();) {
      std::size_t end = body.find('\n', line);
      if (end == std::string::npos) end = body.size();
      const std::string text = body.substr(line, end - line);
      if (text.find(unit) != std::string::npos && text.find(what) != std::string::npos) return true;
      line = end + 1;
    }
  }
  return false;
}

int ChangeCase(const std::string& label, const std::string& machine, int samples, bool pollingOnly) {
  TSession session(machine, pollingOnly);
  TLoopView& view = session.View();
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> phase(0, 29999);
  std::vector<double> latencies;
  for (int sample = 0; sample < samples; ++sample) {
    const std::string unit = BulkUnit(1 + sample * 7 % WatchedUnits);
    session.RunUntil([] { return false; }, TClock::now() + std::chrono::milliseconds(phase(random)));
    const TServiceStatus before = view.Picture.value_or(ssUnknown);
    const std::size_t told = view.Notifications.size();
    const TClock::time_point stopped = TClock::now();
    {
      const TManagerCtl stop("stop", unit);
      const bool seen = session.RunUntil(
          [&] { return view.Picture != before && Told(view, told, unit, "stopped"); }, stopped + 75s);
      if (!seen) {
        std::fprintf(stderr, "change %s: the stop of %s was not seen\n", label.c_str(), unit.c_str());
        return 1;
      }
    }
    const TClock::time_point last = std::max(view.PictureChanged, view.Notifications.back().first);
    latencies.push_back(TMilliseconds(last - stopped).count());
    const std::size_t back = view.Notifications.size();
    const TManagerCtl start("start", unit);
    if (!session.RunUntil([&] { return view.Picture == before && Told(view, back, unit, "running again"); },
                          TClock::now() + 75s)) {
      std::fprintf(stderr, "change %s: the start of %s was not seen\n", label.c_str(), unit.c_str());
      return 1;
    }
  }
  std::printf("change %s: %.0f ms (%zu samples)\n", label.c_str(), Median(latencies), latencies.size());
  std::fflush(stdout);
  return 0;
}

int IdleCase(const std::string& label, const std::string& machine, int seconds, bool pollingOnly) {
  TSession session(machine, pollingOnly);
  // The first tick has run and the watch is in place before counting begins.
  session.RunUntil([] { return false; }, TClock::now() + TickPeriod + 2s);
  const std::size_t before = CrossingMessages;
  const std::size_t calls = CallsWithReply;
  const std::size_t sent = SentWithoutReply;
  const std::size_t arrived = ArrivedUnasked;
  session.RunUntil([] { return false; }, TClock::now() + std::chrono::seconds(seconds));
  std::printf("idle %s: %zu messages\n", label.c_str(), CrossingMessages - before);
  std::fprintf(stderr, "idle %s: %zu calls with their replies, %zu sent without reply, %zu arrived unasked\n",
               label.c_str(), CallsWithReply - calls, SentWithoutReply - sent, ArrivedUnasked - arrived);
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace zelkor

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s change|idle LABEL MACHINE COUNT [--polling-only]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const bool pollingOnly = argc > 5 && std::string(argv[5]) == "--polling-only";
  const int count = std::atoi(argv[4]);
  // The watched list is written to, and read from, the working directory.
  if (mode == "change") return zelkor::ChangeCase(argv[2], argv[3], count, pollingOnly);
  if (mode == "idle") return zelkor::IdleCase(argv[2], argv[3], count, pollingOnly);
  return 2;
}
