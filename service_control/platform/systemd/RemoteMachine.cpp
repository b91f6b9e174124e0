// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/RemoteMachine.h"

namespace zelkor {

std::vector<std::string> RemoteBridgeCommand(const std::string& sshDestination) {
  return {"ssh",
          "-a",
          "-xT",
          "-o",
          "ClearAllForwardings=yes",
          "-o",
          "PermitLocalCommand=no",
          "-o",
          "BatchMode=yes",
          "-o",
          "ConnectTimeout=" + std::to_string(RemoteConnectTimeoutSeconds),
          "--",
          sshDestination,
          "systemd-stdio-bridge"};
}

}  // namespace zelkor
