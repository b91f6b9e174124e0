// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The test service program registered with this machine's Service Control Manager under a name no
// other run uses, and removed again (stopped first) when the test is done with it.

#include <windows.h>

#include <string>

namespace zelkor::testing {

// Closes a manager or service handle when it goes out of scope.
class TScHandleGuard {
 public:
  explicit TScHandleGuard(SC_HANDLE handle = nullptr) : FHandle(handle) {}
  ~TScHandleGuard() {
    if (FHandle != nullptr) CloseServiceHandle(FHandle);
  }
  TScHandleGuard(const TScHandleGuard&) = delete;
  TScHandleGuard& operator=(const TScHandleGuard&) = delete;
  SC_HANDLE Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }

 private:
  SC_HANDLE FHandle;
};

struct TTestServiceOptions {
  // Start of the key name; a suffix unique to this process and registration is added.
  std::wstring NameStem = L"ZsmTest";
  // Display names must be unique too: the key name's suffix is added to this one.
  std::wstring DisplayName = L"Zelkor test service";
  // Appended to the quoted program path on the registered command line.
  std::wstring Arguments;
  DWORD StartType = SERVICE_DEMAND_START;
};

class TRegisteredTestService {
 public:
  // Throws std::runtime_error when the manager refuses the registration.
  explicit TRegisteredTestService(const TTestServiceOptions& options = {});
  ~TRegisteredTestService();
  TRegisteredTestService(const TRegisteredTestService&) = delete;
  TRegisteredTestService& operator=(const TRegisteredTestService&) = delete;

  // The key name, the display name and the command line as registered, in UTF-8.
  const std::string& Name() const { return FName; }
  const std::string& DisplayName() const { return FDisplayName; }
  const std::string& BinaryPath() const { return FBinaryPath; }

  // The state as the manager reports it right now (0 when it cannot be asked).
  DWORD CurrentState() const;
  // Polls until the service reaches the state; false when it has not within the time.
  bool WaitForState(DWORD state, DWORD timeoutMs = 15000) const;
  // Starts the service without the code under test; false when the manager refused.
  bool StartDirectly() const;

 private:
  void StopAndDelete() const;

  std::wstring FWideName;
  std::string FName;
  std::string FDisplayName;
  std::string FBinaryPath;
};

// Where the test service program lies: next to the running test program.
std::wstring TestServiceProgramPath();

// The name of the state, for failure messages.
const char* StateName(DWORD state);

}  // namespace zelkor::testing
