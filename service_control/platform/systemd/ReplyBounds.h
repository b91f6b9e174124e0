// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Bounds of this program's own on what a manager's replies may hold. A remote manager is another
// machine's (and whoever controls it): a listing of a million units or a command line of many
// megabytes must neither take the program's memory nor hold it for long. A reply beyond a bound is
// no answer at all: the connection is dropped and the call reads as failed. Every place that reads
// a reply takes its bounds from here, through sd-bus (ReplyLimits.h) or through the program's own
// D-Bus client (service_control/dbus), which is why this header needs nothing but the standard library.

#include <cstddef>

namespace zelkor {

// Entries of one list reply (loaded units, unit files), and units of one merged listing: a large
// server has a few hundred services.
inline constexpr std::size_t MaximumListedUnits = 16384;

// Bytes of one text of a reply: a unit name (systemd allows 255), a state, a description, a path.
inline constexpr std::size_t MaximumReplyTextBytes = 4096;

// Bytes of a command line, arguments and the blanks between them counted: a Windows command line's
// bound, which the binary path stands for.
inline constexpr std::size_t MaximumCommandLineBytes = 32767;

// Per-unit calls one listing may make (the description of each installed unit that is not loaded);
// units beyond it are listed under their names alone.
inline constexpr std::size_t MaximumListingUnitCalls = 1024;

// Bytes of one whole message, header and body, where the program reads D-Bus itself (sd-bus keeps
// its own): a listing of MaximumListedUnits units at 1 KiB each, far above what a real one takes.
inline constexpr std::size_t MaximumReplyMessageBytes = MaximumListedUnits * 1024;

// How reading one text of a reply (or one entry, or one whole reply) went, whatever read it.
enum class TReplyText {
  Read,       // the text is in the output
  End,        // the container has no more entries
  Malformed,  // not of the type asked for
  TooLong,    // beyond its bound: the reply is refused
};

}  // namespace zelkor
