// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ExecPath.h"

#include "platform/systemd/ReplyBounds.h"

namespace zelkor {

namespace {

// An empty argument is quoted so that it still shows, as "".
bool Quoted(const std::string& argument) {
  return argument.empty() || argument.find_first_of(" \t") != std::string::npos;
}

}  // namespace

std::size_t FormattedArgumentBytes(const std::string& argument) {
  // "a b" takes 3 + 2 = 5 bytes, and "ab" takes 2.
  return argument.size() + (Quoted(argument) ? 2 : 0);
}

std::string FormatExecPath(const std::vector<std::string>& argv) {
  std::string path;
  for (const std::string& argument : argv) {
    if (!path.empty()) path += ' ';
    const bool quoted = Quoted(argument);
    if (quoted) path += '"';
    path += argument;
    if (quoted) path += '"';
  }
  return path;
}

std::size_t TCommandLineBound::Left() const {
  // With a bound of 100 and 95 bytes used, 5 bytes are left. From 100 used on, nothing is left.
  return FUsed >= MaximumCommandLineBytes ? 0 : MaximumCommandLineBytes - FUsed;
}

bool TCommandLineBound::Add(const std::string& argument) {
  if (FUsed > MaximumCommandLineBytes) return false;  // not even the blank fits
  // The + 1 counts the blank after every argument, the last one included. Fits allows one byte
  // over the bound for that reason.
  FUsed += FormattedArgumentBytes(argument) + 1;
  return true;
}

bool TCommandLineBound::Fits() const { return FUsed <= MaximumCommandLineBytes + 1; }

}  // namespace zelkor
