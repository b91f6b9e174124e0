// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/RemoteMachine.h"

namespace zelkor {

// With no log file the "-E" pair is left out, so ssh writes its messages to the program's error
// output; options always end before "--", so a destination starting with "-" still cannot be read
// as an option.
std::vector<std::string> RemoteBridgeCommand(const std::string& sshDestination, const std::string& logFile) {
  std::vector<std::string> command{"ssh",
          "-a",
          "-xT",
          "-o",
          "ClearAllForwardings=yes",
          "-o",
          "PermitLocalCommand=no",
          "-o",
          "BatchMode=yes",
          "-o",
          "ConnectTimeout=" + std::to_string(RemoteConnectTimeoutSeconds)};
  if (!logFile.empty()) command.insert(command.end(), {"-E", logFile});
  command.insert(command.end(), {"--", sshDestination, "systemd-stdio-bridge"});
  return command;
}

}  // namespace zelkor
