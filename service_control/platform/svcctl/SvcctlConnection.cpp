// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SvcctlConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/svcctl/SambaCredentials.h"
#include "platform/svcctl/SambaHeaders.h"
#include "platform/svcctl/SambaRuntime.h"

namespace zelkor::svcctl {
namespace {

// A Windows machine's manager listens on the SMB port only; the program has no port setting.
constexpr const char* SmbPort = "445";

class TSocket {
 public:
  explicit TSocket(int descriptor) : FDescriptor(descriptor) {}
  ~TSocket() {
    if (FDescriptor >= 0) ::close(FDescriptor);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Get() const { return FDescriptor; }

 private:
  int FDescriptor;
};

bool AcceptsWithin(const addrinfo& address, std::chrono::steady_clock::time_point deadline) {
  const TSocket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address.ai_protocol));
  if (socket.Get() < 0) return false;
  if (::connect(socket.Get(), address.ai_addr, address.ai_addrlen) == 0) return true;
  if (errno != EINPROGRESS) return false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd watched{socket.Get(), POLLOUT, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
}

// Whether the server's SMB port accepts a connection within ProbeSeconds. Samba's own connect waits
// a minute for a server that does not answer; this tells an unreachable one (no such name, nothing
// listening, nothing answering) in a few seconds, before any logon is offered.
bool PortAccepts(const std::string& server) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(server.c_str(), SmbPort, &hints, &found) != 0) return false;
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ProbeSeconds);
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    if (AcceptsWithin(*address, deadline)) return true;
  }
  return false;
}

}  // namespace

TConnectOutcome ClassifyConnectFailure(std::uint32_t ntStatus) {
  const NTSTATUS status = NT_STATUS(ntStatus);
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
  const std::lock_guard lock(SambaLock());
  TSambaRuntime* runtime = SambaRuntime();
  if (runtime == nullptr) return {};
  TTallocOwner memory(talloc_named_const(runtime->Memory, 0, "zsm svcctl connection"));
  if (!memory) return {};
  cli_credentials* credentials =
      logon ? zsm_logon_credentials(memory.get(), runtime->Config, logon->Domain.c_str(), logon->User.c_str(),
                                    logon->Password.c_str())
            : zsm_ticket_credentials(memory.get(), runtime->Config);
  // Without a logon and without a ticket there is nothing to offer: refused without asking the server.
  if (credentials == nullptr) return {logon ? TConnectOutcome::Unreached : TConnectOutcome::Refused, nullptr};
  if (!PortAccepts(server)) return {};

  // SMB2 or later, as Windows has served alone since SMB1 was switched off by default.
  dcerpc_binding* binding = nullptr;
  const std::string text = "ncacn_np:" + server + "[smb2]";
  if (!NT_STATUS_IS_OK(dcerpc_parse_binding(memory.get(), text.c_str(), &binding))) return {};
  dcerpc_pipe* pipe = nullptr;
  const NTSTATUS status = dcerpc_pipe_connect_b(memory.get(), &pipe, binding, &ndr_table_svcctl, credentials,
                                                runtime->Events, runtime->Config);
  if (!NT_STATUS_IS_OK(status) || pipe == nullptr) return {ClassifyConnectFailure(NT_STATUS_V(status)), nullptr};
  dcerpc_binding_handle_set_timeout(pipe->binding_handle, CallSeconds);
  return {TConnectOutcome::Connected,
          std::make_shared<TSvcctlConnection>(TKey{}, memory.release(), pipe->binding_handle)};
}

TSvcctlConnection::TSvcctlConnection(TKey, void* memory, dcerpc_binding_handle* binding)
    : FMemory(memory), FBinding(binding) {}

TSvcctlConnection::~TSvcctlConnection() {
  const std::lock_guard lock(SambaLock());
  talloc_free(FMemory);
}

bool TSvcctlConnection::Call(std::uint32_t opnum, void* request, void* memory) {
  if (!FAlive) return false;
  const std::lock_guard lock(SambaLock());
  const NTSTATUS status = dcerpc_binding_handle_call(FBinding, nullptr, &ndr_table_svcctl, opnum, memory, request);
  if (!NT_STATUS_IS_OK(status) || !dcerpc_binding_handle_is_connected(FBinding)) FAlive = false;
  return FAlive;
}

}  // namespace zelkor::svcctl
