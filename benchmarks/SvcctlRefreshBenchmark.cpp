// SPDX-License-Identifier: GPL-3.0-or-later
// How long a refresh of a Windows machine's services holds the user-interface thread, through the
// real code path: the window's rules (TConfigLogic) with a view that draws nothing, over the Linux
// build's manager, to the four services of \\127.0.0.1, Debian's smbd in a network namespace. Run by
// benchmarks/run-svcctl-benchmark.sh, which starts that server and runs this inside the namespace
// with its accounts in ZSM_SVCCTL_* (scripts/lib/svcctl-peer.sh).
//
// Prints one line per case, for scripts to read:
//   first-show 1x4 \\127.0.0.1: <ms> ms blocked    (a new connection: negotiation, sign-in, bind)
//   refresh 1x4 \\127.0.0.1: <ms> ms blocked       (the kept connection)
// Every figure is the median of --repetitions runs (5 by default).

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
#include "Service.h"
#include "Services.h"
#include "SilentView.h"
#include "Timing.h"
#include "platform/ServiceManager.h"
#include "platform/WindowsLogon.h"

namespace zelkor {
namespace {

const char* const Machine = "\\\\127.0.0.1";

class TFixedKeeper final : public TWindowsLogonKeeper {
 public:
  std::optional<TWindowsLogon> LogonFor(const std::string&) override {
    const char* user = std::getenv("ZSM_SVCCTL_ADMIN_USER");
    const char* password = std::getenv("ZSM_SVCCTL_ADMIN_PASSWORD");
    if (user == nullptr || password == nullptr) return std::nullopt;
    return TWindowsLogon{"", user, password};
  }
  void LogonAnswered(const std::string&, TLogonOutcome outcome, const TLogonRefusal&) override {
    if (outcome == TLogonOutcome::Refused) std::fprintf(stderr, "the server refused the logon\n");
  }
};

void WriteWatchedList() {
  std::filesystem::remove("services.xml");
  TServices list;
  for (const char* name : {"Spooler", "RemoteRegistry", "NETLOGON", "WINS"}) {
    auto record = std::make_unique<TService>();
    record->SetMachine(Machine).SetServiceName(name).SetServiceDescription(name);
    list.AddService(std::move(record));
  }
}

// A program that has just started: a fresh manager (no connection yet) and fresh caches. The clock
// the records' caches read moves on by a refresh period before every refresh, so each asks every
// state, as the periodic refresh does.
class TSession {
 public:
  TSession() : FClock([this] { return LocalNowOf(); }) {
    WriteWatchedList();
    FView.Logic = &FLogic;
  }
  double Show() {
    FLogic.FormShow();
    return MillisecondsOf([&] { FLogic.ShowRefresh(); });
  }
  double Tick() {
    FOffsetDays += 31.0 / 86400.0;
    return MillisecondsOf([&] { FLogic.tmVerifyTimer(); });
  }

 private:
  TDateTime LocalNowOf() const { return RealClockNow() + FOffsetDays; }
  static TDateTime RealClockNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return 25569.0 + std::chrono::duration<double>(since).count() / 86400.0;
  }

  std::unique_ptr<TServiceManager> FManager = CreatePlatformServiceManager();
  TScopedServiceManager FManagerInPlace{*FManager};
  TMachineBackoff FBackoff;
  TScopedMachineBackoff FBackoffInPlace{FBackoff};
  double FOffsetDays = 0;
  TScopedClock FClock;
  TSilentView FView;
  TConfigLogic FLogic{FView};
};

}  // namespace
}  // namespace zelkor

int main(int argc, char** argv) {
  const int repetitions = zelkor::RepetitionsOf(argc, argv, 5);
  zelkor::TFixedKeeper keeper;
  zelkor::SetWindowsLogonKeeper(&keeper);
  // The watched list is written to, and read from, the working directory.
  std::vector<double> shows;
  for (int run = 0; run < repetitions; ++run) {
    zelkor::TSession session;
    shows.push_back(session.Show());
  }
  std::printf("first-show 1x4 %s: %.0f ms blocked\n", zelkor::Machine, zelkor::Median(shows));
  std::vector<double> refreshes;
  {
    zelkor::TSession session;
    session.Show();
    for (int run = 0; run < repetitions; ++run) refreshes.push_back(session.Tick());
  }
  std::printf("refresh 1x4 %s: %.1f ms blocked\n", zelkor::Machine, zelkor::Median(refreshes));
  zelkor::SetWindowsLogonKeeper(nullptr);
  return 0;
}
