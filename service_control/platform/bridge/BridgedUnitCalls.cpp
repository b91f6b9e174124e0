// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bridge/BridgedUnitCalls.h"

#include <chrono>
#include <optional>
#include <utility>

#include "platform/ManagerTrouble.h"
#include "platform/bridge/SystemdReplies.h"
#include "platform/systemd/BoundaryAnswers.h"
#include "platform/systemd/CallLimits.h"
#include "platform/systemd/SystemdCalls.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitNames.h"

namespace zelkor {
namespace {

// Each batch takes BusCallTimeout from its start, and that one deadline covers its sends and its
// awaits.
TDeadline CallDeadline() { return std::chrono::steady_clock::now() + BusCallTimeout; }

// After Drop the connection's IsUsable turns false, so its caller gets ConnectionLost and the
// connection is not used again.
TDBusOutcome Dropped(TBridgedConnection& connection) {
  connection.Drop();
  return TDBusOutcome::ConnectionLost;
}

}  // namespace

TDBusOutcome ReadBridgedUnit(TBridgedConnection& connection, const std::string& unitName, const std::string& unitPath,
                             unsigned facts, TUnitReading& reading) {
  // Cleared first so that no fact from an earlier reading survives a failure.
  reading = {};
  const TDeadline deadline = CallDeadline();
  TBridgedBatch batch(connection);
  std::optional<std::size_t> listCall;
  std::optional<std::size_t> execCall;
  // Both states come from the same ListUnitsByNames call, so they are read from one snapshot.
  if ((facts & (UnitLoadState | UnitActiveState)) != 0) {
    listCall = batch.Add(systemd::ListUnitsByNamesCall({unitName}), systemd::UnitListSignature, deadline);
  }
  if ((facts & UnitExecStart) != 0) {
    execCall = batch.Add(systemd::GetPropertyCall(unitPath, systemd::ServiceInterface, "ExecStart"),
                         systemd::PropertySignature, deadline);
  }
  // A lost connection gives no partial reading: reading is still empty here.
  if (!batch.Wait(deadline)) return TDBusOutcome::ConnectionLost;

  bool complete = true;
  if (listCall) {
    std::vector<TListedUnitEntry> entries;
    const TDBusReply& reply = batch.Reply(*listCall);
    const TReplyText listed =
        reply.Outcome == TDBusOutcome::Ok ? ReadListedUnits(reply.Values, entries) : TReplyText::Malformed;
    // An overlong list drops the connection before anything is stored in reading.
    if (listed == TReplyText::TooLong) return Dropped(connection);
    // One name should give exactly one entry. No entry, several entries, a malformed body or a
    // refused call leave the states empty and mark the reading incomplete.
    if (listed == TReplyText::Read && entries.size() == 1) {
      const TListedUnitEntry& unit = entries.front();
      reading.LoadState = unit.LoadState;
      // LoadState is kept whenever the list was asked for; the active state, sub state and job
      // type are kept only when UnitActiveState was asked for.
      if (facts & UnitActiveState) {
        reading.ActiveState = unit.ActiveState;
        reading.SubState = unit.SubState;
        reading.JobType = unit.JobType;
      }
    } else {
      complete = false;
    }
  }
  if (execCall) {
    const TDBusReply& reply = batch.Reply(*execCall);
    const TReplyText command =
        reply.Outcome == TDBusOutcome::Ok ? ReadFirstCommand(reply.Values, reading.ExecStart) : TReplyText::Malformed;
    // reading may already hold the states, so it is cleared to keep a dropped connection from
    // leaving partial facts.
    if (command == TReplyText::TooLong) {
      reading = {};
      return Dropped(connection);
    }
    complete &= command == TReplyText::Read;
  }
  // Refused means some fact asked for is missing. For example, the states were read but the
  // ExecStart reply was malformed.
  return complete ? TDBusOutcome::Ok : TDBusOutcome::Refused;
}

TDBusOutcome FetchBridgedServiceUnits(TBridgedConnection& connection, std::vector<TServiceUnit>& units) {
  units.clear();
  std::vector<TLoadedUnit> loaded;
  std::vector<TUnitFile> files;
  {
    const TDeadline deadline = CallDeadline();
    // Both lists go out before either is awaited. The block ends this batch before the description
    // batch is built.
    TBridgedBatch lists(connection);
    const std::size_t unitsCall =
        lists.Add(systemd::ServiceListCall("ListUnitsByPatterns"), systemd::UnitListSignature, deadline);
    const std::size_t filesCall =
        lists.Add(systemd::ServiceListCall("ListUnitFilesByPatterns"), systemd::UnitFileListSignature, deadline);
    if (!lists.Wait(deadline)) return TDBusOutcome::ConnectionLost;
    // The loaded units are required: a refused call or a malformed list gives Refused, with units
    // left empty.
    if (lists.Reply(unitsCall).Outcome != TDBusOutcome::Ok) return TDBusOutcome::Refused;
    const TReplyText loadedRead = ReadLoadedUnits(lists.Reply(unitsCall).Values, loaded);
    if (loadedRead == TReplyText::TooLong) return Dropped(connection);
    if (loadedRead != TReplyText::Read) return TDBusOutcome::Refused;
    // A manager that will not list its unit files still lists what it has loaded.
    if (lists.Reply(filesCall).Outcome == TDBusOutcome::Ok) {
      const TReplyText filesRead = ReadUnitFiles(lists.Reply(filesCall).Values, files);
      if (filesRead == TReplyText::TooLong) return Dropped(connection);
      // A malformed unit file list is discarded, so the result falls back to the loaded units
      // alone.
      if (filesRead != TReplyText::Read) files.clear();
    }
  }
  units = MergeServiceUnits(loaded, files);
  // The bound is checked again on the merged list, as well as on each list on its own.
  if (units.size() > MaximumListedUnits) {
    units.clear();
    return Dropped(connection);
  }

  const std::vector<std::size_t> described = UnitsToDescribe(units);
  if (described.empty()) return TDBusOutcome::Ok;
  const TDeadline deadline = CallDeadline();
  TBridgedBatch descriptions(connection);
  // Each pair records which unit a description call belongs to, so that answers go back to the
  // right entry.
  std::vector<std::pair<std::size_t, std::size_t>> asked;  // unit index, call index
  for (const std::size_t index : described) {
    asked.emplace_back(index, descriptions.Add(systemd::GetPropertyCall(UnitObjectPath(units[index].Name),
                                                                        systemd::UnitInterface, "Description"),
                                               systemd::PropertySignature, deadline));
  }
  // On a lost connection, units still holds the merged list, without the descriptions asked for
  // here.
  if (!descriptions.Wait(deadline)) return TDBusOutcome::ConnectionLost;
  for (const auto& [unitIndex, callIndex] : asked) {
    const TDBusReply& reply = descriptions.Reply(callIndex);
    // A refused or malformed description leaves that unit's Description as the merge set it.
    if (reply.Outcome != TDBusOutcome::Ok) continue;
    std::string description;
    const TReplyText read = ReadTextProperty(reply.Values, description);
    // One overlong description drops the connection and empties the whole list.
    if (read == TReplyText::TooLong) {
      units.clear();
      return Dropped(connection);
    }
    if (read == TReplyText::Read) units[unitIndex].Description = std::move(description);
  }
  return TDBusOutcome::Ok;
}

TDBusOutcome RequestBridgedUnitJob(TBridgedConnection& connection, const char* method, const std::string& unitName) {
  // A dropped or lost connection is checked before sending, and it notes the same trouble as a
  // call that got no answer.
  if (!connection.IsUsable()) {
    NoteManagerTrouble(TTroubleKind::Unreached, "no answer to the request");
    return TDBusOutcome::ConnectionLost;
  }
  const TDeadline deadline = std::chrono::steady_clock::now() + JobRequestTimeout;
  const TDBusReply reply = connection.Client().Call(systemd::UnitJobCall(method, unitName), systemd::JobSignature, deadline);
  // Ok and Refused return at once. ConnectionLost, and any other outcome, falls through to note
  // Unreached.
  switch (reply.Outcome) {
    case TDBusOutcome::Ok:
      return reply.Outcome;
    case TDBusOutcome::Refused: {
      // The refusal's error name and message are turned into a trouble kind and detail by
      // JobRefusalTrouble.
      const TManagerTrouble trouble = JobRefusalTrouble(reply.ErrorName, reply.ErrorMessage);
      NoteManagerTrouble(trouble.Kind, trouble.Detail);
      return reply.Outcome;
    }
    case TDBusOutcome::ConnectionLost:
      break;
  }
  NoteManagerTrouble(TTroubleKind::Unreached, "no answer to the request");
  return TDBusOutcome::ConnectionLost;
}

}  // namespace zelkor
