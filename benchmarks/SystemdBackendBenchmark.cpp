// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend beside the native tools doing the same work against the same manager:
// listing every service, and the state and binary path of 10 and 100 services.
//
// Run by benchmarks/run-systemd-benchmark.sh, which starts the private manager of
// tests/fixtures/systemd (with units zsm-bulk-001 ... zsm-bulk-100) and sets DBUS_SYSTEM_BUS_ADDRESS
// for the backend, the user-bus variables for systemctl, and, for the remote case, PATH, ZSM_BENCH_REMOTE_HOST
// and ZSM_BENCH_SSH_INVOCATIONS.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ServiceUtils.h"
#include "platform/ServiceManager.h"
#include "platform/systemd/BusConnector.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/SystemdServiceManager.h"

extern char** environ;

namespace zelkor {
namespace {

class TCountingList : public TEntryList {
 public:
  int Count() const override { return FCount; }
  TString* Object(int) const override { return nullptr; }
  std::unique_ptr<TString> ReplaceObject(int, std::unique_ptr<TString>) override { return nullptr; }
  void Append(const std::string&, std::unique_ptr<TString>) override { ++FCount; }

 private:
  int FCount = 0;
};

std::vector<std::string> BulkUnits(int count) {
  std::vector<std::string> units;
  for (int index = 1; index <= count; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "zsm-bulk-%03d.service", index);
    units.emplace_back(name);
  }
  return units;
}

// Runs a native tool to its end with its output thrown away; false when it fails.
bool RunTool(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& argument : argv) args.push_back(argument.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void StateAndPath(benchmark::State& state, const std::string& machine, const std::vector<std::string>& units) {
  for (auto _ : state) {
    for (const std::string& unit : units) {
      benchmark::DoNotOptimize(IsServiceRunning(machine, unit));
      const std::string path = QueryServiceExePath(machine, unit);
      if (path.empty()) state.SkipWithError("no binary path");
      benchmark::DoNotOptimize(path);
    }
  }
}

// The backend as the program uses it: one backend for the whole run, its connection reused.
void BM_Backend_ListAll(benchmark::State& state) {
  TSystemdServiceManager manager;
  TScopedServiceManager scope(manager);
  for (auto _ : state) {
    TCountingList list;
    if (!ListServices("", sc::TypeWin32, sc::StateAll, list)) state.SkipWithError("listing failed");
    state.counters["services"] = list.Count();
  }
}
BENCHMARK(BM_Backend_ListAll)->Unit(benchmark::kMillisecond);

// A new backend (and so a new connection) for every listing, as a native tool has.
void BM_BackendFreshConnection_ListAll(benchmark::State& state) {
  for (auto _ : state) {
    TSystemdServiceManager manager;
    TScopedServiceManager scope(manager);
    TCountingList list;
    if (!ListServices("", sc::TypeWin32, sc::StateAll, list)) state.SkipWithError("listing failed");
  }
}
BENCHMARK(BM_BackendFreshConnection_ListAll)->Unit(benchmark::kMillisecond);

void BM_Systemctl_ListAll(benchmark::State& state) {
  for (auto _ : state) {
    if (!RunTool({"systemctl", "--user", "list-units", "--type=service", "--all", "--no-pager", "--no-legend"}) ||
        !RunTool({"systemctl", "--user", "list-unit-files", "--type=service", "--no-pager", "--no-legend"})) {
      state.SkipWithError("systemctl failed");
    }
  }
}
BENCHMARK(BM_Systemctl_ListAll)->Unit(benchmark::kMillisecond);

// The same work as the backend's listing: both lists, and the description of every service that
// is installed but not loaded (the lists alone give none for those).
void BM_SystemctlWithDescriptions_ListAll(benchmark::State& state) {
  std::vector<std::string> describe = {"systemctl", "--user", "show", "-p", "Description"};
  {
    // Which units are not loaded, asked once beforehand through the backend's own listing parts.
    std::vector<TServiceUnit> units;
    const std::shared_ptr<TBusConnection> connection = ConnectToServiceManager("");
    if (!connection || FetchServiceUnits(*connection, units) != TBusOutcome::Ok) {
      state.SkipWithError("listing failed");
      return;
    }
    for (const TServiceUnit& unit : units) {
      if (!unit.Loaded) describe.push_back(unit.Name);
    }
  }
  state.counters["unloaded"] = static_cast<double>(describe.size() - 5);
  for (auto _ : state) {
    if (!RunTool({"systemctl", "--user", "list-units", "--type=service", "--all", "--no-pager", "--no-legend"}) ||
        !RunTool({"systemctl", "--user", "list-unit-files", "--type=service", "--no-pager", "--no-legend"}) ||
        (describe.size() > 5 && !RunTool(describe))) {
      state.SkipWithError("systemctl failed");
    }
  }
}
BENCHMARK(BM_SystemctlWithDescriptions_ListAll)->Unit(benchmark::kMillisecond);

void BM_Backend_StateAndPath(benchmark::State& state) {
  TSystemdServiceManager manager;
  TScopedServiceManager scope(manager);
  StateAndPath(state, "", BulkUnits(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Backend_StateAndPath)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BackendFreshConnection_StateAndPath(benchmark::State& state) {
  const std::vector<std::string> units = BulkUnits(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TSystemdServiceManager manager;
    TScopedServiceManager scope(manager);
    for (const std::string& unit : units) {
      benchmark::DoNotOptimize(IsServiceRunning("", unit));
      benchmark::DoNotOptimize(QueryServiceExePath("", unit));
    }
  }
}
BENCHMARK(BM_BackendFreshConnection_StateAndPath)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_Systemctl_StateAndPath(benchmark::State& state) {
  std::vector<std::string> argv = {"systemctl", "--user", "show", "-p", "ActiveState,ExecStart"};
  for (const std::string& unit : BulkUnits(static_cast<int>(state.range(0)))) argv.push_back(unit);
  for (auto _ : state) {
    if (!RunTool(argv)) state.SkipWithError("systemctl failed");
  }
}
BENCHMARK(BM_Systemctl_StateAndPath)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

std::size_t SshInvocations() {
  const char* log = std::getenv("ZSM_BENCH_SSH_INVOCATIONS");
  std::ifstream file(log == nullptr ? "" : log);
  std::size_t lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  return lines;
}

// The fixture's remote host, or nothing (and the benchmark marked skipped) when it is not set.
const char* RemoteHostOrSkip(benchmark::State& state) {
  const char* host = std::getenv("ZSM_BENCH_REMOTE_HOST");
  if (host == nullptr) state.SkipWithError("ZSM_BENCH_REMOTE_HOST not set");
  return host;
}

// Over ssh: however many operations, one connection (the counter "ssh" says how many were made).
void BM_BackendRemote_StateAndPath(benchmark::State& state) {
  const char* host = RemoteHostOrSkip(state);
  if (host == nullptr) return;
  const std::size_t before = SshInvocations();
  TSystemdServiceManager manager;
  TScopedServiceManager scope(manager);
  StateAndPath(state, host, BulkUnits(static_cast<int>(state.range(0))));
  state.counters["ssh"] = static_cast<double>(SshInvocations() - before);
}
BENCHMARK(BM_BackendRemote_StateAndPath)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_BackendRemote_ListAll(benchmark::State& state) {
  const char* host = RemoteHostOrSkip(state);
  if (host == nullptr) return;
  const std::size_t before = SshInvocations();
  TSystemdServiceManager manager;
  TScopedServiceManager scope(manager);
  for (auto _ : state) {
    TCountingList list;
    if (!ListServices(host, sc::TypeWin32, sc::StateAll, list)) state.SkipWithError("listing failed");
  }
  state.counters["ssh"] = static_cast<double>(SshInvocations() - before);
}
BENCHMARK(BM_BackendRemote_ListAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelkor
