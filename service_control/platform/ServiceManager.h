// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one seam between this program and an operating system's service manager.
//
// It offers exactly the manager operations the service-control functions need, with the meaning of
// the Windows Service Control Manager calls they stand for: opaque handles that must be closed,
// access masks, a null versus an empty machine name, a service's current state, a paged enumeration
// and a service's binary path. ServiceUtils is written once over it; each backend translates.
//
// The names avoid those of <windows.h> (OpenService, StartService … are macros there).

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ManagerTrouble.h"

namespace zelkor {

// A handle to an open manager or service. Zero is "no handle", as on Windows.
using ScHandle = std::uintptr_t;
inline constexpr ScHandle NoScHandle = 0;

// Values of the Windows Service Control Manager, under names that do not collide with its macros.
namespace sc {
// Manager access rights.
inline constexpr std::uint32_t ManagerConnect = 0x0001;
inline constexpr std::uint32_t ManagerEnumerateService = 0x0004;
inline constexpr std::uint32_t ManagerAllAccess = 0xF003F;
// Service access rights.
inline constexpr std::uint32_t ServiceQueryConfig = 0x0001;
inline constexpr std::uint32_t ServiceQueryStatus = 0x0004;
inline constexpr std::uint32_t ServiceStart = 0x0010;
inline constexpr std::uint32_t ServiceStop = 0x0020;
inline constexpr std::uint32_t ServiceAllAccess = 0xF01FF;
// Current states (dwCurrentState).
inline constexpr std::uint32_t StateStopped = 1;
inline constexpr std::uint32_t StateStartPending = 2;
inline constexpr std::uint32_t StateStopPending = 3;
inline constexpr std::uint32_t StateRunning = 4;
inline constexpr std::uint32_t StateContinuePending = 5;
inline constexpr std::uint32_t StatePausePending = 6;
inline constexpr std::uint32_t StatePaused = 7;
// Controls.
inline constexpr std::uint32_t ControlStop = 1;
// Enumeration masks.
inline constexpr std::uint32_t TypeWin32OwnProcess = 0x10;
inline constexpr std::uint32_t TypeWin32ShareProcess = 0x20;
inline constexpr std::uint32_t TypeWin32 = 0x30;
inline constexpr std::uint32_t StateActive = 1;
inline constexpr std::uint32_t StateInactive = 2;
inline constexpr std::uint32_t StateAll = 3;
// One enumeration buffer: room for 4097 fixed 36-byte entries.
inline constexpr std::uint32_t EnumBufferSize = 147492;
}  // namespace sc

// One service as an enumeration reports it: key name and display name, UTF-8.
struct TEnumEntry {
  std::string ServiceName;
  std::string DisplayName;

  friend bool operator==(const TEnumEntry&, const TEnumEntry&) = default;
};

// The answer of one enumeration call.
struct TEnumPage {
  // The entries that fit the caller's buffer, in the manager's order.
  std::vector<TEnumEntry> Entries;
  // True when the manager has more entries than fit (ERROR_MORE_DATA).
  bool MoreData = false;
  // Where the next call resumes; meaningful only together with MoreData.
  std::uint32_t ResumeHandle = 0;
};

// What one refresh reads of one machine: the current state of some services, the binary path of
// some (a service may be in both lists, or in one).
struct TReadingRequest {
  std::vector<std::string> StateNames;
  std::vector<std::string> PathNames;
};

// The answers, in the order of the request's lists.
struct TReadingAnswer {
  // The machine's manager could be opened; when not, no list below holds anything.
  bool Reached = false;
  // dwCurrentState, or nothing when the service could not be opened or its state not be read.
  std::vector<std::optional<std::uint32_t>> States;
  // lpBinaryPathName as stored, empty on every failure.
  std::vector<std::string> Paths;
  // Why the manager could not be opened, when the backend said (only when not Reached).
  std::optional<TManagerTrouble> Trouble;
  // Why a state could not be read, when the backend said; in the order of States, and may be shorter.
  std::vector<std::optional<TManagerTrouble>> StateTroubles;
};

// A service whose changes its manager is asked to tell as they happen.
struct TWatchedService {
  std::string Machine;  // "" is the local machine, as the service-control operations name it
  std::string ServiceName;

  friend auto operator<=>(const TWatchedService&, const TWatchedService&) = default;
};

// A change a manager told of its own accord: the watched service's dwCurrentState now, by the rule
// a state reading follows.
struct TPushedState {
  std::string Machine;
  std::string ServiceName;
  std::uint32_t State = 0;

  friend bool operator==(const TPushedState&, const TPushedState&) = default;
};

// A descriptor the caller's event loop watches for a backend's pushed changes: when it can be read
// (or, with Write, written), the caller takes them (TakePushedStates).
struct TPushDescriptor {
  int Descriptor = -1;
  bool Write = false;

  friend bool operator==(const TPushDescriptor&, const TPushDescriptor&) = default;
};

// A batch of readings under way. Finish waits for its answers; a batch dropped unfinished leaves
// nothing behind that a later batch could mistake for its own.
class TPendingReadings {
 public:
  virtual ~TPendingReadings() = default;
  virtual TReadingAnswer Finish() = 0;
};

// The batch of a machine whose manager could not be opened: it answers only why, when finished
// like any other.
class TUnreachedReadings final : public TPendingReadings {
 public:
  explicit TUnreachedReadings(std::optional<TManagerTrouble> trouble) : FTrouble(std::move(trouble)) {}
  TReadingAnswer Finish() override {
    TReadingAnswer answer;
    answer.Trouble = FTrouble;
    return answer;
  }

 private:
  std::optional<TManagerTrouble> FTrouble;
};

// Every operation that fails may note why (NoteManagerTrouble, ManagerTrouble.h) on the calling
// thread; a backend that does not leaves its failures without a reason.
class TServiceManager {
 public:
  virtual ~TServiceManager() = default;

  // OpenSCManagerW on the active database. A null machine and an empty one both mean the local
  // machine. Gives NoScHandle when the machine cannot be reached, its name does not resolve or the
  // access is refused.
  virtual ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t access) = 0;

  // OpenServiceW by key name. NoScHandle when there is no such service or access is refused.
  virtual ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName,
                                     std::uint32_t access) = 0;

  // QueryServiceStatus: the service's dwCurrentState, or nothing when the query fails.
  virtual std::optional<std::uint32_t> QueryCurrentState(ScHandle service) = 0;

  // StartServiceW with no arguments: true when the manager accepted the request.
  virtual bool RequestStart(ScHandle service) = 0;

  // ControlService with a control code (sc::ControlStop): true when the manager accepted it.
  virtual bool RequestControl(ScHandle service, std::uint32_t control) = 0;

  // EnumServicesStatusW with one buffer of bufferSize bytes, starting at resumeHandle (0 = first).
  // Gives the entries that fit; nothing when the call fails outright.
  virtual std::optional<TEnumPage> Enumerate(ScHandle manager, std::uint32_t serviceType,
                                             std::uint32_t serviceState, std::uint32_t bufferSize,
                                             std::uint32_t resumeHandle) = 0;

  // QueryServiceConfigW with a buffer of bufferSize bytes. On success fills binaryPathName
  // (lpBinaryPathName as stored, UTF-8) and gives true; on failure gives false and, when the buffer
  // was too small, sets bytesNeeded.
  virtual bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                           std::string& binaryPathName) = 0;

  // CloseServiceHandle for a manager or a service handle.
  virtual void Close(ScHandle handle) = 0;

  // Puts every question of one machine's refresh on its way, so that the batches of several machines
  // can be in flight at once: a caller begins them all before it finishes any. The machine is named
  // as OpenManager takes it. By default nothing is sent before Finish, which reads the services one
  // after the other through the operations above (ReadOneByOne), exactly as single questions do.
  virtual std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                          TReadingRequest request);

  // Changes a manager tells as they happen, where it can. WatchServices names every service to be
  // told of, the whole set each time: the backend keeps its subscriptions in step with it (what is
  // new, what went, a connection made since the last call). It never connects for it: a machine
  // is watched once one of the other operations has a live connection to it. By default nothing is
  // pushed, and the caller's periodic readings see every change.
  virtual void WatchServices(const std::vector<TWatchedService>& services);
  // What the caller's event loop watches (see TPushDescriptor); it may change after any operation.
  virtual std::vector<TPushDescriptor> PushDescriptors();
  // Takes in, without waiting, what the watched connections brought, and gives the changes of
  // watched services since the last call (at most the latest of each service). A connection found
  // broken here is no longer watched.
  virtual std::vector<TPushedState> TakePushedStates();
};

// The readings of a request through the single operations, one after the other, on this thread.
TReadingAnswer ReadOneByOne(TServiceManager& manager, const std::optional<std::string>& machine,
                            const TReadingRequest& request);

// The same, on a worker thread of its own that starts at once; Finish joins it. Only for a backend
// whose operations may be called from several threads at the same time.
std::unique_ptr<TPendingReadings> BeginReadingsOnWorker(TServiceManager& manager,
                                                        const std::optional<std::string>& machine,
                                                        TReadingRequest request);

// The backend this build talks to. Chosen once, in the build (see platform/CMakeLists.txt).
std::unique_ptr<TServiceManager> CreatePlatformServiceManager();

// The manager every service-control operation uses: the platform's, unless a test put its own in
// place with TScopedServiceManager.
TServiceManager& CurrentServiceManager();

// Changes whenever TScopedServiceManager puts a manager in place or takes it away, so that what is
// kept about the machines one manager reached starts afresh with another.
std::uint64_t ServiceManagerGeneration();

// Puts a manager in place for the lifetime of this object, then restores the previous one.
class TScopedServiceManager {
 public:
  explicit TScopedServiceManager(TServiceManager& manager);
  ~TScopedServiceManager();
  TScopedServiceManager(const TScopedServiceManager&) = delete;
  TScopedServiceManager& operator=(const TScopedServiceManager&) = delete;

 private:
  TServiceManager* FPrevious;
};

}  // namespace zelkor
