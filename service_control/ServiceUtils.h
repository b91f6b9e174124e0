// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service-control operations: the only code that talks to a service manager (through the
// boundary in platform/ServiceManager.h). Each call opens its own connection and closes it before it
// returns. No manager failure is ever raised: it becomes a false or an empty result.

#include <cstdint>
#include <memory>
#include <string>

namespace zelkor {

// The key name of a service, attached to a list entry whose text is the display name.
class TString {
 public:
  explicit TString(std::string pValue) : Value(std::move(pValue)) {}
  std::string Value;
};

// An ordered list of entries, each a text with an optional attached TString. The list never owns an
// attached object on its own account: whoever owns the list hands objects in and takes them back out
// (ReplaceObject gives back the object it displaced), and frees them with ClearListObjects.
class TEntryList {
 public:
  virtual ~TEntryList() = default;
  virtual int Count() const = 0;
  virtual TString* Object(int index) const = 0;
  // Puts pObject on entry index and gives back the object that was there (or nothing).
  virtual std::unique_ptr<TString> ReplaceObject(int index, std::unique_ptr<TString> pObject) = 0;
  virtual void Append(const std::string& text, std::unique_ptr<TString> pObject) = 0;
};

// Machine names: empty means the local machine; any other name goes to the manager unchanged.
//
// A remote machine that could not be reached is not asked again by IsServiceRunning and
// QueryServiceExePath, the readings of every refresh, until a growing pause has passed (see
// MachineBackoff.h); meanwhile they give at once what an unreachable machine gives. What only the
// user asks for (ListServices, StartStoppedService, StopRunningService) always tries.
bool IsServiceRunning(const std::string& machine, const std::string& serviceName);
bool StartStoppedService(const std::string& machine, const std::string& serviceName);
bool StopRunningService(const std::string& machine, const std::string& serviceName);
// Appends one entry per service (text: display name, object: key name) and gives true when the
// machine's manager could be opened; false, with the list untouched, when it could not.
bool ListServices(const std::string& machine, std::uint32_t serviceType, std::uint32_t serviceState,
                  TEntryList& entries);
// The executable path exactly as the manager stores it; empty on every failure.
std::string QueryServiceExePath(const std::string& machine, const std::string& serviceName);

// Frees every attached object and leaves each entry without one; the entries themselves stay.
void ClearListObjects(TEntryList& entries);

}  // namespace zelkor
