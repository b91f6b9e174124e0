// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SvcctlServiceManager.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "platform/EnumPaging.h"
#include "platform/MachineRoute.h"
#include "platform/WindowsLogon.h"
#include "platform/svcctl/SambaHeaders.h"
#include "platform/svcctl/SambaRuntime.h"
#include "platform/svcctl/SvcctlConnection.h"
#include "platform/svcctl/SvcctlHandleTable.h"
#include "platform/svcctl/SvcctlReadings.h"
#include "platform/svcctl/SvcctlReplies.h"
#include "platform/svcctl/SvcctlWire.h"

namespace zelkor {
namespace {

using svcctl::TConnectOutcome;
using svcctl::TSvcctlConnection;
using svcctl::TTallocOwner;

// A manager handle's entry: the server's handle for the manager, the connection it was opened on,
// and the listing that Enumerate cut its pages from.
struct TManagerEntry {
  // Shared with FConnections and with every service entry opened through this manager, so an entry
  // keeps its connection even after the map has dropped it.
  std::shared_ptr<TSvcctlConnection> Connection;
  policy_handle Handle{};
  // The listing the first enumeration read, which the calls with a resume position page through.
  std::optional<std::vector<TEnumEntry>> Listing;
  // The filter the cached Listing was read with; Enumerate reads the machine again when a call
  // asks with another type or state.
  std::uint32_t ListingType = 0;
  std::uint32_t ListingState = 0;
};

// A service handle's entry: the server's handle for the service and the manager's connection it
// was opened on.
struct TServiceEntry {
  std::shared_ptr<TSvcctlConnection> Connection;
  policy_handle Handle{};
};

using TEntry = std::variant<TManagerEntry, TServiceEntry>;

// Memory for one call's answer, freed when the call's work is done.
TTallocOwner CallMemory() {
  // The context is made inside the Samba scope; with no runtime the owner is empty, and every
  // caller then gives up before sending anything.
  const svcctl::TSambaScope scope;
  svcctl::TSambaRuntime* runtime = svcctl::SambaRuntime();
  return TTallocOwner(runtime == nullptr ? nullptr : talloc_named_const(runtime->Memory, 0, "zsm svcctl call"));
}

// What a server's answer to a call says of its failure, for the caller to take.
void NoteCallResult(WERROR result) {
  // Access denied is its own kind of trouble; every other answer except a request timeout is a
  // refusal named by Samba's text for the error, or an empty name when win_errstr gives none.
  if (W_ERROR_EQUAL(result, WERR_ACCESS_DENIED)) {
    NoteManagerTrouble(TTroubleKind::AccessDenied);
  } else if (!W_ERROR_EQUAL(result, WERR_SERVICE_REQUEST_TIMEOUT)) {
    // A service slow to answer its control is no refusal: the next reading shows what came of it.
    const char* name = win_errstr(result);
    NoteManagerTrouble(TTroubleKind::Refused, name == nullptr ? "" : name);
  }
}

// Used when a call got no answer at all, as against a server that answered with an error.
void NoteBrokenConnection() { NoteManagerTrouble(TTroubleKind::Unreached, "the connection broke"); }

class TSvcctlServiceManager final : public TServiceManager {
 public:
  // Clearing the table drops the entries' references to their connections, and the map then drops
  // its own, so every connection ends here without a close call for each handle.
  ~TSvcctlServiceManager() override {
    const svcctl::TSambaScope scope;
    // The server drops every handle of a connection that ends.
    FHandles = {};
    FConnections.clear();
  }

  // Only a route to a Windows machine is served; any other machine gets NoScHandle without a
  // connection.
  ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t access) override {
    const TMachineRoute route = RouteToMachine(machine.value_or(std::string()));
    if (route.Kind != TMachineRouteKind::WindowsMachine) return NoScHandle;
    const svcctl::TSambaScope scope;
    // A kept connection may have ended since its last use (the server restarted, the network
    // dropped): then one new connection is tried.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // On the second attempt the dead connection has been erased from FConnections, so
      // ConnectionTo opens a new one; if that call also gets no answer, the loop ends with
      // NoScHandle.
      std::shared_ptr<TSvcctlConnection> connection = ConnectionTo(route.Address);
      if (!connection) return NoScHandle;
      TTallocOwner memory = CallMemory();
      if (!memory) return NoScHandle;
      svcctl_OpenSCManagerW call{};
      call.in.MachineName = nullptr;
      call.in.DatabaseName = nullptr;  // the active database
      call.in.access_mask = access;
      if (!connection->Call(NDR_SVCCTL_OPENSCMANAGERW, &call, memory.get())) {
        FConnections.erase(route.Address);
        NoteBrokenConnection();
        continue;
      }
      // A server's refusal ends the attempt: the connection worked, so trying again would get the
      // same answer.
      if (!W_ERROR_IS_OK(call.out.result)) {
        NoteCallResult(call.out.result);
        return NoScHandle;
      }
      // The out handle lives in the call's memory, so it is copied out here, before the memory is
      // freed at the end of the scope.
      const std::optional<policy_handle> handle = svcctl::ReadOpenedHandle(call.out.result, call.out.handle);
      if (!handle) return NoScHandle;
      // A new manager has no cached listing yet, so its first Enumerate reads the machine.
      return FHandles.Add(TManagerEntry{std::move(connection), *handle, std::nullopt, 0, 0});
    }
    return NoScHandle;
  }

  // No retry here: a call with no answer is noted as a broken connection, and the manager handle's
  // connection is not replaced.
  ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName, std::uint32_t access) override {
    const svcctl::TSambaScope scope;
    TManagerEntry* entry = ManagerEntry(manager);
    if (entry == nullptr || serviceName.empty()) return NoScHandle;
    TTallocOwner memory = CallMemory();
    if (!memory) return NoScHandle;
    svcctl_OpenServiceW call{};
    call.in.scmanager_handle = &entry->Handle;
    call.in.ServiceName = serviceName.c_str();
    call.in.access_mask = access;
    if (!entry->Connection->Call(NDR_SVCCTL_OPENSERVICEW, &call, memory.get())) {
      NoteBrokenConnection();
      return NoScHandle;
    }
    if (!W_ERROR_IS_OK(call.out.result)) {
      NoteCallResult(call.out.result);
      return NoScHandle;
    }
    const std::optional<policy_handle> handle = svcctl::ReadOpenedHandle(call.out.result, call.out.handle);
    if (!handle) return NoScHandle;
    // The service entry shares the manager's connection, so the connection stays alive while
    // either handle is open.
    return FHandles.Add(TServiceEntry{entry->Connection, *handle});
  }

  // A call with no answer gives nothing and notes no trouble; ReadServiceState also gives nothing
  // for a call the server refused.
  std::optional<std::uint32_t> QueryCurrentState(ScHandle service) override {
    const svcctl::TSambaScope scope;
    TServiceEntry* entry = ServiceEntry(service);
    if (entry == nullptr) return std::nullopt;
    TTallocOwner memory = CallMemory();
    if (!memory) return std::nullopt;
    svcctl_QueryServiceStatus call{};
    call.in.handle = &entry->Handle;
    if (!entry->Connection->Call(NDR_SVCCTL_QUERYSERVICESTATUS, &call, memory.get())) return std::nullopt;
    return svcctl::ReadServiceState(call);
  }

  // The service is started with no arguments.
  bool RequestStart(ScHandle service) override {
    const svcctl::TSambaScope scope;
    TServiceEntry* entry = ServiceEntry(service);
    if (entry == nullptr) return false;
    TTallocOwner memory = CallMemory();
    if (!memory) return false;
    svcctl_StartServiceW call{};
    call.in.handle = &entry->Handle;
    call.in.NumArgs = 0;
    call.in.Arguments = nullptr;
    return Answered(*entry->Connection, NDR_SVCCTL_STARTSERVICEW, &call, call.out.result, memory.get());
  }

  bool RequestControl(ScHandle service, std::uint32_t control) override {
    const svcctl::TSambaScope scope;
    TServiceEntry* entry = ServiceEntry(service);
    // Only the controls the interface names can be sent (the protocol's enumeration holds no other).
    if (entry == nullptr || control < std::uint32_t{SVCCTL_CONTROL_STOP} ||
        control > std::uint32_t{SVCCTL_CONTROL_INTERROGATE}) return false;
    TTallocOwner memory = CallMemory();
    if (!memory) return false;
    svcctl_ControlService call{};
    call.in.handle = &entry->Handle;
    // The cast stays inside the SERVICE_CONTROL enumeration because of the range check above.
    call.in.control = static_cast<SERVICE_CONTROL>(control);
    return Answered(*entry->Connection, NDR_SVCCTL_CONTROLSERVICE, &call, call.out.result, memory.get());
  }

  std::optional<TEnumPage> Enumerate(ScHandle manager, std::uint32_t serviceType, std::uint32_t serviceState,
                                     std::uint32_t bufferSize, std::uint32_t resumeHandle) override {
    const svcctl::TSambaScope scope;
    TManagerEntry* entry = ManagerEntry(manager);
    // A state outside the protocol's range is refused before any listing is read.
    if (entry == nullptr || serviceState < std::uint32_t{SERVICE_STATE_ACTIVE} ||
        serviceState > std::uint32_t{SERVICE_STATE_ALL}) return std::nullopt;
    // The whole machine is read again on a first page (resume 0), after a failed read, or when the
    // filter changed. For example, the call with resume 0 reads every service, and later calls
    // with the resume a page gave reuse that cache. A failed read leaves Listing empty, so the
    // next call reads again.
    if (resumeHandle == 0 || !entry->Listing || entry->ListingType != serviceType ||
        entry->ListingState != serviceState) {
      entry->Listing = ReadListing(*entry, serviceType, serviceState);
      entry->ListingType = serviceType;
      entry->ListingState = serviceState;
    }
    if (!entry->Listing) return std::nullopt;
    // The caller's page is cut from the cached listing by CutEnumPage, at the caller's buffer size
    // and resume position.
    return CutEnumPage(*entry->Listing, bufferSize, resumeHandle);
  }

  bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                   std::string& binaryPathName) override {
    const svcctl::TSambaScope scope;
    TServiceEntry* entry = ServiceEntry(service);
    if (entry == nullptr) return false;
    TTallocOwner memory = CallMemory();
    if (!memory) return false;
    svcctl_QueryServiceConfigW call{};
    call.in.handle = &entry->Handle;
    // The server is never offered more than MaxConfigBuffer, whatever the caller's buffer.
    call.in.offered = std::min(bufferSize, svcctl::MaxConfigBuffer);
    if (!entry->Connection->Call(NDR_SVCCTL_QUERYSERVICECONFIGW, &call, memory.get())) return false;
    // With too small a room, bytesNeeded is set only when the server's count is above the caller's
    // size, and then from ConfigRoomNeeded's bounded value. For example, 100 offered and 600
    // needed gives 600. Either way the result is false.
    if (W_ERROR_EQUAL(call.out.result, WERR_INSUFFICIENT_BUFFER)) {
      // The server's count, bounded by the largest buffer the protocol carries.
      if (call.out.needed != nullptr && *call.out.needed > bufferSize) {
        bytesNeeded = *svcctl::ConfigRoomNeeded(call);
      }
      return false;
    }
    // Gives nothing when the call failed or the path is longer than MaxPathBytes; a server that
    // gives no path yields an empty text.
    std::optional<std::string> path = svcctl::ReadConfigPath(call);
    if (!path) return false;
    binaryPathName = std::move(*path);
    return true;
  }

  // The machine's calls go on its connection while the caller begins the other machines' batches
  // (see SvcctlReadings.h).
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override {
    const svcctl::TSambaScope scope;
    // Trouble left from earlier calls is dropped first, so the unreached readings carry only what
    // this open noted.
    TakeManagerTrouble();
    const ScHandle manager = OpenManager(machine, sc::ManagerConnect);
    // Taking the entry out of the table hands its connection and handle to the readings; Close and
    // the destructor never see them.
    auto opened = FHandles.Remove(manager);
    // The table gives an empty node when OpenManager returned NoScHandle.
    if (opened.empty()) return std::make_unique<TUnreachedReadings>(TakeManagerTrouble());
    TManagerEntry& entry = std::get<TManagerEntry>(opened.mapped());
    return svcctl::BeginConnectionReadings(std::move(entry.Connection), entry.Handle, std::move(request));
  }

  void Close(ScHandle handle) override {
    const svcctl::TSambaScope scope;
    // The entry leaves the table before the server is told, so the handle is gone locally even
    // when the close call gets no answer.
    auto removed = FHandles.Remove(handle);
    if (removed.empty()) return;
    // Manager and service entries are closed in the same way; the answer to the close is not
    // looked at.
    std::visit([](auto& closed) { CloseOnServer(*closed.Connection, closed.Handle); }, removed.mapped());
  }

 private:
  // Sends a request whose result the call's `result` field receives; true when the server did it,
  // else notes why not.
  static bool Answered(TSvcctlConnection& connection, std::uint32_t opnum, void* call, const WERROR& result,
                       void* memory) {
    // The call fills `result` through the call structure, which is why the caller passes
    // call.out.result by reference.
    if (!connection.Call(opnum, call, memory)) {
      NoteBrokenConnection();
      return false;
    }
    if (W_ERROR_IS_OK(result)) return true;
    NoteCallResult(result);
    return false;
  }

  static void CloseOnServer(TSvcctlConnection& connection, policy_handle& handle) {
    // A dead connection took its handles with it on the server's side.
    if (!connection.Alive()) return;
    TTallocOwner memory = CallMemory();
    if (!memory) return;
    svcctl_CloseServiceHandle call{};
    call.in.handle = &handle;
    connection.Call(NDR_SVCCTL_CLOSESERVICEHANDLE, &call, memory.get());
  }

  // Null when the handle is unknown, names a service, or its connection is no longer alive, so no
  // call on a dead connection is ever sent.
  TManagerEntry* ManagerEntry(ScHandle handle) {
    TEntry* entry = FHandles.Find(handle);
    TManagerEntry* manager = entry == nullptr ? nullptr : std::get_if<TManagerEntry>(entry);
    return manager != nullptr && manager->Connection->Alive() ? manager : nullptr;
  }

  // Null in the same cases as ManagerEntry, for service handles.
  TServiceEntry* ServiceEntry(ScHandle handle) {
    TEntry* entry = FHandles.Find(handle);
    TServiceEntry* service = entry == nullptr ? nullptr : std::get_if<TServiceEntry>(entry);
    return service != nullptr && service->Connection->Alive() ? service : nullptr;
  }

  // The server's live connection, or a new one. Only a new one asks the keeper for a logon and tells
  // it how the server answered.
  std::shared_ptr<TSvcctlConnection> ConnectionTo(const std::string& server) {
    const auto kept = FConnections.find(server);
    if (kept != FConnections.end()) {
      if (kept->second->Alive()) return kept->second;
      // A dead kept connection is forgotten before a new one is opened for the same server.
      FConnections.erase(kept);
    }
    TWindowsLogonKeeper* keeper = CurrentWindowsLogonKeeper();
    // Without a keeper the connection is opened with no logon.
    const std::optional<TWindowsLogon> logon = keeper == nullptr ? std::nullopt : keeper->LogonFor(server);
    TSvcctlConnection::TOpened opened = TSvcctlConnection::Open(server, logon);
    // An unreached server is noted and the keeper is not told, since nothing answered.
    if (opened.Outcome == TConnectOutcome::Unreached) {
      NoteManagerTrouble(TTroubleKind::Unreached, opened.Words, opened.Status);
      return nullptr;
    }
    // A refusal with nothing offered tells nothing of a sign-in; one of a logon or a ticket has the
    // server's reason.
    const TLogonRefusal refusal{opened.Status, opened.Words};
    if (opened.Outcome == TConnectOutcome::Refused) {
      // A refusal with status 0 or with no logon offered counts as not signed in; otherwise it is
      // the server's refusal of the sign-in.
      NoteManagerTrouble(opened.Status == 0 || !logon ? TTroubleKind::NotSignedIn : TTroubleKind::SignInRefused,
                         opened.Words, opened.Status);
    }
    // The keeper may put another keeper in place, or none, while it is told.
    keeper = CurrentWindowsLogonKeeper();
    // The keeper hears of every answered attempt: Accepted for a connection, Refused otherwise.
    if (keeper != nullptr) {
      keeper->LogonAnswered(server,
                            opened.Outcome == TConnectOutcome::Connected ? TLogonOutcome::Accepted
                                                                         : TLogonOutcome::Refused,
                            refusal);
    }
    // A refused attempt yields no connection, so nothing is kept and the next open asks the keeper
    // again.
    if (!opened.Connection) return nullptr;
    FConnections[server] = opened.Connection;
    return opened.Connection;
  }

  // svcctl::ReadListing follows the server's pages; each page is sent on this entry's connection,
  // with the memory ReadListing gives for its answer.
  static std::optional<std::vector<TEnumEntry>> ReadListing(TManagerEntry& entry, std::uint32_t serviceType,
                                                            std::uint32_t serviceState) {
    return svcctl::ReadListing(entry.Handle, serviceType, serviceState,
                               [&entry](svcctl_EnumServicesStatusW& call, void* memory) {
                                 return entry.Connection->Call(NDR_SVCCTL_ENUMSERVICESSTATUSW, &call, memory);
                               });
  }

  // The entries, manager or service, that the caller's ScHandles name.
  svcctl::THandleTable<TEntry> FHandles;
  // The kept connections, keyed by server address, reused by each OpenManager to the same server.
  std::map<std::string, std::shared_ptr<TSvcctlConnection>> FConnections;
};

}  // namespace

// Each manager made here starts with no connections and no handles.
std::unique_ptr<TServiceManager> CreateSvcctlServiceManager() { return std::make_unique<TSvcctlServiceManager>(); }

}  // namespace zelkor
