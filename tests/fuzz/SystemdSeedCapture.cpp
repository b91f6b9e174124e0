// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of zsm_systemd_reply_fuzzer from a real manager's answers: run against the
// systemd tier's private manager by scripts/capture-systemd-fuzz-seeds.sh (DBUS_SYSTEM_BUS_ADDRESS
// names its bus). The backend's calls go out in the backend's order, and each answer is written as
// the fuzzer's peer reads its bytes: the expected type, then every value (texts and listings up to
// 239 long, as the fuzzer's short form holds them).
//   zsm_systemd_seed_capture DIRECTORY

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/systemd/SdBus.h"
#include "platform/systemd/SystemdNames.h"

namespace {

using namespace zelkor;

// The fuzzer's TBytes::Length takes a first byte below 240 as the length itself, so capping texts
// and counts at 239 keeps each in that one-byte form; a 300-byte description is written as 239
// followed by its first 239 bytes.
constexpr std::size_t ShortForm = 239;

void Text(std::string& script, const char* text) {
  const std::string value(text);
  const std::size_t length = std::min(value.size(), ShortForm);
  script += static_cast<char>(length);
  script += value.substr(0, length);
}

// Most significant byte first, as TBytes::Number shifts left by 8 for each byte: 0x01020304 in 4
// bytes gives 01 02 03 04.
void Number(std::string& script, std::uint64_t value, int bytes) {
  for (int index = bytes - 1; index >= 0; --index) script += static_cast<char>(value >> (8 * index));
}

// The values of the message from where it stands, to the end of the current container.
void Values(sd_bus_message* message, std::string& script) {
  char type = 0;
  const char* contents = nullptr;
  // Ends when peek finds nothing more in the current container, so each recursive call stops at
  // the end of its own container.
  while (sd_bus_message_peek_type(message, &type, &contents) > 0) {
    switch (type) {
      case 's':
      case 'o': {
        const char* text = nullptr;
        sd_bus_message_read_basic(message, type, &text);
        Text(script, text);
        break;
      }
      case 'b': {
        int value = 0;
        sd_bus_message_read_basic(message, 'b', &value);
        // The peer keeps only the low bit of this byte, so 0 and 1 come back as they were.
        script += static_cast<char>(value);
        break;
      }
      case 'u':
      case 'i': {
        std::uint32_t value = 0;
        sd_bus_message_read_basic(message, type, &value);
        // A flag byte, then four bytes only when the value is nonzero, as the peer reads Number(1)
        // and then Number(4): 5 gives 01 00 00 00 05, and 0 gives a single 00.
        script += static_cast<char>(value != 0);
        if (value != 0) Number(script, value, 4);
        break;
      }
      case 't':
      case 'x': {
        std::uint64_t value = 0;
        sd_bus_message_read_basic(message, type, &value);
        Number(script, value, 8);
        break;
      }
      case 'a': {
        sd_bus_message_enter_container(message, 'a', contents);
        // Elements are gathered first because their count byte must come before them and is known
        // only at the end.
        std::vector<std::string> elements;
        char elementType = 0;
        const char* elementContents = nullptr;
        while (sd_bus_message_peek_type(message, &elementType, &elementContents) > 0) {
          std::string element;
          if (elementType == 'r') {
            sd_bus_message_enter_container(message, 'r', elementContents);
            Values(message, element);
            sd_bus_message_exit_container(message);
          } else {
            // A text; other basic values are not among the answers the backend reads in a list.
            const char* text = nullptr;
            if (elementType == 's' || elementType == 'o') {
              sd_bus_message_read_basic(message, elementType, &text);
              Text(element, text);
            } else {
              // A skipped element still counts as one, with no bytes of its own.
              sd_bus_message_skip(message, nullptr);
            }
          }
          elements.push_back(element);
        }
        sd_bus_message_exit_container(message);
        // Elements past 239 are dropped, so the count that Length reads back matches the elements
        // written.
        const std::size_t count = std::min(elements.size(), ShortForm);
        script += static_cast<char>(count);
        for (std::size_t index = 0; index < count; ++index) script += elements[index];
        break;
      }
      case 'r':
        sd_bus_message_enter_container(message, 'r', contents);
        Values(message, script);
        sd_bus_message_exit_container(message);
        break;
      case 'v':
        sd_bus_message_enter_container(message, 'v', contents);
        script += '\0';  // the type expected inside
        Values(message, script);
        sd_bus_message_exit_container(message);
        break;
      default:
        // Other types write nothing, so the script holds no bytes for them.
        sd_bus_message_skip(message, nullptr);
        break;
    }
  }
}

// Borrows the bus; main's bus pointer owns it and outlives the capture.
class TCapture {
 public:
  explicit TCapture(sd_bus* bus) : FBus(bus) {}

  // Calls and appends the answer to script (an error answer as the peer's error mode).
  TSdBusMessagePtr Call(std::string& script, const char* path, const char* interface, const char* member,
                        const char* types = nullptr, const char* first = nullptr, const char* second = nullptr) {
    sd_bus_message* rawCall = nullptr;
    // A call that cannot be made appends no byte to the script.
    if (sd_bus_message_new_method_call(FBus, &rawCall, systemd::Destination, path, interface, member) < 0) return nullptr;
    TSdBusMessagePtr call(rawCall);
    // asas sends an empty first array and the pattern *.service, as the listing calls take them;
    // as sends a one-name array holding first.
    if (types != nullptr && std::string(types) == "asas") {
      const char* none[] = {nullptr};
      const char* patterns[] = {"*.service", nullptr};
      sd_bus_message_append_strv(call.get(), const_cast<char**>(none));
      sd_bus_message_append_strv(call.get(), const_cast<char**>(patterns));
    } else if (types != nullptr && std::string(types) == "as") {
      const char* names[] = {first, nullptr};
      sd_bus_message_append_strv(call.get(), const_cast<char**>(names));
    } else if (types != nullptr) {
      // Any other signature takes first and second as its values; only ss is passed here.
      sd_bus_message_append(call.get(), types, first, second);
    }
    sd_bus_message* rawReply = nullptr;
    TSdBusError error;
    // A timeout of 0 takes sd-bus's default. A failed call writes 225, inside the peer's error
    // range of 220 to 239.
    if (sd_bus_call(FBus, call.get(), 0, error.Get(), &rawReply) < 0) {
      script += static_cast<char>(225);
      return nullptr;
    }
    TSdBusMessagePtr reply(rawReply);
    // A zero mode byte makes the peer answer with the expected type.
    script += '\0';
    Values(reply.get(), script);
    // Values reads the reply to its end; rewinding lets the caller read it again from the start.
    sd_bus_message_rewind(reply.get(), 1);
    return reply;
  }

  TSdBusMessagePtr Get(std::string& script, const std::string& path, const char* interface, const char* property) {
    return Call(script, path.c_str(), "org.freedesktop.DBus.Properties", "Get", "ss", interface, property);
  }

 private:
  sd_bus* FBus;
};

// sd-bus allocates the encoded path with malloc, hence free.
std::string UnitPath(const std::string& name) {
  char* path = nullptr;
  sd_bus_path_encode(systemd::UnitPathPrefix, name.c_str(), &path);
  std::string text(path);
  free(path);
  return text;
}

// The selector byte comes first, then the script the peer consumes.
bool Write(const std::string& directory, const std::string& name, char selector, const std::string& script) {
  std::ofstream out(directory + "/" + name, std::ios::binary);
  out.put(selector);
  out << script;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  sd_bus* rawBus = nullptr;
  if (sd_bus_open_system(&rawBus) < 0) return 1;
  const TSdBusPtr bus(rawBus);
  TCapture capture(bus.get());
  bool written = true;

  // The listing: both lists, then the description of installed units that are not loaded.
  std::string listing;
  std::set<std::string> loadedNames;
  // Names of loaded units are kept so that the unit-file pass below asks descriptions only of the
  // others.
  if (TSdBusMessagePtr units = capture.Call(listing, systemd::ManagerPath, systemd::ManagerInterface,
                                            "ListUnitsByPatterns", "asas")) {
    const char* name = nullptr;
    sd_bus_message_enter_container(units.get(), 'a', "(ssssssouso)");
    // Only the name is taken; the other nine fields are skipped with null pointers.
    while (sd_bus_message_read(units.get(), "(ssssssouso)", &name, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr) > 0) {
      loadedNames.insert(name);
    }
  }
  std::vector<std::string> unloaded;
  if (TSdBusMessagePtr files = capture.Call(listing, systemd::ManagerPath, systemd::ManagerInterface,
                                            "ListUnitFilesByPatterns", "asas")) {
    const char* path = nullptr;
    const char* state = nullptr;
    sd_bus_message_enter_container(files.get(), 'a', "(ss)");
    while (sd_bus_message_read(files.get(), "(ss)", &path, &state) > 0) {
      // The name is the path after its last slash: /etc/systemd/system/a.service gives a.service,
      // and a path with no slash stays whole, as npos + 1 is 0.
      const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
      // Template files, with @. in their name, are left out.
      if (loadedNames.count(name) == 0 && name.find("@.") == std::string::npos) unloaded.push_back(name);
    }
  }
  for (const std::string& name : unloaded) capture.Get(listing, UnitPath(name), systemd::UnitInterface, "Description");
  // Selector 0 is below 250 and 0 % 4 is 0, which picks the fuzzer's unit listing.
  written = Write(directory, "listing", 0, listing) && written;

  // A queued job: the start of a unit that waits before it runs.
  std::string job;
  // Left queued so that the slow unit's Job property below names a job; it is stopped at the end.
  capture.Call(job, systemd::ManagerPath, systemd::ManagerInterface, "StartUnit", "ss", "zsm-slow-start.service",
               "replace");
  // Selector 7: 7 % 4 is 3, the job request, and 7 / 4 % 2 is 1, which picks StartUnit.
  written = Write(directory, "start-job", 7, job) && written;

  for (const std::string name : {"zsm-sleeper.service", "zsm-slow-start.service", "zsm-failing.service",
                                 "zsm-no-exec.service", "zsm-alias.service", "zsm-missing.service"}) {
    const std::string path = UnitPath(name);
    std::string unit;
    capture.Call(unit, systemd::ManagerPath, systemd::ManagerInterface, "ListUnitsByNames", "as", name.c_str());
    capture.Get(unit, path, systemd::ServiceInterface, "ExecStart");
    // Selector 1 reads every fact at once: ListUnitsByNames first, then ExecStart, in this order.
    written = Write(directory, "unit-" + name, 1, unit) && written;

    // Property by property (every fact: selector 2 + 4 * 6), with the job's type when one is queued.
    std::string properties;
    capture.Get(properties, path, systemd::UnitInterface, "LoadState");
    capture.Get(properties, path, systemd::UnitInterface, "ActiveState");
    capture.Get(properties, path, systemd::UnitInterface, "SubState");
    TSdBusMessagePtr jobReply = capture.Get(properties, path, systemd::UnitInterface, "Job");
    capture.Get(properties, path, systemd::ServiceInterface, "ExecStart");
    std::uint32_t jobId = 0;
    const char* jobPath = nullptr;
    // With a job id of 0, no JobType is asked and the script ends at ExecStart.
    if (jobReply && sd_bus_message_read(jobReply.get(), "v", "(uo)", &jobId, &jobPath) > 0 && jobId != 0) {
      capture.Get(properties, jobPath, systemd::JobInterface, "JobType");
    }
    // 26 % 4 is 2, property by property, with facts 1 + 26 / 4 % 7 = 7.
    written = Write(directory, "properties-" + name, 2 + 4 * 6, properties) && written;
  }
  // The queued start is taken back.
  std::string ignored;
  // Its answer is not written; the call only takes back the start queued above.
  capture.Call(ignored, systemd::ManagerPath, systemd::ManagerInterface, "StopUnit", "ss", "zsm-slow-start.service",
               "replace");
  return written ? 0 : 1;
}
