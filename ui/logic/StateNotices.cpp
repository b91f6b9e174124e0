// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateNotices.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "TroubleTexts.h"

namespace zelkor {
namespace {

std::string JoinedLine(const std::vector<std::string>& entries, std::size_t named, const char* noneNamedTail) {
  std::string line;
  for (std::size_t index = 0; index < named; ++index) {
    if (index > 0) line += ", ";
    line += entries[index];
  }
  const std::size_t rest = entries.size() - named;
  if (rest == 0) return line;
  if (named == 0) return std::to_string(rest) + noneNamedTail;
  return line + " and " + std::to_string(rest) + " more";
}

}  // namespace

std::string StoppedText(const std::string& display, const std::string& machine) {
  return machine.empty() ? display + " stopped" : display + " on " + machine + " stopped";
}

std::string RunningAgainText(const std::string& display, const std::string& machine) {
  return machine.empty() ? display + " is running again" : display + " on " + machine + " is running again";
}

std::string UnreachableText(const std::string& machine) { return machine + " cannot be reached"; }

std::string NoticeBody(const std::vector<std::string>& stops, const std::vector<std::string>& returns) {
  const std::size_t namedStops = std::min(stops.size(), TStateNotices::MaxNames);
  const std::size_t namedReturns = std::min(returns.size(), TStateNotices::MaxNames - namedStops);
  std::string body;
  if (!stops.empty()) body = JoinedLine(stops, namedStops, " more stopped");
  if (!returns.empty()) {
    if (!body.empty()) body += '\n';
    body += JoinedLine(returns, namedReturns, " more are running again");
  }
  return body;
}

void TStateNotices::UserAsked(const std::string& machine, const std::string& serviceName, bool running,
                              TDateTime now) {
  FAsked[{machine, serviceName}] = {running, now};
}

bool TStateNotices::IsAskedChange(const TKey& key, bool running, TDateTime now) {
  const auto asked = FAsked.find(key);
  if (asked == FAsked.end()) return false;
  // Either direction of a clock change counts, as it does for the state cache.
  if (std::abs(now - asked->second.At) * 86400.0 > AskedLifetimeSeconds) {
    FAsked.erase(asked);
    return false;
  }
  if (asked->second.Running != running) return false;
  FAsked.erase(asked);
  return true;
}

std::optional<std::string> TStateNotices::Refresh(const std::vector<TNoticeReading>& readings,
                                                  const std::vector<std::string>& pausedMachines, TDateTime now) {
  std::map<TKey, TServiceStatus> current;
  std::vector<std::string> stops;
  std::vector<std::string> returns;
  // A machine out of reach is one entry, in the place of its services' stops; only machines the
  // list watches are told (a listing in the add-services dialog may have tried another).
  std::set<std::string> paused;
  for (const TNoticeReading& reading : readings) {
    if (reading.Machine.empty() || paused.count(reading.Machine) > 0) continue;
    if (std::find(pausedMachines.begin(), pausedMachines.end(), reading.Machine) == pausedMachines.end()) continue;
    paused.insert(reading.Machine);
    // Why its services cannot be read tells whether it did not answer or refused.
    std::optional<TManagerTrouble> trouble;
    for (const TNoticeReading& other : readings)
      if (other.Machine == reading.Machine && other.Unread) {
        trouble = other.Unread;
        break;
      }
    stops.push_back(MachineTroubleText(reading.Machine, trouble));
  }
  for (const TNoticeReading& reading : readings) {
    const TKey key{reading.Machine, reading.ServiceName};
    const auto last = FLast.find(key);
    // What could not be read keeps what was last read, for the next reading that succeeds; an
    // unknown state with nothing before it is where the service starts.
    if (last != FLast.end() && (reading.Unread || reading.Status == ssUnknown)) {
      current.emplace(key, last->second);
      continue;
    }
    if (reading.Unread) continue;
    // The same service listed twice is told once.
    if (!current.emplace(key, reading.Status).second) continue;
    const bool running = reading.Status == ssActive;
    const bool asked = IsAskedChange(key, running, now);
    // A service new to the list has nothing to compare with.
    if (!FBaselineTaken || asked || last == FLast.end()) continue;
    const bool wasRunning = last->second == ssActive;
    if (wasRunning && !running && paused.count(reading.Machine) == 0)
      stops.push_back(StoppedText(reading.Display, reading.Machine));
    else if (!wasRunning && running)
      returns.push_back(RunningAgainText(reading.Display, reading.Machine));
  }
  FLast = std::move(current);
  if (!std::exchange(FBaselineTaken, true) || (stops.empty() && returns.empty())) return std::nullopt;
  return NoticeBody(stops, returns);
}

}  // namespace zelkor
