// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/SshCommandLine.h"

#include "platform/ManagerTrouble.h"
#include "platform/win32/ScCommandLine.h"

namespace zelkor::win32 {

// "--" ends ssh's options, so a destination that begins with '-' is still read as the host and not
// as an option.
std::vector<std::string> SshBridgeArguments(std::string_view destination) {
  return {"-a", "-xT", "-o", "ClearAllForwardings=yes", "-o", "PermitLocalCommand=no", "-o", "BatchMode=yes", "-o",
          "ConnectTimeout=5", "-o", "ControlMaster=no", "-o", "ControlPath=none", "--", std::string(destination),
          "systemd-stdio-bridge"};
}

std::string CommandLineArgument(std::string_view argument) {
  // An empty argument must be quoted, or it would vanish from the command line; any other argument
  // without a blank, tab, newline, vertical tab or quote passes unchanged.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  return QuotedCommandLineArgument(argument);
}

std::string SshBridgeCommandLine(std::string_view sshPath, std::string_view destination) {
  // The quotes keep a path with blanks in it as one word.
  std::string line = "\"" + std::string(sshPath) + "\"";
  for (const std::string& argument : SshBridgeArguments(destination)) {
    line += ' ';
    line += CommandLineArgument(argument);
  }
  return line;
}

void TOutputTail::Append(std::string_view bytes) {
  // Keeps only the last FMaxBytes bytes: with 2048 allowed, 2000 held and 100 appended, the first
  // 52 go.
  const bool cut = FText.size() + bytes.size() > FMaxBytes;
  // A single chunk larger than the bound is trimmed first, so the text briefly held never exceeds
  // twice FMaxBytes.
  if (bytes.size() > FMaxBytes) bytes.remove_prefix(bytes.size() - FMaxBytes);
  FText.append(bytes);
  if (!cut) return;
  if (FText.size() > FMaxBytes) FText.erase(0, FText.size() - FMaxBytes);
  // A cut may have halved a character: its remaining continuation bytes go too.
  std::size_t start = 0;
  while (start < FText.size() && (static_cast<unsigned char>(FText[start]) & 0xC0) == 0x80) ++start;
  FText.erase(0, start);
}

std::string TOutputTail::LastWords(int lines) const { return zelkor::LastWords(FText, lines); }

}  // namespace zelkor::win32
