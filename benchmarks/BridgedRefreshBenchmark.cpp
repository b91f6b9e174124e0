// SPDX-License-Identifier: GPL-3.0-or-later
// How long the Windows program's refresh of a Linux machine's services holds the user-interface
// thread: the window's rules (TConfigLogic) with a view that draws nothing, over the bridged systemd
// backend through Windows' ssh.exe, to 50 units of ssh://zsm-fixture-host. Run under Wine by
// benchmarks/run-wine-bridged-benchmark.sh, which puts the stand-in ssh.exe in place and starts its
// relay to the private systemd manager.
//
// Prints one line per case, for scripts to read:
//   first-show 1x50 ssh://zsm-fixture-host: <ms> ms blocked, <messages> messages
//   refresh 1x50 ssh://zsm-fixture-host: <ms> ms blocked, <messages> messages
// Every figure is the median of --repetitions runs (5 by default); messages are the D-Bus messages
// the program sent to the machine.

#include <atomic>
#include <chrono>
#include <cstdio>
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
#include "dbus/DBusMessage.h"
#include "platform/ServiceManager.h"
#include "platform/bridge/BridgedSystemd.h"
#include "platform/win32/SshBridgeStream.h"

namespace zelkor {
namespace {

const char* const Machine = "ssh://zsm-fixture-host";
constexpr int Units = 50;

std::atomic<std::size_t> SentMessages{0};

// Counts the whole D-Bus messages written after the handshake.
class TCountingStream final : public TBridgeStream {
 public:
  explicit TCountingStream(std::unique_ptr<TBridgeStream> inner) : FInner(std::move(inner)) {}
  TStreamResult Read(std::span<std::uint8_t> buffer, std::size_t& received, TDeadline deadline) override {
    return FInner->Read(buffer, received, deadline);
  }
  TStreamResult Write(std::span<const std::uint8_t> bytes, TDeadline deadline) override {
    Count(bytes);
    return FInner->Write(bytes, deadline);
  }
  std::string TroubleText() override { return FInner->TroubleText(); }

 private:
  void Count(std::span<const std::uint8_t> bytes) {
    FPending.insert(FPending.end(), bytes.begin(), bytes.end());
    if (!FBegun) {
      const std::string text(FPending.begin(), FPending.end());
      const std::size_t begin = text.find("BEGIN\r\n");
      if (begin == std::string::npos) return;
      FBegun = true;
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(begin + 7));
    }
    while (FPending.size() >= DBusFixedHeaderBytes) {
      const TDBusFrameSize size = DBusMessageSize(std::span(FPending).first(DBusFixedHeaderBytes));
      if (size.Fault != TDBusReadFault::None || FPending.size() < size.Bytes) return;
      ++SentMessages;
      FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(size.Bytes));
    }
  }

  std::unique_ptr<TBridgeStream> FInner;
  std::vector<std::uint8_t> FPending;
  bool FBegun = false;
};

std::unique_ptr<TBridgeStream> OpenCounted(const std::string& destination, TDeadline deadline, std::string& whyNot) {
  std::unique_ptr<TBridgeStream> stream = win32::OpenSshBridge(destination, deadline, whyNot);
  if (!stream) return nullptr;
  return std::make_unique<TCountingStream>(std::move(stream));
}

void WriteWatchedList() {
  std::filesystem::remove("services.xml");
  TServices list;
  for (int index = 1; index <= Units; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "zsm-bulk-%03d.service", index);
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
  double Show(std::size_t& messages) {
    FLogic.FormShow();
    const std::size_t before = SentMessages;
    const double blocked = MillisecondsOf([&] { FLogic.ShowRefresh(); });
    messages = SentMessages - before;
    return blocked;
  }
  double Tick(std::size_t& messages) {
    FOffsetDays += 31.0 / 86400.0;
    const std::size_t before = SentMessages;
    const double blocked = MillisecondsOf([&] { FLogic.tmVerifyTimer(); });
    messages = SentMessages - before;
    return blocked;
  }

 private:
  TDateTime LocalNowOf() const { return RealClockNow() + FOffsetDays; }
  static TDateTime RealClockNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return 25569.0 + std::chrono::duration<double>(since).count() / 86400.0;
  }

  std::unique_ptr<TServiceManager> FManager = CreateBridgedSystemdServiceManager(&OpenCounted);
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
  std::vector<double> shows;
  std::vector<double> showMessages;
  for (int run = 0; run < repetitions; ++run) {
    zelkor::TSession session;
    std::size_t messages = 0;
    shows.push_back(session.Show(messages));
    showMessages.push_back(static_cast<double>(messages));
  }
  std::printf("first-show 1x%d %s: %.0f ms blocked, %.0f messages\n", zelkor::Units, zelkor::Machine,
              zelkor::Median(shows), zelkor::Median(showMessages));
  std::vector<double> refreshes;
  std::vector<double> refreshMessages;
  {
    zelkor::TSession session;
    std::size_t messages = 0;
    session.Show(messages);
    for (int run = 0; run < repetitions; ++run) {
      refreshes.push_back(session.Tick(messages));
      refreshMessages.push_back(static_cast<double>(messages));
    }
  }
  std::printf("refresh 1x%d %s: %.1f ms blocked, %.0f messages\n", zelkor::Units, zelkor::Machine,
              zelkor::Median(refreshes), zelkor::Median(refreshMessages));
  return 0;
}
