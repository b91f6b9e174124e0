// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Linux machine's systemd-stdio-bridge reached through Windows' own ssh client: ssh.exe of the
// system's OpenSSH Client feature, started on three pipes of its own, in a job object that ends it
// with the stream. Reads and writes keep their deadlines (the pipes are overlapped on this side);
// what ssh writes on its standard error is drained all along, and its last lines are the trouble
// told for the machine.

#include <memory>
#include <optional>
#include <string>

#include "platform/bridge/BridgedSystemd.h"

namespace zelkor::win32 {

// The path of %SystemRoot%\System32\OpenSSH\ssh.exe, from the system's own directory (never from
// PATH, where anyone's ssh.exe could come first), or nothing, whyNot then naming the optional feature
// that brings it.
std::optional<std::wstring> FindSystemSsh(std::string& whyNot);

// Starts ssh to the destination (TMachineRoute::Address of an SshHost) running systemd-stdio-bridge;
// a TBridgeOpener. Nothing when ssh cannot be started, whyNot then saying why.
std::unique_ptr<TBridgeStream> OpenSshBridge(const std::string& sshDestination, TDeadline deadline,
                                             std::string& whyNot);

}  // namespace zelkor::win32
