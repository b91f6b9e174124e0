// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/ElevatedScCommand.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <future>
#include <thread>
#include <utility>

#include "platform/win32/WideText.h"

namespace zelkor::win32 {
namespace {

using Clock = std::chrono::steady_clock;

class TScopedKernelHandle {
 public:
  explicit TScopedKernelHandle(HANDLE handle) : FHandle(handle) {}
  ~TScopedKernelHandle() {
    if (FHandle != nullptr) CloseHandle(FHandle);
  }
  TScopedKernelHandle(const TScopedKernelHandle&) = delete;
  TScopedKernelHandle& operator=(const TScopedKernelHandle&) = delete;
  HANDLE Get() const { return FHandle; }

 private:
  HANDLE FHandle;
};

// ShellExecuteEx may hand the work to shell extensions over COM, so the thread that calls it joins an
// apartment first, and leaves it on every path.
class TComApartment {
 public:
  TComApartment() : FResult(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~TComApartment() {
    if (SUCCEEDED(FResult)) CoUninitialize();
  }
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;

 private:
  HRESULT FResult;
};

// The system's own sc.exe, by the system directory's path rather than a search of PATH.
std::wstring ScProgramPath() {
  wchar_t directory[MAX_PATH];
  const UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(directory, length) + L"\\sc.exe";
}

// The prompt belongs to the window the user just clicked in, when that is one of ours: Windows then
// shows it in front rather than blinking on the taskbar.
HWND PromptOwner() {
  HWND foreground = GetForegroundWindow();
  DWORD process = 0;
  if (foreground == nullptr || GetWindowThreadProcessId(foreground, &process) == 0) return nullptr;
  return process == GetCurrentProcessId() ? foreground : nullptr;
}

DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
}

TElevatedOutcome RunAndWait(const std::wstring& program, const std::wstring& parameters, HWND owner,
                            Clock::time_point deadline) {
  const TComApartment apartment;
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  // No error box of the shell's own (a declined prompt shows nothing), the process handle to wait on,
  // and the start finished before this thread may end.
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  execute.hwnd = owner;
  execute.lpVerb = L"runas";
  execute.lpFile = program.c_str();
  execute.lpParameters = parameters.c_str();
  execute.nShow = SW_HIDE;
  if (!ShellExecuteExW(&execute)) {
    return GetLastError() == ERROR_CANCELLED ? TElevatedOutcome::Declined : TElevatedOutcome::Failed;
  }
  const TScopedKernelHandle process(execute.hProcess);
  if (process.Get() == nullptr) return TElevatedOutcome::Failed;
  switch (WaitForSingleObject(process.Get(), MillisecondsUntil(deadline))) {
    case WAIT_OBJECT_0: break;
    case WAIT_TIMEOUT: return TElevatedOutcome::TimedOut;
    default: return TElevatedOutcome::Failed;
  }
  DWORD exitCode = 1;
  if (!GetExitCodeProcess(process.Get(), &exitCode)) return TElevatedOutcome::Failed;
  return exitCode == 0 ? TElevatedOutcome::Done : TElevatedOutcome::Failed;
}

}  // namespace

TElevatedOutcome RunScElevated(const std::string& machine, TScAction action, const std::string& serviceName,
                               std::chrono::milliseconds wait) {
  if (HasEmbeddedNul(machine) || HasEmbeddedNul(serviceName)) return TElevatedOutcome::Failed;
  std::wstring program = ScProgramPath();
  if (program.empty()) return TElevatedOutcome::Failed;
  std::wstring parameters = WideFromUtf8(ScControlParameters(machine, action, serviceName));
  const Clock::time_point deadline = Clock::now() + wait;

  std::promise<TElevatedOutcome> outcome;
  std::future<TElevatedOutcome> answer = outcome.get_future();
  std::thread worker([outcome = std::move(outcome), program = std::move(program),
                      parameters = std::move(parameters), owner = PromptOwner(), deadline]() mutable {
    outcome.set_value(RunAndWait(program, parameters, owner, deadline));
  });
  if (answer.wait_until(deadline) != std::future_status::ready) {
    // A prompt still open: the thread ends by itself once it is answered (and sc.exe, if allowed, has
    // been waited for up to the same deadline); nobody waits for it any longer.
    worker.detach();
    return TElevatedOutcome::TimedOut;
  }
  worker.join();
  return answer.get();
}

}  // namespace zelkor::win32
