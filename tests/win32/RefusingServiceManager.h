// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Windows backend with the manager refusing starts and stops for want of rights, as it refuses
// an administrator whose token is not elevated. Wine's manager refuses nobody, so the tests and the
// test build of the program put this one in place to reach the elevated road.

#include <ostream>

#include "platform/win32/Win32ServiceManager.h"

namespace zelkor::testing {

enum class TRightsRefusal {
  AtOpen,     // OpenServiceW with start or stop rights fails with access denied
  AtRequest,  // the service opens, StartServiceW and ControlService(stop) fail with access denied
};

inline const char* RefusalName(TRightsRefusal refusal) {
  return refusal == TRightsRefusal::AtOpen ? "AtOpen" : "AtRequest";
}
// Test output names the refusal rather than printing its bytes.
inline void PrintTo(TRightsRefusal refusal, std::ostream* out) { *out << RefusalName(refusal); }

class TRefusingWin32ServiceManager : public TWin32ServiceManager {
 public:
  explicit TRefusingWin32ServiceManager(TRightsRefusal refusal = TRightsRefusal::AtOpen) : FRefusal(refusal) {}

 protected:
  SC_HANDLE CallOpenService(SC_HANDLE manager, const wchar_t* serviceName, DWORD access) override;
  BOOL CallStartService(SC_HANDLE service) override;
  BOOL CallControlService(SC_HANDLE service, DWORD control) override;

 private:
  TRightsRefusal FRefusal;
};

}  // namespace zelkor::testing
