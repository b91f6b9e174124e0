#include "platform/systemd/UnitCalls.h"

#include <chrono>
#include <cstdlib>

#include "platform/systemd/SystemdNames.h"

namespace zelkor {
namespace {

// A start or stop may wait for the user to answer polkit's password question.
constexpr std::chrono::seconds JobRequestTimeout{60};

struct TFree {
  void operator()(char* text) const { std::free(text); }
};

}  // namespace

std::optional<std::string> UnitObjectPath(const std::string& unitName) {
  char* rawPath = nullptr;
  if (sd_bus_path_encode(systemd::UnitPathPrefix, unitName.c_str(), &rawPath) < 0) return std::nullopt;
  const std::unique_ptr<char, TFree> path(rawPath);
  return std::string(path.get());
}

TBusOutcome ReadUnitText(TBusConnection& connection, const std::string& unitPath, const char* property,
                         std::string& value) {
  TSdBusError error;
  char* rawValue = nullptr;
  const int result = sd_bus_get_property_string(connection.Bus(), systemd::Destination, unitPath.c_str(),
                                                systemd::UnitInterface, property, error.Get(), &rawValue);
  if (result < 0) return connection.ClassifyFailure(result);
  const std::unique_ptr<char, TFree> owned(rawValue);
  value = owned.get();
  return TBusOutcome::Ok;
}

TBusOutcome ReadFirstExecStart(TBusConnection& connection, const std::string& unitPath,
                               std::vector<std::string>& argv) {
  argv.clear();
  TSdBusError error;
  sd_bus_message* rawReply = nullptr;
  const int result = sd_bus_get_property(connection.Bus(), systemd::Destination, unitPath.c_str(),
                                         systemd::ServiceInterface, "ExecStart", error.Get(), &rawReply,
                                         "a(sasbttttuii)");
  if (result < 0) return connection.ClassifyFailure(result);
  const TSdBusMessagePtr reply(rawReply);

  // A malformed answer is the manager's failure to answer, not a broken connection.
  sd_bus_message* message = reply.get();
  if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "(sasbttttuii)") < 0) return TBusOutcome::Refused;
  const int entered = sd_bus_message_enter_container(message, SD_BUS_TYPE_STRUCT, "sasbttttuii");
  if (entered < 0) return TBusOutcome::Refused;
  if (entered == 0) return TBusOutcome::Ok;  // no ExecStart at all

  const char* program = nullptr;
  char** rawArgv = nullptr;
  if (sd_bus_message_read(message, "s", &program) < 0) return TBusOutcome::Refused;
  if (sd_bus_message_read_strv(message, &rawArgv) < 0) return TBusOutcome::Refused;
  for (char** argument = rawArgv; argument != nullptr && *argument != nullptr; ++argument) {
    argv.emplace_back(*argument);
    std::free(*argument);
  }
  std::free(rawArgv);
  return TBusOutcome::Ok;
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
