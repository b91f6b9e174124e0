// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One signed-in connection to a Windows machine's Service Control Manager: the svcctl interface
// bound on the SMB named pipe \pipe\svcctl of port 445. Every call on it is bounded in time; a call
// that fails in transport (the server went away, a call timed out) leaves the connection dead, and
// a dead connection is never used again.
//
// Samba's libraries are not thread-safe: every connection and call of this backend runs in a
// TSambaScope (see SambaRuntime.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/WindowsLogon.h"

struct dcerpc_binding_handle;
struct tevent_context;
struct tevent_req;

namespace zelkor::svcctl {

// How long the program waits: for the server to answer SMB at all (SmbProbe.h), and for any one
// call's answer.
inline constexpr int ProbeSeconds = 5;
inline constexpr unsigned CallSeconds = 10;

enum class TConnectOutcome {
  Connected,
  Refused,    // the server refused the logon or the ticket, or there was none to offer
  Unreached,  // the server could not be reached: no logon was tried, or the failure says nothing of it
};

// What a failed connection's NTSTATUS says: Unreached for a failure of the network or the server's
// transport, Refused for everything else (the server answered, and did not take the logon).
TConnectOutcome ClassifyConnectFailure(std::uint32_t ntStatus);

class TSvcctlConnection {
 public:
  struct TOpened {
    TConnectOutcome Outcome = TConnectOutcome::Unreached;
    std::shared_ptr<TSvcctlConnection> Connection;  // only when Connected
    // Why it failed: the NTSTATUS (0 when none was had) and the connection's last words.
    std::uint32_t Status = 0;
    std::string Words;
  };

  // Connects to server (a name or address, as after "\\") with the logon, or without one with the
  // user's Kerberos ticket. Bounded: the server must answer SMB within ProbeSeconds, and Samba's
  // own connect, which then follows, gives up after its 60-second limit.
  static TOpened Open(const std::string& server, const std::optional<TWindowsLogon>& logon);

  struct TKey {
   private:
    TKey() = default;
    friend class TSvcctlConnection;
  };
  TSvcctlConnection(TKey, void* memory, dcerpc_binding_handle* binding);
  ~TSvcctlConnection();
  TSvcctlConnection(const TSvcctlConnection&) = delete;
  TSvcctlConnection& operator=(const TSvcctlConnection&) = delete;

  bool Alive() const { return FAlive; }

  // Sends one call of the svcctl table (request: its NDR structure, out parts allocated under
  // memory). True when the answer came back; false, and the connection dead, when it did not.
  bool Call(std::uint32_t opnum, void* request, void* memory);

  // The same without waiting: the call's request, whose callback (set by the caller) fires from the
  // event loop of Events(); its answer is taken with Receive. Nothing when the connection is dead.
  tevent_req* Send(std::uint32_t opnum, void* request, void* memory);
  bool Receive(tevent_req* call);
  tevent_context* Events() const;
  // For a caller that gave up a call under way: the server may still answer it, so the connection
  // is not used again.
  void Abandon() { FAlive = false; }

 private:
  void* FMemory;  // the talloc context of the pipe, freed with the connection
  dcerpc_binding_handle* FBinding;
  bool FAlive = true;
};

}  // namespace zelkor::svcctl
