// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/ServiceStatusNotices.h"

#include "platform/win32/WideText.h"

namespace zelkor {
namespace {

// All seven state bits, so a request fires on any move between states; each callback reports one
// state.
constexpr DWORD EveryStateChange = SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_START_PENDING | SERVICE_NOTIFY_STOP_PENDING |
                                   SERVICE_NOTIFY_RUNNING | SERVICE_NOTIFY_CONTINUE_PENDING |
                                   SERVICE_NOTIFY_PAUSE_PENDING | SERVICE_NOTIFY_PAUSED;

}  // namespace

TServiceStatusNotices::~TServiceStatusNotices() {
  // An empty set cancels and frees every request, with its service handle, before the manager
  // handle they were opened from is closed.
  Watch({});
  CloseManager();
}

void TServiceStatusNotices::CloseManager() {
  if (FManager != nullptr) CloseServiceHandle(FManager);
  FManager = nullptr;
}

void TServiceStatusNotices::Cancel(std::vector<std::unique_ptr<TRequest>> requests) {
  if (requests.empty()) return;
  for (const std::unique_ptr<TRequest>& request : requests) {
    if (request->Service != nullptr) CloseServiceHandle(request->Service);
    request->Service = nullptr;
    request->Armed = false;
  }
  // A callback Windows queued before the handle closed still runs at the next alertable wait: it
  // runs now, while the request it writes to is still there.
  SleepEx(0, TRUE);
}

bool TServiceStatusNotices::Arm(TRequest& request) {
  // A request still pending at Windows is left as it is; only used-up or never-made ones are made
  // again.
  if (request.Armed) return true;
  // The manager is opened on first need and kept; a failed open is tried again on the next arm.
  if (FManager == nullptr) FManager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (FManager == nullptr) return false;
  // A handle kept from an earlier request is reused; only a first arm, or one after a refusal
  // closed it, opens the service.
  if (request.Service == nullptr) {
    if (win32::HasEmbeddedNul(request.ServiceName)) return false;
    const std::wstring name = win32::WideFromUtf8(request.ServiceName);
    request.Service = OpenServiceW(FManager, name.c_str(), SERVICE_QUERY_STATUS);
    if (request.Service == nullptr) return false;
  }
  // Cleared each time, since the previous callback left its status in the block.
  request.Notify = SERVICE_NOTIFYW{};
  request.Notify.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
  request.Notify.pfnNotifyCallback = &TServiceStatusNotices::OnChange;
  // The callback finds its request by this pointer, which is why each request lives behind its own
  // unique_ptr.
  request.Notify.pContext = &request;
  const DWORD result = NotifyServiceStatusChangeW(request.Service, EveryStateChange, &request.Notify);
  if (result == ERROR_SUCCESS) {
    request.Armed = true;
    return true;
  }
  // A service marked for deletion, or a client the manager says lags behind: the handle is given up,
  // and a later take opens it anew. The periodic readings cover the meantime.
  CloseServiceHandle(request.Service);
  request.Service = nullptr;
  return false;
}

VOID CALLBACK TServiceStatusNotices::OnChange(PVOID parameter) {
  auto* notify = static_cast<SERVICE_NOTIFYW*>(parameter);
  auto* request = static_cast<TRequest*>(notify->pContext);
  // The request is used up whatever the outcome, so the next TakeChanges makes it again.
  request->Armed = false;
  if (notify->dwNotificationStatus == ERROR_SUCCESS) {
    // Keyed by name: several callbacks for one service between takes leave only the latest state.
    request->Owner->FChanges[request->ServiceName] = notify->ServiceStatus.dwCurrentState;
  }
}

void TServiceStatusNotices::Watch(const std::set<std::string>& serviceNames) {
  std::vector<std::unique_ptr<TRequest>> gone;
  // Requests for names no longer watched are moved out, their untaken changes dropped, and
  // cancelled together.
  for (auto request = FRequests.begin(); request != FRequests.end();) {
    if (serviceNames.contains(request->first)) {
      ++request;
      continue;
    }
    FChanges.erase(request->first);
    gone.push_back(std::move(request->second));
    request = FRequests.erase(request);
  }
  Cancel(std::move(gone));
  for (const std::string& name : serviceNames) {
    // A new name gets an empty entry, filled in below; an existing one keeps its request and
    // handle.
    std::unique_ptr<TRequest>& request = FRequests[name];
    if (!request) {
      request = std::make_unique<TRequest>();
      request->Owner = this;
      request->ServiceName = name;
    }
    // A failed arm is not reported; TakeChanges tries again each time.
    Arm(*request);
  }
}

std::vector<std::pair<std::string, DWORD>> TServiceStatusNotices::TakeChanges() {
  // Pairs come out sorted by service name, as the map holds them.
  std::vector<std::pair<std::string, DWORD>> changes(FChanges.begin(), FChanges.end());
  FChanges.clear();
  for (auto& [name, request] : FRequests) Arm(*request);
  return changes;
}

}  // namespace zelkor
