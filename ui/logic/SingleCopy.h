// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running copy per list. Every copy rewrites the whole services file from its own table, so two
// copies started in one directory would silently undo each other's changes; a later copy therefore
// hands over to the first one (which brings its main window forward) and ends without touching the
// file. The copies agree on a key derived from the directory's full path; each toolkit claims a name
// made from it (a named mutex on Windows, a session-bus name on Linux).

#include <string>
#include <string_view>

namespace zelkor {

// Windows compares paths without regard to case (and takes either slash); Linux compares them byte for
// byte, so there "/srv/List" and "/srv/list" are two lists.
enum class TPathCase { Sensitive, Insensitive };

// Sixteen lower-case hexadecimal digits that every copy started in the same directory agrees on. The
// directory is its full path in UTF-8; on Windows the caller has already folded letters beyond ASCII.
std::string ListKey(std::string_view fullDirectory, TPathCase pathCase);

// The names claimed for a key: a mutex in the session's own namespace, a session-bus name, and the
// window property by which a later copy finds the first copy's main window.
std::string LocalMutexName(const std::string& key);
std::string SessionBusName(const std::string& key);
std::string MainWindowPropertyName(const std::string& key);

// What the attempt to claim the key's name found.
enum class TCopyClaim {
  Claimed,        // this is the first copy of this list
  HeldByAnother,  // a copy of this list runs already (or is starting)
  Unavailable     // the name could not be asked about at all (no session bus, for instance)
};

enum class TStartRoute {
  RunAndAnswerLaterCopies,  // run, and bring the main window forward when a later copy asks
  RunUnguarded,             // run as before: nothing can tell copies apart, and refusing to run helps nobody
  HandOverAndEnd            // ask the first copy to show its window, then end touching nothing
};

// A later copy ends even when the first one cannot be told (still starting, or hung): two copies of
// one list lose changes, one copy that is slow to show itself loses nothing. It says so then, rather
// than ending without a word (FirstCopyDoesNotAnswerText).
TStartRoute ChooseStartRoute(TCopyClaim claim);

// How long a later copy looks for the first copy's window (which may still be coming up) and how often.
inline constexpr int FirstCopyLookupMilliseconds = 5000;
inline constexpr int FirstCopyLookupStepMilliseconds = 100;
// How long a later copy waits for the first copy to answer its request: a copy that is hung, stopped or
// busy for longer, or a name held by a program that is no copy at all, is reported instead.
inline constexpr int FirstCopyAnswerMilliseconds = 5000;

// What a later copy tells the user when the list is held but nothing answers for it.
inline constexpr const char* FirstCopyDoesNotAnswerText =
    "Zelkor Service Monitor already runs for this folder but does not answer: it may be busy or stopped. This "
    "copy ends without opening the list; wait for the running copy, or end it, and start the program again.";

}  // namespace zelkor
