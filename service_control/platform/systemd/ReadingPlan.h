// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which calls a refresh's batch makes of one machine, and how their answers read, whatever
// transport carries them: every state from one ListUnitsByNames, which gives each unit's load,
// active and sub state and its job as one consistent snapshot, and the paths from one Get of
// ExecStart per service, all sent before any answer is awaited. Whatever the batch cannot answer (a
// name the manager would not list, an error answer) is then read the way a single question reads it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/systemd/ReplyBounds.h"
#include "platform/systemd/UnitFacts.h"

namespace zelkor {

class TReadingPlan {
 public:
  explicit TReadingPlan(TReadingRequest request);

  const TReadingRequest& Request() const { return FRequest; }
  // The names to ask ListUnitsByNames about, each once; none: the listing is not asked at all.
  const std::vector<std::string>& ListedNames() const { return FListedNames; }
  // Whether the batch reads the ExecStart of the request's PathNames[pathIndex] (a path is read only
  // of a unit the listing asks about: its load state comes from the same listing).
  bool ReadsCommandOf(std::size_t pathIndex) const { return FPathEntries[pathIndex].has_value(); }

  // The batch's read of one path name's ExecStart (FirstCommandOf of its answer): Read with argv,
  // Malformed (an error answer too), or TooLong.
  using TCommandReader = std::function<TReplyText(std::size_t pathIndex, std::optional<std::vector<std::string>>& argv)>;
  // What the single questions read of one service on the same machine.
  struct TSingleReaders {
    std::function<std::optional<std::uint32_t>(const std::string& serviceName)> State;
    std::function<std::string(const std::string& serviceName)> Path;
  };

  // The answer of a batch whose calls were all answered. listing: the entries of the
  // ListUnitsByNames answer (none when it was not asked, refused or not a listing); command is asked
  // only of the path names whose unit the listing found. Nothing when a command went beyond its
  // bound: the caller drops the connection, and nothing is answered.
  std::optional<TReadingAnswer> Answer(const std::vector<TListedUnitEntry>& listing, const TCommandReader& command,
                                       const TSingleReaders& singles) const;

  // The answer of a batch whose connection failed or whose reply went beyond its bounds: the
  // machine was reached, and nothing could be read of it, as the single readings on it would.
  TReadingAnswer NothingRead() const;

 private:
  struct TListedUnit {
    std::string LoadState;
    std::uint32_t State = 0;
  };
  // The listing's units, by place in FListedNames.
  std::vector<std::optional<TListedUnit>> Match(const std::vector<TListedUnitEntry>& listing) const;

  TReadingRequest FRequest;
  // The names asked of ListUnitsByNames, and for each question its place among them.
  std::vector<std::string> FListedNames;
  std::vector<std::optional<std::size_t>> FStateEntries;
  std::vector<std::optional<std::size_t>> FPathEntries;
};

}  // namespace zelkor
