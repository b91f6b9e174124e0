// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds a stand-in service manager's answers, made of the fuzzer's bytes, to the systemd backend's
// reading of them, and a unit's pushed PropertiesChanged signal to the reader of pushed changes: the
// real calls (the unit listing, ListUnitsByNames with ExecStart, the unit's
// properties with its job's path and type, a start's job) go out over a socket pair to a peer
// that answers each as the bytes say: with the types the backend expects and values the bytes
// choose (texts and listings of any length, up to far beyond the bounds), with an error, or with
// other types. Besides crashes, hangs and unbounded memory it checks that what is read stays
// within the bounds of ReplyLimits.h.

#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <systemd/sd-id128.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/systemd/BusConnection.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ReplyLimits.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitChangeSignal.h"
#include "platform/systemd/UnitCalls.h"

namespace {

using namespace zelkor;

// The fuzzer's bytes, taken one after the other; zeros once they run out.
class TBytes {
 public:
  TBytes(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}
  std::uint8_t Byte() {
    if (FAt == FSize) return 0;
    return FData[FAt++];
  }
  std::uint64_t Number(int bytes) {
    std::uint64_t number = 0;
    for (int index = 0; index < bytes; ++index) number = number << 8 | Byte();
    return number;
  }
  // A length: up to 239 as it stands, else up to twice large, far beyond the backend's bounds.
  std::size_t Length(std::size_t large) {
    const std::uint8_t first = Byte();
    if (first < 240) return first;
    return (first - 239) * large / 8 + Byte();
  }
  // Printable text: a short one from the fuzzer's bytes (printable ASCII as it stands), a long one
  // from its first bytes, the rest repeated.
  std::string Text() {
    const std::size_t length = Length(MaximumCommandLineBytes);
    std::string text(length, 'a');
    for (std::size_t at = 0; at < length && (length < 240 || at < 32); ++at) {
      const std::uint8_t c = Byte();
      text[at] = static_cast<char>(c >= 32 && c < 127 ? c : 32 + c % 95);
    }
    return text;
  }
  std::string ObjectPath() {
    std::string path = "/" + Text();
    for (std::size_t at = 1; at < path.size(); ++at) {
      const unsigned char c = static_cast<unsigned char>(path[at]);
      path[at] = (c % 11 == 0 && path[at - 1] != '/' && at + 1 < path.size()) ? '/' : "abcdefghij_0123456789"[c % 21];
    }
    return path;
  }

 private:
  const std::uint8_t* FData;
  std::size_t FSize;
  std::size_t FAt = 0;
};

// Reply types the peer may give instead of the expected one.
constexpr const char* OtherTypes[] = {"s", "u", "o", "(uo)", "as", "a(ss)", "a(ssssssouso)", "a(sasbttttuii)",
                                      "(ss)", "ai", "b", "v", "a(sasbttttuii)s"};

// The end of the single complete type that starts at type.
const char* EndOfType(const char* type) {
  if (*type == 'a') return EndOfType(type + 1);
  if (*type != '(') return type + 1;
  const char* at = type + 1;
  while (*at != ')' && *at != '\0') at = EndOfType(at);
  return *at == ')' ? at + 1 : at;
}

int AppendValues(sd_bus_message* reply, std::string_view types, TBytes& bytes, const char* variant, int depth);

int AppendValue(sd_bus_message* reply, std::string_view type, TBytes& bytes, const char* variant, int depth) {
  const std::string whole(type);
  switch (type.front()) {
    case 's': {
      const std::string text = bytes.Text();
      return sd_bus_message_append_basic(reply, 's', text.c_str());
    }
    case 'o': {
      const std::string path = bytes.ObjectPath();
      return sd_bus_message_append_basic(reply, 'o', path.c_str());
    }
    case 'b': {
      const int value = bytes.Byte() & 1;
      return sd_bus_message_append_basic(reply, 'b', &value);
    }
    case 'u':
    case 'i': {
      const auto value = static_cast<std::uint32_t>(bytes.Number(1) == 0 ? 0 : bytes.Number(4));
      return sd_bus_message_append_basic(reply, type.front(), &value);
    }
    case 't': {
      const std::uint64_t value = bytes.Number(8);
      return sd_bus_message_append_basic(reply, 't', &value);
    }
    case 'a': {
      const std::string element(type.substr(1));
      int result = sd_bus_message_open_container(reply, 'a', element.c_str());
      const std::size_t count = bytes.Length(MaximumListedUnits);
      for (std::size_t index = 0; result >= 0 && index < count; ++index) {
        result = AppendValue(reply, element, bytes, variant, depth + 1);
      }
      return result < 0 ? result : sd_bus_message_close_container(reply);
    }
    case '(': {
      const std::string inner(type.substr(1, type.size() - 2));
      int result = sd_bus_message_open_container(reply, 'r', inner.c_str());
      if (result >= 0) result = AppendValues(reply, inner, bytes, variant, depth + 1);
      return result < 0 ? result : sd_bus_message_close_container(reply);
    }
    case 'v': {
      // The type the backend expects inside, or, as the bytes choose, another.
      const std::uint8_t choice = bytes.Byte();
      const char* inner = (choice < 200 || depth > 2) ? variant : OtherTypes[choice % std::size(OtherTypes)];
      if (inner[0] == 'v' && depth > 1) inner = "s";
      int result = sd_bus_message_open_container(reply, 'v', inner);
      if (result >= 0) result = AppendValues(reply, inner, bytes, "s", depth + 1);
      return result < 0 ? result : sd_bus_message_close_container(reply);
    }
    default:
      return -EINVAL;
  }
}

int AppendValues(sd_bus_message* reply, std::string_view types, TBytes& bytes, const char* variant, int depth) {
  for (const char* at = types.data(); at < types.data() + types.size();) {
    const char* end = EndOfType(at);
    const int result = AppendValue(reply, std::string_view(at, static_cast<std::size_t>(end - at)), bytes, variant, depth);
    if (result < 0) return result;
    at = end;
  }
  return 0;
}

// The reply type the backend expects to a call, and inside a variant for Properties.Get.
std::pair<const char*, const char*> ExpectedTypes(std::string_view member, std::string_view property) {
  if (member == "ListUnitsByPatterns" || member == "ListUnitsByNames") return {"a(ssssssouso)", ""};
  if (member == "ListUnitFilesByPatterns") return {"a(ss)", ""};
  if (member == "StartUnit" || member == "StopUnit") return {"o", ""};
  if (property == "Job") return {"v", "(uo)"};
  if (property == "ExecStart") return {"v", "a(sasbttttuii)"};
  return {"v", "s"};
}

// The stand-in manager: answers every call, in order, as the fuzzer's bytes say.
class TFuzzedPeer {
 public:
  explicit TFuzzedPeer(TBytes& bytes) : FBytes(bytes) {
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) < 0) __builtin_trap();
    sd_id128_t id;
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0 || sd_id128_randomize(&id) < 0) __builtin_trap();
    FServer.reset(raw);
    if (sd_bus_set_fd(raw, sockets[0], sockets[0]) < 0 || sd_bus_set_server(raw, 1, id) < 0 ||
        sd_bus_set_anonymous(raw, 1) < 0 || sd_bus_add_filter(raw, nullptr, &TFuzzedPeer::Answer, this) < 0 ||
        sd_bus_start(raw) < 0) {
      __builtin_trap();
    }
    raw = nullptr;
    if (sd_bus_new(&raw) < 0) __builtin_trap();
    TSdBusPtr client(raw);
    if (sd_bus_set_fd(raw, sockets[1], sockets[1]) < 0 || sd_bus_set_anonymous(raw, 1) < 0 || sd_bus_start(raw) < 0) {
      __builtin_trap();
    }
    FConnection = std::make_unique<TBusConnection>("fuzzed", std::move(client));
    FThread = std::thread([this] { Serve(); });
  }
  ~TFuzzedPeer() {
    // The backend's end closes first: the peer sees the hang-up at once.
    FConnection.reset();
    FStop = true;
    FThread.join();
  }
  TBusConnection& Connection() { return *FConnection; }

 private:
  void Serve() {
    while (!FStop) {
      const int processed = sd_bus_process(FServer.get(), nullptr);
      if (processed < 0) break;
      if (processed == 0 && sd_bus_wait(FServer.get(), 20000) < 0) break;
    }
  }

  static int Answer(sd_bus_message* call, void* userdata, sd_bus_error*) {
    auto* peer = static_cast<TFuzzedPeer*>(userdata);
    if (sd_bus_message_is_method_call(call, nullptr, nullptr) <= 0) return 0;
    const std::string member = sd_bus_message_get_member(call);
    std::string property;
    if (member == "Get") {
      const char* interface = nullptr;
      const char* name = nullptr;
      if (sd_bus_message_read(call, "ss", &interface, &name) > 0) property = name;
    }
    TBytes& bytes = peer->FBytes;
    const std::uint8_t mode = bytes.Byte();
    sd_bus_message* raw = nullptr;
    if (mode >= 220 && mode < 240) {
      sd_bus_reply_method_errorf(call, "org.freedesktop.systemd1.NoSuchUnit", "no %s", member.c_str());
      return 1;
    }
    const auto [type, variant] = ExpectedTypes(member, property);
    const char* chosen = mode < 240 ? type : OtherTypes[mode % std::size(OtherTypes)];
    const bool made = sd_bus_message_new_method_return(call, &raw) >= 0;
    const TSdBusMessagePtr reply(raw);
    if (!made || AppendValues(reply.get(), chosen, bytes, variant, 0) < 0 ||
        sd_bus_send(peer->FServer.get(), reply.get(), nullptr) < 0) {
      // A reply sd-bus would not make or send (a value beyond its own limits): an error answer,
      // so that no call waits in vain.
      sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.Failed", "unsendable");
    }
    return 1;
  }

  TBytes& FBytes;
  TSdBusPtr FServer;
  std::unique_ptr<TBusConnection> FConnection;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

// A unit's PropertiesChanged signal made of the fuzzer's bytes, sealed as a received one is: mostly
// of the unit interface with the states and the job the reader looks for (values of the expected
// types or, as the bytes choose, of others; texts and entries up to far beyond their bounds),
// sometimes of another interface, property or signature altogether. Nothing when sd-bus would not
// make such a message.
TSdBusMessagePtr FuzzedUnitSignal(sd_bus* bus, TBytes& bytes) {
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_signal(bus, &raw, "/org/freedesktop/systemd1/unit/fuzzed_2eservice",
                                "org.freedesktop.DBus.Properties", "PropertiesChanged") < 0) {
    return nullptr;
  }
  TSdBusMessagePtr signal(raw);
  const std::uint8_t shape = bytes.Byte();
  int result = 0;
  if (shape >= 240) {
    result = AppendValues(raw, OtherTypes[shape % std::size(OtherTypes)], bytes, "s", 0);
  } else {
    const std::string interface = shape < 200 ? std::string(systemd::UnitInterface) : bytes.Text();
    result = sd_bus_message_append_basic(raw, 's', interface.c_str());
    if (result >= 0) result = sd_bus_message_open_container(raw, 'a', "{sv}");
    const std::size_t count = bytes.Length(MaximumSignalEntries);
    for (std::size_t entry = 0; result >= 0 && entry < count; ++entry) {
      static constexpr const char* Names[] = {"ActiveState", "SubState", "Job"};
      const std::uint8_t which = bytes.Byte();
      const std::string name = which < 192 ? Names[which % std::size(Names)] : bytes.Text();
      result = sd_bus_message_open_container(raw, 'e', "sv");
      if (result >= 0) result = sd_bus_message_append_basic(raw, 's', name.c_str());
      if (result >= 0) result = AppendValue(raw, "v", bytes, name == "Job" ? "(uo)" : "s", 0);
      if (result >= 0) result = sd_bus_message_close_container(raw);
    }
    if (result >= 0) result = sd_bus_message_close_container(raw);
    if (result >= 0) result = AppendValue(raw, "as", bytes, "s", 0);
  }
  if (result < 0 || sd_bus_message_seal(raw, 1, 0) < 0) return nullptr;
  return signal;
}

bool FitsTexts(const TUnitReading& reading) {
  for (const auto* text : {&reading.LoadState, &reading.ActiveState, &reading.SubState}) {
    if (*text && (*text)->size() > MaximumReplyTextBytes) return false;
  }
  if (reading.JobType.size() > MaximumReplyTextBytes) return false;
  return !reading.ExecStart || FormatExecPath(*reading.ExecStart).size() <= MaximumCommandLineBytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TBytes bytes(data + 1, size - 1);
  TFuzzedPeer peer(bytes);
  if (data[0] >= 250) {
    const TSdBusMessagePtr signal = FuzzedUnitSignal(peer.Connection().Bus(), bytes);
    TUnitChange change;
    if (ParseUnitPropertiesChanged(signal.get(), change) == TReplyText::Read) {
      for (const auto* text : {&change.ActiveState, &change.SubState}) {
        if (*text && (*text)->size() > MaximumReplyTextBytes) __builtin_trap();
      }
      ServiceStateOfChange(change);
    }
    return 0;
  }
  switch (data[0] % 4) {
    case 0: {
      std::vector<TServiceUnit> units;
      if (FetchServiceUnits(peer.Connection(), units) == TBusOutcome::Ok) {
        if (units.size() > 2 * MaximumListedUnits) __builtin_trap();
        for (const TServiceUnit& unit : units) {
          if (unit.Name.size() > MaximumReplyTextBytes || unit.Description.size() > MaximumReplyTextBytes) {
            __builtin_trap();
          }
        }
      }
      break;
    }
    case 1:
    case 2: {
      // Every fact at once (ListUnitsByNames first), or a chosen few (property by property).
      const unsigned facts = data[0] % 4 == 1 ? (UnitLoadState | UnitActiveState | UnitExecStart) : 1 + data[0] / 4 % 7;
      TUnitReading reading;
      ReadUnit(peer.Connection(), "fuzzed.service", "/org/freedesktop/systemd1/unit/fuzzed_2eservice", facts,
               reading);
      if (!FitsTexts(reading)) __builtin_trap();
      break;
    }
    default:
      RequestUnitJob(peer.Connection(), data[0] / 4 % 2 ? "StartUnit" : "StopUnit", "fuzzed.service");
      break;
  }
  return 0;
}
