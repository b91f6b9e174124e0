// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A kernel handle closed when its owner goes: pipes, events, processes, threads, jobs.

#include <windows.h>

#include <utility>

namespace zelkor::win32 {

class TOwnedHandle {
 public:
  TOwnedHandle() = default;
  // Both "no handle" values of the system's calls (NULL and INVALID_HANDLE_VALUE) read as none.
  explicit TOwnedHandle(HANDLE handle) : FHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  TOwnedHandle(TOwnedHandle&& other) noexcept : FHandle(std::exchange(other.FHandle, nullptr)) {}
  TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.FHandle, nullptr));
    return *this;
  }
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;
  ~TOwnedHandle() { Reset(); }

  HANDLE Get() const { return FHandle; }
  explicit operator bool() const { return FHandle != nullptr; }
  void Reset(HANDLE handle = nullptr) {
    if (FHandle != nullptr) CloseHandle(FHandle);
    FHandle = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE FHandle = nullptr;
};

}  // namespace zelkor::win32
