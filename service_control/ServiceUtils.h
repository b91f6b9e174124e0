// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service-control operations: the only code that talks to a service manager (through the
// boundary in platform/ServiceManager.h). Each call opens its own connection and closes it before it
// returns. No manager failure is ever raised: it becomes a false or an empty result.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ManagerTrouble.h"
#include "platform/ServiceManager.h"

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

// A start or stop the user asked for, as StartStoppedService and StopRunningService make it, with
// what the manager said of the request itself.
struct TRequestAnswer {
  bool Made = false;  // the service was in the state the request expects, and the request was sent
  // The manager turned the request down (the account may not, or the manager would not), with its
  // reason. A request that merely took long, or a machine that did not answer, is no refusal.
  std::optional<TManagerTrouble> Refusal;
};
TRequestAnswer RequestServiceStart(const std::string& machine, const std::string& serviceName);
TRequestAnswer RequestServiceStop(const std::string& machine, const std::string& serviceName);
// Appends one entry per service (text: display name, object: key name) and gives true when the
// machine's manager could be opened; false, with the list untouched, when it could not.
bool ListServices(const std::string& machine, std::uint32_t serviceType, std::uint32_t serviceState,
                  TEntryList& entries);
// The executable path exactly as the manager stores it; empty on every failure.
std::string QueryServiceExePath(const std::string& machine, const std::string& serviceName);

// What a refresh reads of one watched service.
struct TReadingQuestion {
  std::string Machine;
  std::string ServiceName;
  bool State = false;  // whether it runs, as IsServiceRunning answers
  bool Path = false;   // its executable path, as QueryServiceExePath answers
};

// The answers to one question; what was not asked, or could not be asked, stays empty.
struct TGatheredReading {
  std::optional<bool> Running;
  std::optional<std::string> ExePath;
  // The state was asked and could not be read: why, as far as the backend said (a machine that
  // gave no reason reads Unreached when it was not reached at all).
  std::optional<TManagerTrouble> Unread;
  // The state was asked of a machine the back-off holds back: nothing was tried, so what the last
  // attempt found still stands.
  bool Held = false;
};

// Answers the questions of a refresh, one per entry and in their order: each machine's questions in
// one batch, every batch on its way before any is waited on, so a refresh waits about as long as its
// slowest machine takes to answer once. Keeps to the machines' back-off exactly as the single
// readings do, with one attempt per machine. A machine whose batch raised a failure gives no answer:
// asked singly, its services then read what the single readings give.
std::vector<TGatheredReading> GatherReadings(const std::vector<TReadingQuestion>& questions);

// A change of a watched service that its manager told as it happened: an answer like a reading's,
// Running as IsServiceRunning would have answered.
struct TPushedChange {
  std::string Machine;
  std::string ServiceName;
  bool Running = false;

  friend bool operator==(const TPushedChange&, const TPushedChange&) = default;
};

// The services whose changes the managers tell as they happen, where they can (the whole set each
// time; see TServiceManager::WatchServices). Never connects and never waits.
void WatchServiceChanges(const std::vector<TWatchedService>& services);
// The descriptors the event loop watches for those changes (POSIX; none where nothing is pushed
// through a descriptor). They may change after any operation, this file's own included.
std::vector<TPushDescriptor> ServiceChangeDescriptors();
// The changes told since the last call, taken in without waiting.
std::vector<TPushedChange> TakeServiceChanges();

// Frees every attached object and leaves each entry without one; the entries themselves stay.
void ClearListObjects(TEntryList& entries);

}  // namespace zelkor
