// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitCalls.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/ManagerTrouble.h"
#include "platform/systemd/BoundaryAnswers.h"
#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ReplyLimits.h"
#include "platform/systemd/SdBusCalls.h"
#include "platform/systemd/SystemdCalls.h"
#include "platform/systemd/SystemdNames.h"

namespace zelkor {
namespace {

// A property answer of one text: Read, Malformed (no answer, another type) or TooLong.
TReplyText TextOf(sd_bus_message* reply, std::optional<std::string>& text) {
  // Reset first, so text stays empty on every path but Read.
  text.reset();
  if (reply == nullptr || sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "s") <= 0) {
    return TReplyText::Malformed;
  }
  std::string value;
  const TReplyText read = ReadBoundedText(reply, 's', MaximumReplyTextBytes, value);
  if (read == TReplyText::Read) text = std::move(value);
  // End means the variant held no string at all, which a property answer must have, so it counts
  // as Malformed.
  return read == TReplyText::End ? TReplyText::Malformed : read;
}

}  // namespace

TReplyText FirstCommandOf(sd_bus_message* reply, std::optional<std::vector<std::string>>& argv) {
  argv.reset();
  if (reply == nullptr) return TReplyText::Malformed;
  // Only the first entry of the ExecStart array is read; any later commands are not read.
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "a(sasbttttuii)") <= 0) return TReplyText::Malformed;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(sasbttttuii)") <= 0) return TReplyText::Malformed;
  const int entered = sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "sasbttttuii");
  // A result of 0 means the array is empty, and argv becomes an empty vector with Read.
  if (entered < 0) return TReplyText::Malformed;
  std::vector<std::string> arguments;
  if (entered > 0) {
    std::string program;
    // The program path is read to move past it and to bound it. argv comes from the argument array
    // alone.
    const TReplyText path = ReadBoundedText(reply, 's', MaximumReplyTextBytes, program);
    if (path != TReplyText::Read) return path == TReplyText::TooLong ? path : TReplyText::Malformed;
    if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "s") <= 0) return TReplyText::Malformed;
    TCommandLineBound bound;
    for (;;) {
      std::string argument;
      // Each argument may take at most what the bound has left. Once the bound is exhausted, the
      // read returns before the argument is added.
      const TReplyText read = ReadBoundedText(reply, 's', bound.Left(), argument);
      if (read == TReplyText::End) break;
      if (read != TReplyText::Read) return read;
      if (!bound.Add(argument)) return TReplyText::TooLong;
      arguments.push_back(std::move(argument));
    }
    // The whole command line is checked against the bound again once every argument is in.
    if (!bound.Fits()) return TReplyText::TooLong;
  }
  argv = std::move(arguments);  // empty: the unit has no ExecStart at all
  return TReplyText::Read;
}

TSdBusMessagePtr NewListUnitsByNamesCall(TBusConnection& connection, const std::vector<std::string>& names) {
  return NewSdBusCall(connection.Bus(), systemd::ListUnitsByNamesCall(names));
}

namespace {

// One entry of a ListUnitsByNames answer, "(ssssssouso)", its texts bounded like every reply's.
TReplyText ReadListedUnit(sd_bus_message* reply, TListedUnitEntry& entry) {
  // A result of 0 means the array has no more entries. texts lines up with types position by
  // position: the 'u' slot has no text and is read as a number and dropped. The slots for the
  // name, load, active and sub states, and the job type at index 8, are kept.
  const int entered = sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "ssssssouso");
  if (entered == 0) return TReplyText::End;
  if (entered < 0) return TReplyText::Malformed;
  std::string ignored;
  std::string* const texts[] = {&entry.Name,  &ignored, &entry.LoadState, &entry.ActiveState, &entry.SubState,
                                &ignored,     &ignored, nullptr,          &entry.JobType,     &ignored};
  const char types[] = "ssssssouso";
  // sizeof types - 1 leaves out the terminating zero, so 10 fields are read.
  for (std::size_t index = 0; index < sizeof types - 1; ++index) {
    if (types[index] == 'u') {
      std::uint32_t number = 0;
      if (sd_bus_message_read_basic(reply, 'u', &number) <= 0) return TReplyText::Malformed;
      continue;
    }
    const TReplyText read = ReadBoundedText(reply, types[index], MaximumReplyTextBytes, *texts[index]);
    if (read != TReplyText::Read) return read == TReplyText::End ? TReplyText::Malformed : read;
  }
  if (sd_bus_message_exit_container(reply) < 0) return TReplyText::Malformed;
  return TReplyText::Read;
}

}  // namespace

TReplyText ParseListedUnits(sd_bus_message* reply, std::vector<TListedUnitEntry>& entries) {
  entries.clear();
  if (reply == nullptr || sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssssssouso)") <= 0) {
    return TReplyText::Malformed;
  }
  for (;;) {
    TListedUnitEntry entry;
    const TReplyText read = ReadListedUnit(reply, entry);
    if (read == TReplyText::End) return TReplyText::Read;
    // The limit is checked when an entry is read while entries already holds MaximumListedUnits.
    // Exactly that many entries pass; one more gives TooLong. On any failure entries is cleared,
    // so it is empty unless Read.
    if (read != TReplyText::Read || entries.size() == MaximumListedUnits) {
      entries.clear();
      return read == TReplyText::Read ? TReplyText::TooLong : read;
    }
    entries.push_back(std::move(entry));
  }
}

namespace {

// The facts read property by property: a manager without ListUnitsByNames (systemd before 227).
TBusOutcome ReadUnitProperties(TBusConnection& connection, const std::string& unitPath, unsigned facts,
                               TUnitReading& reading) {
  // NotAsked marks a call that was never sent, so its reply is never read.
  reading = {};
  constexpr std::size_t NotAsked = static_cast<std::size_t>(-1);
  std::size_t loadCall = NotAsked, activeCall = NotAsked, subCall = NotAsked, jobCall = NotAsked, execCall = NotAsked;
  const char* path = unitPath.c_str();

  // Every Get is sent before Wait, so all facts cost one round trip.
  TBusCallBatch batch(connection);
  if (facts & UnitLoadState) loadCall = batch.SendGetProperty(path, systemd::UnitInterface, "LoadState");
  if (facts & UnitActiveState) {
    activeCall = batch.SendGetProperty(path, systemd::UnitInterface, "ActiveState");
    subCall = batch.SendGetProperty(path, systemd::UnitInterface, "SubState");
    jobCall = batch.SendGetProperty(path, systemd::UnitInterface, "Job");
  }
  if (facts & UnitExecStart) execCall = batch.SendGetProperty(path, systemd::ServiceInterface, "ExecStart");
  const TBusOutcome outcome = batch.Wait(BusCallTimeout);
  if (outcome != TBusOutcome::Ok) return outcome;

  bool complete = true;
  bool overBound = false;
  // complete stays true only if every read fact was Read. Any TooLong sets overBound.
  const auto take = [&](TReplyText read) {
    complete &= read == TReplyText::Read;
    overBound |= read == TReplyText::TooLong;
  };
  if (loadCall != NotAsked) take(TextOf(batch.Reply(loadCall), reading.LoadState));
  if (activeCall != NotAsked) {
    take(TextOf(batch.Reply(activeCall), reading.ActiveState));
    take(TextOf(batch.Reply(subCall), reading.SubState));
    std::uint32_t jobId = 0;
    const char* jobPath = nullptr;
    sd_bus_message* jobReply = batch.Reply(jobCall);
    // A job number of 0 means no job, and an answer that does not read as "(uo)" is treated the
    // same. In both cases JobType stays empty and complete is not touched.
    if (jobReply != nullptr && sd_bus_message_read(jobReply, "v", "(uo)", &jobId, &jobPath) > 0 && jobId != 0) {
      if (!FitsBound(jobPath)) return connection.Drop();
      // Rare (only while a job is queued), so its second round trip is no burden. A job that
      // finished in between is no job.
      TBusCallBatch job(connection);
      const std::size_t typeCall = job.SendGetProperty(jobPath, systemd::JobInterface, "JobType");
      // Only a lost connection ends the reading. Any other outcome leaves JobType empty, as for a
      // job that has already finished.
      if (job.Wait(BusCallTimeout) == TBusOutcome::ConnectionLost) return TBusOutcome::ConnectionLost;
      std::optional<std::string> jobType;
      if (TextOf(job.Reply(typeCall), jobType) == TReplyText::TooLong) return connection.Drop();
      reading.JobType = jobType.value_or(std::string());
    }
  }
  if (execCall != NotAsked) take(FirstCommandOf(batch.Reply(execCall), reading.ExecStart));
  // A fact beyond the bounds clears even the facts that were read, and the connection is dropped.
  if (overBound) {
    reading = {};
    return connection.Drop();
  }
  // Refused keeps the facts that were read, with the missing ones left empty.
  return complete ? TBusOutcome::Ok : TBusOutcome::Refused;
}

}  // namespace

TBusOutcome ReadUnit(TBusConnection& connection, const std::string& unitName, const std::string& unitPath,
                     unsigned facts, TUnitReading& reading) {
  reading = {};
  // With neither state asked for, only ExecStart can be wanted, and the listing is skipped.
  if ((facts & (UnitLoadState | UnitActiveState)) == 0) return ReadUnitProperties(connection, unitPath, facts, reading);

  TBusCallBatch batch(connection);
  const std::size_t listCall = batch.Send(NewListUnitsByNamesCall(connection, {unitName}));
  constexpr std::size_t NotAsked = static_cast<std::size_t>(-1);
  // ExecStart goes in the same batch as the listing, so both cost one round trip.
  const std::size_t execCall = (facts & UnitExecStart)
                                   ? batch.SendGetProperty(unitPath.c_str(), systemd::ServiceInterface, "ExecStart")
                                   : NotAsked;
  const TBusOutcome outcome = batch.Wait(BusCallTimeout);
  // Any other outcome falls through. A missing reply parses as Malformed and sends the reading
  // down the property-by-property path, which sends every call again, including ExecStart.
  if (outcome == TBusOutcome::ConnectionLost) return outcome;
  std::vector<TListedUnitEntry> entries;
  const TReplyText listed = ParseListedUnits(batch.Reply(listCall), entries);
  if (listed == TReplyText::TooLong) return connection.Drop();
  // Anything but exactly one entry also falls back, for example an error answer from a manager
  // without ListUnitsByNames.
  if (listed != TReplyText::Read || entries.size() != 1) {
    return ReadUnitProperties(connection, unitPath, facts, reading);
  }

  const TListedUnitEntry& unit = entries.front();
  // LoadState is filled whenever the listing was used, even when only the activation state was
  // asked for.
  reading.LoadState = unit.LoadState;
  if (facts & UnitActiveState) {
    reading.ActiveState = unit.ActiveState;
    reading.SubState = unit.SubState;
    reading.JobType = unit.JobType;
  }
  if (execCall == NotAsked) return TBusOutcome::Ok;
  const TReplyText command = FirstCommandOf(batch.Reply(execCall), reading.ExecStart);
  if (command == TReplyText::TooLong) {
    reading = {};
    return connection.Drop();
  }
  return command == TReplyText::Read ? TBusOutcome::Ok : TBusOutcome::Refused;
}

TBusOutcome RequestUnitJob(TBusConnection& connection, const char* method, const std::string& unitName) {
  int failure = 0;
  TSdBusMessagePtr call = NewSdBusCall(connection.Bus(), systemd::UnitJobCall(method, unitName), &failure);
  // A call that could not be built with a negative error number is classified by the connection.
  // Without one it is a refusal.
  if (!call) return failure < 0 ? connection.ClassifyFailure(failure) : TBusOutcome::Refused;

  // An error answer (polkit refused, or gave up waiting for the user, or no such unit) says nothing
  // about the connection, whatever error number its name maps to; only a call that got no answer at
  // all, or a broken link, costs the connection. The bus's own give-up comes after ours, so that it
  // is never taken for an answer.
  TBusCallBatch request(connection);
  // The bus's own timeout is 5 seconds longer than the wait below, so the wait always gives up
  // first.
  const std::size_t index = request.Send(std::move(call), JobRequestTimeout + std::chrono::seconds(5));
  const TBusOutcome outcome = request.Wait(JobRequestTimeout);
  if (outcome != TBusOutcome::Ok) {
    NoteManagerTrouble(TTroubleKind::Unreached, "no answer to the request");
    return outcome;
  }
  // A reply means the manager accepted the job. Otherwise its error name and message are turned
  // into the trouble noted for the caller.
  if (request.Reply(index) != nullptr) return TBusOutcome::Ok;
  const auto [name, message] = request.ErrorOf(index);
  const TManagerTrouble trouble = JobRefusalTrouble(name, message);
  NoteManagerTrouble(trouble.Kind, trouble.Detail);
  return TBusOutcome::Refused;
}

}  // namespace zelkor
