// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegisteredTestService.h"

#include <atomic>
#include <stdexcept>
#include <vector>

#include "platform/win32/WideText.h"

namespace zelkor::testing {
namespace {

constexpr DWORD PollIntervalMs = 20;
// After DeleteService the entry lingers a moment; a name is free again only when opening it fails
// with "does not exist".
constexpr DWORD DeletionTimeoutMs = 5000;

// The process id keeps test programs running side by side apart, and the atomic counter keeps
// registrations within one process apart even when made from several threads in the same tick.
std::wstring UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount64()) + L"_" +
         std::to_wstring(counter++);
}

// GetLastError is read here, so this must be built right after the failing call, before another
// call overwrites the error.
std::runtime_error SystemFailure(const char* what) {
  return std::runtime_error(std::string(what) + " failed with system error " + std::to_string(GetLastError()));
}

TScHandleGuard OpenLocalManager() { return TScHandleGuard(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)); }

}  // namespace

// GetModuleFileNameW fills the whole buffer when the path is truncated, so the buffer doubles
// (260, 520, …) until the length comes back smaller than it. With no separator in the path,
// find_last_of gives npos and npos + 1 is 0, leaving the bare program name.
std::wstring TestServiceProgramPath() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) throw SystemFailure("GetModuleFileNameW");
    if (length < path.size()) {
      std::wstring program(path.data(), length);
      return program.substr(0, program.find_last_of(L"\\/") + 1) + L"zsm_test_service.exe";
    }
    path.resize(path.size() * 2);
  }
}

const char* StateName(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return "stopped";
    case SERVICE_START_PENDING: return "start pending";
    case SERVICE_STOP_PENDING: return "stop pending";
    case SERVICE_RUNNING: return "running";
    case SERVICE_CONTINUE_PENDING: return "continue pending";
    case SERVICE_PAUSE_PENDING: return "pause pending";
    case SERVICE_PAUSED: return "paused";
    default: return "unknown";
  }
}

TRegisteredTestService::TRegisteredTestService(const TTestServiceOptions& options) {
  const std::wstring suffix = UniqueSuffix();
  FWideName = options.NameStem + L"_" + suffix;
  const std::wstring displayName = options.DisplayName + L" " + suffix;
  // Quoting keeps a program directory with spaces from being split on the command line.
  std::wstring commandLine = L"\"" + TestServiceProgramPath() + L"\"";
  if (!options.Arguments.empty()) commandLine += L" " + options.Arguments;

  const TScHandleGuard manager = OpenLocalManager();
  if (!manager) throw SystemFailure("OpenSCManagerW");
  const TScHandleGuard service(CreateServiceW(manager.Get(), FWideName.c_str(), displayName.c_str(),
                                              SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, options.StartType,
                                              SERVICE_ERROR_IGNORE, commandLine.c_str(), nullptr, nullptr, nullptr,
                                              nullptr, nullptr));
  if (!service) throw SystemFailure("CreateServiceW");
  // The UTF-8 copies are filled only once CreateServiceW has succeeded; a throw above leaves no
  // registration behind.
  FName = win32::Utf8FromWide(FWideName);
  FDisplayName = win32::Utf8FromWide(displayName);
  FBinaryPath = win32::Utf8FromWide(commandLine);
}

TRegisteredTestService::~TRegisteredTestService() { StopAndDelete(); }

// 0 is none of the SERVICE_* states, so a manager or service that cannot be opened prints as
// "unknown" through StateName.
DWORD TRegisteredTestService::CurrentState() const {
  const TScHandleGuard manager = OpenLocalManager();
  if (!manager) return 0;
  const TScHandleGuard service(OpenServiceW(manager.Get(), FWideName.c_str(), SERVICE_QUERY_STATUS));
  SERVICE_STATUS status{};
  if (!service || !QueryServiceStatus(service.Get(), &status)) return 0;
  return status.dwCurrentState;
}

bool TRegisteredTestService::WaitForState(DWORD state, DWORD timeoutMs) const {
  // The state is checked before the deadline, so a timeout of 0 still gives exactly one check.
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (CurrentState() == state) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(PollIntervalMs);
  }
}

// Without a manager the service guard stays empty and the result is false.
bool TRegisteredTestService::StartDirectly() const {
  const TScHandleGuard manager = OpenLocalManager();
  const TScHandleGuard service(manager ? OpenServiceW(manager.Get(), FWideName.c_str(), SERVICE_START) : nullptr);
  return service && StartServiceW(service.Get(), 0, nullptr);
}

void TRegisteredTestService::StopAndDelete() const {
  {
    const TScHandleGuard manager = OpenLocalManager();
    if (!manager) return;
    const TScHandleGuard service(OpenServiceW(manager.Get(), FWideName.c_str(), SERVICE_ALL_ACCESS));
    if (!service) return;
    // Only our own service's process is stopped, and only through its manager.
    DWORD state = CurrentState();
    if (state == SERVICE_START_PENDING) {
      WaitForState(SERVICE_RUNNING, 5000);  // a start still pending cannot take a stop yet
      state = CurrentState();
    }
    if (state == SERVICE_RUNNING) {
      SERVICE_STATUS status{};
      ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    }
    // A stop that does not finish within 5 seconds still goes on to DeleteService.
    if (state != SERVICE_STOPPED) WaitForState(SERVICE_STOPPED, 5000);
    DeleteService(service.Get());
  }
  // Every handle is closed now; wait until the manager has let go of the name.
  const ULONGLONG deadline = GetTickCount64() + DeletionTimeoutMs;
  // When the deadline passes the destructor simply returns; it never throws.
  while (GetTickCount64() < deadline) {
    const TScHandleGuard manager = OpenLocalManager();
    if (!manager) return;
    const TScHandleGuard service(OpenServiceW(manager.Get(), FWideName.c_str(), SERVICE_QUERY_STATUS));
    // GetLastError is taken right after the failed open; any other error, such as the entry still
    // marked for deletion, keeps the loop polling.
    if (!service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) return;
    Sleep(PollIntervalMs);
  }
}

}  // namespace zelkor::testing
