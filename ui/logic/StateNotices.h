// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the desktop notification tells after a refresh: which watched services stopped or came back
// since the refresh before, and which machines went out of reach, refused the sign-in or refused
// access. A state that could not be read, or is unknown, tells nothing of its service: it is no stop,
// and the service is compared again once it is read. The toolkit only shows the text.
//
// A service is known by its machine and key name, not by its record: a show reads the file into a
// new collection, and what the last one read stays the baseline.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Clock.h"
#include "Service.h"
#include "platform/ManagerTrouble.h"

namespace zelkor {

struct TNoticeReading {
  std::string Machine;  // "" is the local machine
  std::string ServiceName;
  std::string Display;  // the text the service is shown under
  TServiceStatus Status;
  // Why the state could not be read (it then says nothing of the service), as the row tells it.
  std::optional<TManagerTrouble> Unread;
};

class TStateNotices {
 public:
  // The most names one notification lists; the rest are counted.
  static constexpr std::size_t MaxNames = 5;
  // How long a start or stop the user asked from the tray menu may take to show before a change of
  // that service is reported again.
  static constexpr double AskedLifetimeSeconds = 120;

  // One refresh's readings, in the list's order, and the machines whose pause began in it. Gives
  // the notification's body, or nothing when there is nothing to tell. The first refresh only
  // records what it read.
  std::optional<std::string> Refresh(const std::vector<TNoticeReading>& readings,
                                     const std::vector<std::string>& pausedMachines, TDateTime now);

  // The user asked from the tray menu that the service start (running) or stop: the change it brings,
  // now or at a later refresh, is the user's own and is not reported.
  void UserAsked(const std::string& machine, const std::string& serviceName, bool running, TDateTime now);

  // The next refresh only records again, as the first did: what a sign-in made readable during the
  // first show is where the baseline starts, not a change.
  void RetakeBaseline() { FBaselineTaken = false; }

 private:
  using TKey = std::pair<std::string, std::string>;
  struct TAsked {
    bool Running;
    TDateTime At;
  };

  // Whether the reading is the change the user asked for; forgets the request once it has shown or
  // grown too old.
  bool IsAskedChange(const TKey& key, bool running, TDateTime now);

  bool FBaselineTaken = false;
  std::map<TKey, TServiceStatus> FLast;
  std::map<TKey, TAsked> FAsked;
};

// The body of one notification: the stops (and machines out of reach) on one line, the returns on the
// next, each line's entries joined by ", ". Of all the entries at most MaxNames are named, stops first;
// a line whose entries are not all named ends in " and N more", and a line of which none is named is
// "N more stopped" or "N more are running again".
std::string NoticeBody(const std::vector<std::string>& stops, const std::vector<std::string>& returns);

// The entries themselves.
std::string StoppedText(const std::string& display, const std::string& machine);
std::string RunningAgainText(const std::string& display, const std::string& machine);
std::string UnreachableText(const std::string& machine);

}  // namespace zelkor
