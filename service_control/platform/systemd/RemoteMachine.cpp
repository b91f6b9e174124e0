// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/RemoteMachine.h"

namespace zelkor {

bool IsUsableRemoteMachineName(const std::string& machine) {
  if (machine.empty() || machine.front() == '-') return false;
  for (const unsigned char byte : machine) {
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::vector<std::string> RemoteBridgeCommand(const std::string& machine) {
  return {"ssh",
          "-xT",
          "-o",
          "BatchMode=yes",
          "-o",
          "ConnectTimeout=" + std::to_string(RemoteConnectTimeoutSeconds),
          "--",
          machine,
          "systemd-stdio-bridge"};
}

}  // namespace zelkor
