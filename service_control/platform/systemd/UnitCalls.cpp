// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitCalls.h"

#include <chrono>
#include <cstdlib>
#include <memory>

#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/SystemdNames.h"

namespace zelkor {
namespace {

// A start or stop may wait while polkit's authentication agent asks the user for a password: long
// enough for a person to read the question and type, which no other call needs. (The manager's own
// wait for polkit may end sooner; its error then comes back as a refused request.)
constexpr std::chrono::seconds JobRequestTimeout{90};

struct TFree {
  void operator()(char* text) const { std::free(text); }
};

std::optional<std::string> TextOf(sd_bus_message* reply) {
  const char* value = nullptr;
  if (reply == nullptr || sd_bus_message_read(reply, "v", "s", &value) <= 0) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::vector<std::string>> FirstCommandOf(sd_bus_message* reply) {
  if (reply == nullptr) return std::nullopt;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "a(sasbttttuii)") <= 0) return std::nullopt;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(sasbttttuii)") <= 0) return std::nullopt;
  std::vector<std::string> argv;
  const int entered = sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, "sasbttttuii");
  if (entered < 0) return std::nullopt;
  if (entered == 0) return argv;  // no ExecStart at all

  const char* program = nullptr;
  char** rawArgv = nullptr;
  if (sd_bus_message_read(reply, "s", &program) <= 0) return std::nullopt;
  if (sd_bus_message_read_strv(reply, &rawArgv) <= 0) return std::nullopt;
  for (char** argument = rawArgv; argument != nullptr && *argument != nullptr; ++argument) {
    argv.emplace_back(*argument);
    std::free(*argument);
  }
  std::free(rawArgv);
  return argv;
}

std::optional<std::string> UnitObjectPath(const std::string& unitName) {
  char* rawPath = nullptr;
  if (sd_bus_path_encode(systemd::UnitPathPrefix, unitName.c_str(), &rawPath) < 0) return std::nullopt;
  const std::unique_ptr<char, TFree> path(rawPath);
  return std::string(path.get());
}

TSdBusMessagePtr NewListUnitsByNamesCall(TBusConnection& connection, const std::vector<std::string>& names) {
  sd_bus_message* rawCall = nullptr;
  if (sd_bus_message_new_method_call(connection.Bus(), &rawCall, systemd::Destination, systemd::ManagerPath,
                                     systemd::ManagerInterface, "ListUnitsByNames") < 0) {
    return nullptr;
  }
  TSdBusMessagePtr call(rawCall);
  if (sd_bus_message_open_container(call.get(), SD_BUS_TYPE_ARRAY, "s") < 0) return nullptr;
  for (const std::string& name : names) {
    if (sd_bus_message_append_basic(call.get(), SD_BUS_TYPE_STRING, name.c_str()) < 0) return nullptr;
  }
  if (sd_bus_message_close_container(call.get()) < 0) return nullptr;
  return call;
}

std::optional<std::vector<TListedUnitEntry>> ParseListedUnits(sd_bus_message* reply) {
  if (reply == nullptr || sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssssssouso)") < 0) {
    return std::nullopt;
  }
  std::vector<TListedUnitEntry> entries;
  const char* name = nullptr;
  const char* loadState = nullptr;
  const char* activeState = nullptr;
  const char* subState = nullptr;
  const char* jobType = nullptr;
  int read = 0;
  while ((read = sd_bus_message_read(reply, "(ssssssouso)", &name, nullptr, &loadState, &activeState, &subState,
                                     nullptr, nullptr, nullptr, &jobType, nullptr)) > 0) {
    entries.push_back({name, loadState, activeState, subState, jobType});
  }
  if (read < 0) return std::nullopt;
  return entries;
}

namespace {

// The facts read property by property: a manager without ListUnitsByNames (systemd before 227).
TBusOutcome ReadUnitProperties(TBusConnection& connection, const std::string& unitPath, unsigned facts,
                               TUnitReading& reading) {
  reading = {};
  constexpr std::size_t NotAsked = static_cast<std::size_t>(-1);
  std::size_t loadCall = NotAsked, activeCall = NotAsked, subCall = NotAsked, jobCall = NotAsked, execCall = NotAsked;
  const char* path = unitPath.c_str();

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
  if (loadCall != NotAsked) complete &= (reading.LoadState = TextOf(batch.Reply(loadCall))).has_value();
  if (activeCall != NotAsked) {
    complete &= (reading.ActiveState = TextOf(batch.Reply(activeCall))).has_value();
    complete &= (reading.SubState = TextOf(batch.Reply(subCall))).has_value();
    std::uint32_t jobId = 0;
    const char* jobPath = nullptr;
    sd_bus_message* jobReply = batch.Reply(jobCall);
    if (jobReply != nullptr && sd_bus_message_read(jobReply, "v", "(uo)", &jobId, &jobPath) > 0 && jobId != 0) {
      // Rare (only while a job is queued), so its second round trip is no burden. A job that
      // finished in between is no job.
      TBusCallBatch job(connection);
      const std::size_t typeCall = job.SendGetProperty(jobPath, systemd::JobInterface, "JobType");
      if (job.Wait(BusCallTimeout) == TBusOutcome::ConnectionLost) return TBusOutcome::ConnectionLost;
      reading.JobType = TextOf(job.Reply(typeCall)).value_or(std::string());
    }
  }
  if (execCall != NotAsked) complete &= (reading.ExecStart = FirstCommandOf(batch.Reply(execCall))).has_value();
  return complete ? TBusOutcome::Ok : TBusOutcome::Refused;
}

}  // namespace

TBusOutcome ReadUnit(TBusConnection& connection, const std::string& unitName, const std::string& unitPath,
                     unsigned facts, TUnitReading& reading) {
  reading = {};
  if ((facts & (UnitLoadState | UnitActiveState)) == 0) return ReadUnitProperties(connection, unitPath, facts, reading);

  TBusCallBatch batch(connection);
  const std::size_t listCall = batch.Send(NewListUnitsByNamesCall(connection, {unitName}));
  constexpr std::size_t NotAsked = static_cast<std::size_t>(-1);
  const std::size_t execCall = (facts & UnitExecStart)
                                   ? batch.SendGetProperty(unitPath.c_str(), systemd::ServiceInterface, "ExecStart")
                                   : NotAsked;
  const TBusOutcome outcome = batch.Wait(BusCallTimeout);
  if (outcome == TBusOutcome::ConnectionLost) return outcome;
  const std::optional<std::vector<TListedUnitEntry>> entries = ParseListedUnits(batch.Reply(listCall));
  if (!entries || entries->size() != 1) return ReadUnitProperties(connection, unitPath, facts, reading);

  const TListedUnitEntry& unit = entries->front();
  reading.LoadState = unit.LoadState;
  if (facts & UnitActiveState) {
    reading.ActiveState = unit.ActiveState;
    reading.SubState = unit.SubState;
    reading.JobType = unit.JobType;
  }
  if (execCall == NotAsked) return TBusOutcome::Ok;
  reading.ExecStart = FirstCommandOf(batch.Reply(execCall));
  return reading.ExecStart ? TBusOutcome::Ok : TBusOutcome::Refused;
}

TBusOutcome RequestUnitJob(TBusConnection& connection, const char* method, const std::string& unitName) {
  sd_bus_message* rawCall = nullptr;
  int result = sd_bus_message_new_method_call(connection.Bus(), &rawCall, systemd::Destination,
                                              systemd::ManagerPath, systemd::ManagerInterface, method);
  if (result < 0) return connection.ClassifyFailure(result);
  const TSdBusMessagePtr call(rawCall);
  if (sd_bus_message_append(call.get(), "ss", unitName.c_str(), "replace") < 0) return TBusOutcome::Refused;
  if (sd_bus_message_set_allow_interactive_authorization(call.get(), 1) < 0) return TBusOutcome::Refused;

  TSdBusError error;
  sd_bus_message* rawReply = nullptr;
  result = sd_bus_call(connection.Bus(), call.get(),
                       static_cast<std::uint64_t>(std::chrono::microseconds(JobRequestTimeout).count()),
                       error.Get(), &rawReply);
  const TSdBusMessagePtr reply(rawReply);
  if (result < 0) return connection.ClassifyFailure(result);
  return TBusOutcome::Ok;
}

}  // namespace zelkor
