// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows backend: the Service Control Manager itself (advapi32), with names crossing as UTF-16.

#include <windows.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "platform/ServiceManager.h"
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

class TWin32ServiceManager final : public TServiceManager {
 public:
  ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t access) override {
    if (!machine) return FromScHandle(OpenSCManagerW(nullptr, nullptr, access));
    if (win32::HasEmbeddedNul(*machine)) return NoScHandle;
    // An empty name goes to the manager as an empty text, which it reads as the local machine.
    const std::wstring wideMachine = win32::WideFromUtf8(*machine);
    return FromScHandle(OpenSCManagerW(wideMachine.c_str(), nullptr, access));
  }

  ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName, std::uint32_t access) override {
    if (win32::HasEmbeddedNul(serviceName)) return NoScHandle;
    const std::wstring wideName = win32::WideFromUtf8(serviceName);
    return FromScHandle(OpenServiceW(AsScHandle(manager), wideName.c_str(), access));
  }

  std::optional<std::uint32_t> QueryCurrentState(ScHandle service) override {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(AsScHandle(service), &status)) return std::nullopt;
    return status.dwCurrentState;
  }

  bool RequestStart(ScHandle service) override { return StartServiceW(AsScHandle(service), 0, nullptr) != FALSE; }

  bool RequestControl(ScHandle service, std::uint32_t control) override {
    SERVICE_STATUS status{};
    return ControlService(AsScHandle(service), control, &status) != FALSE;
  }

  std::optional<TEnumPage> Enumerate(ScHandle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                                     std::uint32_t bufferSize, std::uint32_t resumeHandle) override {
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

  bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                   std::string& binaryPathName) override {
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

  void Close(ScHandle handle) override { CloseServiceHandle(AsScHandle(handle)); }

  // A remote manager answers over RPC, each call a round trip: each remote machine is read on a
  // worker of its own (the manager's calls may be made from any thread), so a refresh waits for the
  // slowest machine rather than for all of them in turn. The local manager answers at once and is
  // read on the caller's thread when the batch is finished.
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override {
    if (machine && !machine->empty()) return BeginReadingsOnWorker(*this, machine, std::move(request));
    return TServiceManager::BeginReadings(machine, std::move(request));
  }
};

}  // namespace

std::unique_ptr<TServiceManager> CreatePlatformServiceManager() { return std::make_unique<TWin32ServiceManager>(); }

}  // namespace zelkor
