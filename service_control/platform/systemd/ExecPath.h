// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A service's command line as one text, the way a Windows service's binary path reads.

#include <cstddef>
#include <string>
#include <vector>

namespace zelkor {

// The arguments joined by single spaces; an argument that holds a space or a tab (or is empty, so that it
// still shows) is put in double quotes. No arguments give the empty text.
std::string FormatExecPath(const std::vector<std::string>& argv);
// The bytes one argument takes in that text, its quotes counted (the blank between two not).
std::size_t FormattedArgumentBytes(const std::string& argument);

// Counts, argument by argument as a reply gives them, the bytes a command line takes in that text,
// within MaximumCommandLineBytes (ReplyBounds.h), so that a reader refuses a line beyond it before
// it holds the whole line.
class TCommandLineBound {
 public:
  // The most bytes the next argument may hold; a longer one puts the line beyond its bound.
  std::size_t Left() const;
  // Counts an argument of at most Left() bytes; false when the line is beyond its bound already.
  bool Add(const std::string& argument);
  // Whether the whole line fits (the last argument's quotes may have passed the bound).
  bool Fits() const;

 private:
  std::size_t FUsed = 0;  // the arguments so far, each with the blank that follows it
};

}  // namespace zelkor
