// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SvcctlConnection.h"

#include <chrono>
#include <string>

#include "platform/svcctl/SambaCredentials.h"
#include "platform/svcctl/SambaHeaders.h"
#include "platform/svcctl/SambaRuntime.h"
#include "platform/svcctl/SvcctlReplies.h"
#include "platform/svcctl/SmbProbe.h"

namespace zelkor::svcctl {

// Only the listed statuses count as Unreached. Anything else becomes Refused, for example
// NT_STATUS_ACCESS_DENIED or NT_STATUS_LOGON_FAILURE, while NT_STATUS_IO_TIMEOUT gives Unreached.
TConnectOutcome ClassifyConnectFailure(std::uint32_t ntStatus) {
  const NTSTATUS status = NT_STATUS(ntStatus);
  // Local or generic failures such as NO_MEMORY and UNSUCCESSFUL say nothing about the logon, so
  // they are not taken as a refusal.
  const NTSTATUS unreached[] = {
      NT_STATUS_IO_TIMEOUT,           NT_STATUS_CONNECTION_REFUSED,    NT_STATUS_CONNECTION_RESET,
      NT_STATUS_CONNECTION_DISCONNECTED, NT_STATUS_CONNECTION_ABORTED, NT_STATUS_HOST_UNREACHABLE,
      NT_STATUS_NETWORK_UNREACHABLE,  NT_STATUS_PORT_UNREACHABLE,      NT_STATUS_END_OF_FILE,
      NT_STATUS_PIPE_BROKEN,          NT_STATUS_PIPE_DISCONNECTED,     NT_STATUS_BAD_NETWORK_NAME,
      NT_STATUS_OBJECT_NAME_NOT_FOUND, NT_STATUS_INVALID_NETWORK_RESPONSE, NT_STATUS_NO_LOGON_SERVERS,
      NT_STATUS_NOT_SUPPORTED,        NT_STATUS_INVALID_ADDRESS,       NT_STATUS_NO_MEMORY,
      NT_STATUS_UNSUCCESSFUL,
  };
  for (const NTSTATUS candidate : unreached) {
    if (NT_STATUS_EQUAL(status, candidate)) return TConnectOutcome::Unreached;
  }
  return TConnectOutcome::Refused;
}

TSvcctlConnection::TOpened TSvcctlConnection::Open(const std::string& server,
                                                  const std::optional<TWindowsLogon>& logon) {
  // The lock is held for the whole open, the probe included, so other Samba users wait through it
  // too.
  const TSambaScope scope;
  TSambaRuntime* runtime = SambaRuntime();
  // An empty TOpened means Unreached, with no connection and status 0.
  if (runtime == nullptr) return {};
  // The per-connection context is a child of the runtime's memory. Any early return frees it,
  // along with the credentials, binding and pipe made under it.
  TTallocOwner memory(talloc_named_const(runtime->Memory, 0, "zsm svcctl connection"));
  if (!memory) return {};
  // With a logon, NULL can only mean an allocation failure, hence Unreached below.
  cli_credentials* credentials =
      logon ? zsm_logon_credentials(memory.get(), runtime->Config, logon->Domain.c_str(), logon->User.c_str(),
                                    logon->Password.c_str())
            : zsm_ticket_credentials(memory.get(), runtime->Config);
  // Without a logon and without a ticket there is nothing to offer: refused without asking the server.
  if (credentials == nullptr) return {logon ? TConnectOutcome::Unreached : TConnectOutcome::Refused, nullptr, 0, {}};
  // The probe runs after the credentials, so the no-ticket case never touches the network.
  if (!SmbServerAnswers(server, std::chrono::seconds(ProbeSeconds)))
    return {TConnectOutcome::Unreached, nullptr, 0, "no answer on the SMB port within " + std::to_string(ProbeSeconds) + " seconds"};

  // SMB2 or later, as Windows has served alone since SMB1 was switched off by default.
  dcerpc_binding* binding = nullptr;
  // For example, server "fs01" gives "ncacn_np:fs01[smb2]".
  const std::string text = "ncacn_np:" + server + "[smb2]";
  if (!NT_STATUS_IS_OK(dcerpc_parse_binding(memory.get(), text.c_str(), &binding))) return {};
  dcerpc_pipe* pipe = nullptr;
  const NTSTATUS status = dcerpc_pipe_connect_b(memory.get(), &pipe, binding, &ndr_table_svcctl, credentials,
                                                runtime->Events, runtime->Config);
  // An OK status with no pipe still fails; its status is then 0 and classified as Refused.
  if (!NT_STATUS_IS_OK(status) || pipe == nullptr) {
    const char* name = nt_errstr(status);
    return {ClassifyConnectFailure(NT_STATUS_V(status)), nullptr, NT_STATUS_V(status), name == nullptr ? "" : name};
  }
  // The limit applies to every call on this handle, through both Call and Send.
  dcerpc_binding_handle_set_timeout(pipe->binding_handle, CallSeconds);
  // Replies are decoded into Samba's own allocations (see SvcctlReplies.h).
  pipe->conn->flags |= ReplyConnectionFlags;
  // Releasing hands the context to the connection, whose destructor frees it. TKey keeps
  // construction to this class.
  return {TConnectOutcome::Connected,
          std::make_shared<TSvcctlConnection>(TKey{}, memory.release(), pipe->binding_handle), 0, {}};
}

TSvcctlConnection::TSvcctlConnection(TKey, void* memory, dcerpc_binding_handle* binding)
    : FMemory(memory), FBinding(binding) {}

TSvcctlConnection::~TSvcctlConnection() {
  // Freeing runs Samba's teardown of the pipe, so it needs the scope as well.
  const TSambaScope scope;
  talloc_free(FMemory);
}

// A dead connection returns false before taking the lock. A failed status or a lost transport
// marks it dead for good.
bool TSvcctlConnection::Call(std::uint32_t opnum, void* request, void* memory) {
  if (!FAlive) return false;
  const TSambaScope scope;
  const NTSTATUS status = dcerpc_binding_handle_call(FBinding, nullptr, &ndr_table_svcctl, opnum, memory, request);
  if (!NT_STATUS_IS_OK(status) || !dcerpc_binding_handle_is_connected(FBinding)) FAlive = false;
  return FAlive;
}

// The request lives under memory, so freeing memory also frees the call under way.
tevent_req* TSvcctlConnection::Send(std::uint32_t opnum, void* request, void* memory) {
  if (!FAlive) return nullptr;
  const TSambaScope scope;
  tevent_req* call = dcerpc_binding_handle_call_send(memory, Events(), FBinding, nullptr, &ndr_table_svcctl, opnum,
                                                    memory, request);
  if (call == nullptr) FAlive = false;
  return call;
}

// There is no FAlive check here: this completes a call already sent, and a failure still marks the
// connection dead.
bool TSvcctlConnection::Receive(tevent_req* call) {
  const TSambaScope scope;
  const NTSTATUS status = dcerpc_binding_handle_call_recv(call);
  if (!NT_STATUS_IS_OK(status) || !dcerpc_binding_handle_is_connected(FBinding)) FAlive = false;
  return FAlive;
}

// This returns nullptr only if the runtime could not be initialised.
tevent_context* TSvcctlConnection::Events() const {
  TSambaRuntime* runtime = SambaRuntime();
  return runtime == nullptr ? nullptr : runtime->Events;
}

}  // namespace zelkor::svcctl
