// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ServiceUnitListing.h"

#include <algorithm>
#include <map>

#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"

namespace zelkor {
namespace {

bool IsServiceUnitName(const std::string& name) { return name.ends_with(systemd::ServiceSuffix); }

std::string BaseName(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ListUnitsByPatterns or ListUnitFilesByPatterns for service units in any state: the manager then
// skips the other units' details (for unit files, their costly enablement state) itself.
TSdBusMessagePtr NewServiceListCall(TBusConnection& connection, const char* method) {
  sd_bus_message* rawCall = nullptr;
  if (sd_bus_message_new_method_call(connection.Bus(), &rawCall, systemd::Destination, systemd::ManagerPath,
                                     systemd::ManagerInterface, method) < 0) {
    return nullptr;
  }
  TSdBusMessagePtr call(rawCall);
  const char* noStates[] = {nullptr};
  const char* servicePatterns[] = {"*.service", nullptr};
  if (sd_bus_message_append_strv(call.get(), const_cast<char**>(noStates)) < 0 ||
      sd_bus_message_append_strv(call.get(), const_cast<char**>(servicePatterns)) < 0) {
    return nullptr;
  }
  return call;
}

bool ParseLoadedUnits(sd_bus_message* reply, std::vector<TLoadedUnit>& units) {
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssssssouso)") < 0) return false;
  const char* name = nullptr;
  const char* description = nullptr;
  const char* loadState = nullptr;
  const char* activeState = nullptr;
  const char* subState = nullptr;
  const char* jobType = nullptr;
  int read = 0;
  while ((read = sd_bus_message_read(reply, "(ssssssouso)", &name, &description, &loadState, &activeState,
                                     &subState, nullptr, nullptr, nullptr, &jobType, nullptr)) > 0) {
    units.push_back({name, description, loadState, activeState, subState, jobType});
  }
  return read == 0;
}

bool ParseUnitFiles(sd_bus_message* reply, std::vector<TUnitFile>& files) {
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ss)") < 0) return false;
  const char* path = nullptr;
  const char* state = nullptr;
  int read = 0;
  while ((read = sd_bus_message_read(reply, "(ss)", &path, &state)) > 0) files.push_back({path, state});
  return read == 0;
}

}  // namespace

bool IsTemplateUnitName(const std::string& name) {
  const std::string::size_type at = name.find('@');
  return at != std::string::npos && at + 1 < name.size() && name[at + 1] == '.';
}

std::vector<TServiceUnit> MergeServiceUnits(const std::vector<TLoadedUnit>& loaded,
                                            const std::vector<TUnitFile>& files) {
  std::map<std::string, TServiceUnit> byName;
  for (const TLoadedUnit& unit : loaded) {
    if (!IsServiceUnitName(unit.Name) || IsTemplateUnitName(unit.Name) || unit.LoadState == "not-found") continue;
    byName.try_emplace(unit.Name,
                       TServiceUnit{unit.Name, unit.Description, true, unit.ActiveState, unit.SubState, unit.JobType});
  }
  for (const TUnitFile& file : files) {
    const std::string name = BaseName(file.Path);
    if (!IsServiceUnitName(name) || IsTemplateUnitName(name) || file.State == "alias") continue;
    byName.try_emplace(name, TServiceUnit{name, "", false, "inactive", "dead", ""});
  }
  std::vector<TServiceUnit> units;
  units.reserve(byName.size());
  for (auto& [name, unit] : byName) units.push_back(std::move(unit));
  return units;
}

TBusOutcome FetchServiceUnits(TBusConnection& connection, std::vector<TServiceUnit>& units) {
  units.clear();
  std::vector<TLoadedUnit> loaded;
  std::vector<TUnitFile> files;
  {
    TBusCallBatch lists(connection);
    const std::size_t unitsCall = lists.Send(NewServiceListCall(connection, "ListUnitsByPatterns"));
    const std::size_t filesCall = lists.Send(NewServiceListCall(connection, "ListUnitFilesByPatterns"));
    const TBusOutcome outcome = lists.Wait(BusCallTimeout);
    if (outcome != TBusOutcome::Ok) return outcome;
    if (lists.Reply(unitsCall) == nullptr || !ParseLoadedUnits(lists.Reply(unitsCall), loaded)) {
      return TBusOutcome::Refused;
    }
    // A manager that will not list its unit files still lists what it has loaded.
    if (lists.Reply(filesCall) != nullptr && !ParseUnitFiles(lists.Reply(filesCall), files)) files.clear();
  }
  units = MergeServiceUnits(loaded, files);

  TBusCallBatch descriptions(connection);
  std::vector<std::pair<std::size_t, std::size_t>> asked;  // unit index, call index
  for (std::size_t index = 0; index < units.size(); ++index) {
    if (units[index].Loaded) continue;
    const std::optional<std::string> path = UnitObjectPath(units[index].Name);
    if (!path) continue;
    asked.emplace_back(index, descriptions.SendGetProperty(path->c_str(), systemd::UnitInterface, "Description"));
  }
  if (asked.empty()) return TBusOutcome::Ok;
  const TBusOutcome outcome = descriptions.Wait(BusCallTimeout);
  if (outcome == TBusOutcome::ConnectionLost) return outcome;
  for (const auto& [unitIndex, callIndex] : asked) {
    sd_bus_message* reply = descriptions.Reply(callIndex);
    const char* description = nullptr;
    if (reply != nullptr && sd_bus_message_read(reply, "v", "s", &description) > 0) {
      units[unitIndex].Description = description;
    }
  }
  return TBusOutcome::Ok;
}

}  // namespace zelkor
