// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How Windows' own ssh client is started to reach a Linux machine's systemd, and what is kept of what
// it says on its standard error. Plain text work, so it is built and tested on every platform, not
// only where it is used.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::win32 {

// The arguments after the program's name, for a destination as MachineRoute gives it: the options
// of the Linux program (no agent or X11 forwarding, no tty, no forwardings or local command, never a
// question, 5 seconds to connect), no shared connection of a ssh_config (Windows' ssh has no working
// control sockets), and systemd-stdio-bridge as the remote command.
std::vector<std::string> SshBridgeArguments(std::string_view destination);

// One argument as CreateProcessW's command line carries it: as it stands when no blank or quote
// asks for quoting, otherwise quoted (QuotedCommandLineArgument).
std::string CommandLineArgument(std::string_view argument);

// The whole command line: the program in quotes (a path holds no quote), then the arguments.
std::string SshBridgeCommandLine(std::string_view sshPath, std::string_view destination);

// The end of a program's output, bounded however much it writes; its last lines are the reason told
// for a machine that cannot be reached.
class TOutputTail {
 public:
  explicit TOutputTail(std::size_t maxBytes = 2048) : FMaxBytes(maxBytes) {}
  void Append(std::string_view bytes);
  // The last `lines` lines, as ManagerTrouble's LastWords gives them.
  std::string LastWords(int lines) const;
  const std::string& Text() const { return FText; }

 private:
  std::size_t FMaxBytes;
  std::string FText;
};

}  // namespace zelkor::win32
