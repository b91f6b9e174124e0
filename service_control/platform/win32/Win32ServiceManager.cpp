// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/Win32ServiceManager.h"

#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/ElevatedScCommand.h"
#include "platform/win32/WideText.h"

namespace zelkor {
namespace {

SC_HANDLE AsScHandle(ScHandle handle) { return reinterpret_cast<SC_HANDLE>(handle); }
ScHandle FromScHandle(SC_HANDLE handle) { return reinterpret_cast<ScHandle>(handle); }

// A zero-filled byte buffer aligned for the system's records (their pointers and DWORDs).
class TRecordBuffer {
 public:
  explicit TRecordBuffer(std::uint32_t size) : FWords((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t)), FSize(size) {}
  BYTE* Bytes() { return FSize == 0 ? nullptr : reinterpret_cast<BYTE*>(FWords.data()); }
  DWORD Size() const { return FSize; }

 private:
  std::vector<std::uint64_t> FWords;
  DWORD FSize;
};

std::string Utf8FromSystemText(const wchar_t* text) { return text == nullptr ? std::string() : win32::Utf8FromWide(text); }

constexpr DWORD StartStopRights = SERVICE_START | SERVICE_STOP;

// The system's own words for an error, bounded and without the line breaks it ends in.
std::string SystemMessage(DWORD error) {
  wchar_t text[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                      static_cast<DWORD>(std::size(text)), nullptr);
  if (length == 0) return "error " + std::to_string(error);
  return LastWords(win32::Utf8FromWide(text), 1);
}

// Why the manager of a machine could not be opened: the account may not, or it did not answer.
void NoteOpenFailure(DWORD error) {
  if (error == ERROR_ACCESS_DENIED)
    NoteManagerTrouble(TTroubleKind::AccessDenied);
  else
    NoteManagerTrouble(TTroubleKind::Unreached, SystemMessage(error));
}

// Why a start or stop was not made; a service slow to answer is no refusal.
void NoteRequestFailure(DWORD error) {
  if (error == ERROR_SERVICE_REQUEST_TIMEOUT) return;
  if (error == ERROR_ACCESS_DENIED)
    NoteManagerTrouble(TTroubleKind::AccessDenied);
  else
    NoteManagerTrouble(TTroubleKind::Refused, SystemMessage(error));
}

}  // namespace

ScHandle TWin32ServiceManager::OpenManager(const std::optional<std::string>& machine, std::uint32_t access) {
  ScHandle handle = NoScHandle;
  if (!machine) {
    handle = FromScHandle(OpenSCManagerW(nullptr, nullptr, access));
  } else if (!win32::HasEmbeddedNul(*machine)) {
    // An empty name goes to the manager as an empty text, which it reads as the local machine.
    const std::wstring wideMachine = win32::WideFromUtf8(*machine);
    handle = FromScHandle(OpenSCManagerW(wideMachine.c_str(), nullptr, access));
  }
  if (handle == NoScHandle) {
    NoteOpenFailure(GetLastError());
    return handle;
  }
  {
    const std::lock_guard lock(FHandlesLock);
    FManagerMachines[handle] = machine.value_or(std::string());
  }
  return handle;
}

ScHandle TWin32ServiceManager::OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                                 std::uint32_t access) {
  if (win32::HasEmbeddedNul(serviceName)) return NoScHandle;
  const std::wstring wideName = win32::WideFromUtf8(serviceName);
  SC_HANDLE service = CallOpenService(AsScHandle(manager), wideName.c_str(), access);
  const bool controls = (access & StartStopRights) != 0;
  bool rightsRefused = false;
  if (service == nullptr && controls && GetLastError() == ERROR_ACCESS_DENIED) {
    // Not allowed to start or stop it as this user: open it for the rest, so that its state is still
    // read, and let a request go elevated.
    const DWORD withoutControl = access & ~StartStopRights;
    if (withoutControl == 0) return NoScHandle;
    service = CallOpenService(AsScHandle(manager), wideName.c_str(), withoutControl);
    rightsRefused = true;
  }
  if (service == nullptr) {
    if (GetLastError() == ERROR_ACCESS_DENIED) NoteManagerTrouble(TTroubleKind::AccessDenied);
    return NoScHandle;
  }
  const ScHandle handle = FromScHandle(service);
  if (controls) {
    const std::lock_guard lock(FHandlesLock);
    const auto machine = FManagerMachines.find(manager);
    FControlTargets[handle] = {machine != FManagerMachines.end() ? machine->second : std::string(), serviceName,
                               rightsRefused};
  }
  return handle;
}

std::optional<std::uint32_t> TWin32ServiceManager::QueryCurrentState(ScHandle service) {
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(AsScHandle(service), &status)) return std::nullopt;
  return status.dwCurrentState;
}

bool TWin32ServiceManager::RequestStart(ScHandle service) {
  return RequestOrElevate(service, win32::TScAction::Start);
}

bool TWin32ServiceManager::RequestControl(ScHandle service, std::uint32_t control) {
  if (control == sc::ControlStop) return RequestOrElevate(service, win32::TScAction::Stop);
  return CallControlService(AsScHandle(service), control) != FALSE;
}

std::optional<TWin32ServiceManager::TControlTarget> TWin32ServiceManager::ControlTargetOf(ScHandle service) const {
  const std::lock_guard lock(FHandlesLock);
  const auto target = FControlTargets.find(service);
  if (target == FControlTargets.end()) return std::nullopt;
  return target->second;
}

// Asks once: either the service was opened without the rights and the request goes elevated at
// once, or the request is made and goes elevated only when the manager refuses it for want of rights.
bool TWin32ServiceManager::RequestOrElevate(ScHandle service, win32::TScAction action) {
  const std::optional<TControlTarget> target = ControlTargetOf(service);
  if (!target || !target->RightsRefused) {
    const BOOL accepted = action == win32::TScAction::Start ? CallStartService(AsScHandle(service))
                                                            : CallControlService(AsScHandle(service), SERVICE_CONTROL_STOP);
    if (accepted) return true;
    const DWORD error = GetLastError();
    if (!target || error != ERROR_ACCESS_DENIED) {
      NoteRequestFailure(error);
      return false;
    }
  }
  // Declined at the elevation prompt, or refused even so: the account may not.
  if (RunElevated(target->Machine, action, target->ServiceName)) return true;
  NoteManagerTrouble(TTroubleKind::AccessDenied);
  return false;
}

std::optional<TEnumPage> TWin32ServiceManager::Enumerate(ScHandle manager, std::uint32_t serviceType,
                                                         std::uint32_t serviceState, std::uint32_t bufferSize,
                                                         std::uint32_t resumeHandle) {
  TRecordBuffer buffer(bufferSize);
  DWORD bytesNeeded = 0;
  DWORD entriesReturned = 0;
  DWORD resume = resumeHandle;
  const BOOL succeeded = EnumServicesStatusW(AsScHandle(manager), serviceType, serviceState,
                                             reinterpret_cast<LPENUM_SERVICE_STATUSW>(buffer.Bytes()), buffer.Size(),
                                             &bytesNeeded, &entriesReturned, &resume);
  const bool moreData = !succeeded && GetLastError() == ERROR_MORE_DATA;
  if (!succeeded && !moreData) return std::nullopt;

  TEnumPage page;
  page.MoreData = moreData;
  page.ResumeHandle = resume;
  // The entries lie at the start of the buffer, their names further on in the same buffer.
  const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(buffer.Bytes());
  page.Entries.reserve(entriesReturned);
  for (DWORD index = 0; index < entriesReturned; ++index) {
    page.Entries.push_back(
        {Utf8FromSystemText(entries[index].lpServiceName), Utf8FromSystemText(entries[index].lpDisplayName)});
  }
  return page;
}

bool TWin32ServiceManager::QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                                       std::string& binaryPathName) {
  TRecordBuffer buffer(bufferSize);
  DWORD needed = 0;
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.Bytes());
  if (!QueryServiceConfigW(AsScHandle(service), config, buffer.Size(), &needed)) {
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) bytesNeeded = needed;
    return false;
  }
  if (config == nullptr) return false;  // no room was given, so nothing was filled in
  binaryPathName = Utf8FromSystemText(config->lpBinaryPathName);
  return true;
}

void TWin32ServiceManager::Close(ScHandle handle) {
  {
    const std::lock_guard lock(FHandlesLock);
    FManagerMachines.erase(handle);
    FControlTargets.erase(handle);
  }
  CloseServiceHandle(AsScHandle(handle));
}

SC_HANDLE TWin32ServiceManager::CallOpenService(SC_HANDLE manager, const wchar_t* serviceName, DWORD access) {
  return OpenServiceW(manager, serviceName, access);
}

BOOL TWin32ServiceManager::CallStartService(SC_HANDLE service) { return StartServiceW(service, 0, nullptr); }

BOOL TWin32ServiceManager::CallControlService(SC_HANDLE service, DWORD control) {
  SERVICE_STATUS status{};
  return ControlService(service, control, &status);
}

bool TWin32ServiceManager::RunElevated(const std::string& machine, win32::TScAction action,
                                       const std::string& serviceName) {
  return win32::RunScElevated(machine, action, serviceName) == win32::TElevatedOutcome::Done;
}

// A remote manager answers over RPC, each call a round trip: each remote machine is read on a worker
// of its own (the manager's calls may be made from any thread), so a refresh waits for the slowest
// machine rather than for all of them in turn. The local manager answers at once and is read on the
// caller's thread when the batch is finished.
std::unique_ptr<TPendingReadings> TWin32ServiceManager::BeginReadings(const std::optional<std::string>& machine,
                                                                      TReadingRequest request) {
  if (machine && !machine->empty()) return BeginReadingsOnWorker(*this, machine, std::move(request));
  return TServiceManager::BeginReadings(machine, std::move(request));
}

void TWin32ServiceManager::WatchServices(const std::vector<TWatchedService>& services) {
  std::set<std::string> local;
  for (const TWatchedService& service : services) {
    if (service.Machine.empty()) local.insert(service.ServiceName);
  }
  FNotices.Watch(local);
}

std::vector<TPushedState> TWin32ServiceManager::TakePushedStates() {
  std::vector<TPushedState> changes;
  for (const auto& [name, state] : FNotices.TakeChanges()) changes.push_back({std::string(), name, state});
  return changes;
}

}  // namespace zelkor
