// SPDX-License-Identifier: GPL-3.0-or-later
#include "RefusingServiceManager.h"

namespace zelkor::testing {
namespace {

// Sets the last error before returning the failure value, so callers reading GetLastError after
// the call see access denied, as with an unelevated token.
template <typename Result>
Result AccessDenied(Result failure) {
  SetLastError(ERROR_ACCESS_DENIED);
  return failure;
}

}  // namespace

SC_HANDLE TRefusingWin32ServiceManager::CallOpenService(SC_HANDLE manager, const wchar_t* serviceName, DWORD access) {
  // With AtOpen, only opens asking for start or stop rights fail; opens for querying alone reach
  // the real manager.
  if (FRefusal == TRightsRefusal::AtOpen && (access & (SERVICE_START | SERVICE_STOP)) != 0) {
    return AccessDenied<SC_HANDLE>(nullptr);
  }
  return TWin32ServiceManager::CallOpenService(manager, serviceName, access);
}

BOOL TRefusingWin32ServiceManager::CallStartService(SC_HANDLE service) {
  if (FRefusal == TRightsRefusal::AtRequest) return AccessDenied<BOOL>(FALSE);
  return TWin32ServiceManager::CallStartService(service);
}

BOOL TRefusingWin32ServiceManager::CallControlService(SC_HANDLE service, DWORD control) {
  // Only the stop control is refused; every other control passes through.
  if (FRefusal == TRightsRefusal::AtRequest && control == SERVICE_CONTROL_STOP) return AccessDenied<BOOL>(FALSE);
  return TWin32ServiceManager::CallControlService(service, control);
}

}  // namespace zelkor::testing
