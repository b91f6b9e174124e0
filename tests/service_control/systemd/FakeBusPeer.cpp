// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeBusPeer.h"

#include <cstdlib>

#include <sys/socket.h>
#include <systemd/sd-id128.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace zelkor::testing {
namespace {

// sd-bus calls report failure as a negative return, so only those throw, naming the step that
// failed; zero and positive results pass.
void Check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string("fake bus peer: ") + what + " failed");
}

// Pads prefix and index with 'x' up to bytes before adding ".service": ("loaded", 3, 10) gives
// "loaded3xxx.service"; a longer prefix and index are kept whole, never cut.
std::string UnitName(const std::string& prefix, std::size_t index, std::size_t bytes) {
  std::string name = prefix + std::to_string(index);
  if (name.size() < bytes) name.append(bytes - name.size(), 'x');
  return name + ".service";
}

// Appends the Get answer as a variant; any property not listed yields -EINVAL, which leaves Answer
// sending no reply.
int AppendProperty(sd_bus_message* reply, const std::string& property, const TFakeManagerReplies& replies) {
  if (property == "LoadState") return sd_bus_message_append(reply, "v", "s", "loaded");
  if (property == "ActiveState") return sd_bus_message_append(reply, "v", "s", "active");
  if (property == "SubState") return sd_bus_message_append(reply, "v", "s", "running");
  if (property == "Job") return sd_bus_message_append(reply, "v", "(uo)", 0u, "/");
  if (property == "Description") {
    return sd_bus_message_append(reply, "v", "s", std::string(replies.DescriptionBytes, 'd').c_str());
  }
  if (property != "ExecStart") return -EINVAL;
  // ExecStart nests a variant, an array and a struct; the inner string array is opened and closed
  // on its own, and the three closes at the end undo the outer containers in reverse order, giving
  // one record with ExecArguments copies of argument.
  int result = sd_bus_message_open_container(reply, 'v', "a(sasbttttuii)");
  if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "(sasbttttuii)");
  if (result >= 0) result = sd_bus_message_open_container(reply, 'r', "sasbttttuii");
  if (result >= 0) result = sd_bus_message_append(reply, "s", "/bin/program");
  if (result >= 0) result = sd_bus_message_open_container(reply, 'a', "s");
  const std::string argument(replies.ExecArgumentBytes, 'a');
  // The first failing append ends the loop and its negative result falls through every later step.
  for (std::size_t index = 0; result >= 0 && index < replies.ExecArguments; ++index) {
    result = sd_bus_message_append(reply, "s", argument.c_str());
  }
  if (result >= 0) result = sd_bus_message_close_container(reply);
  if (result >= 0) result = sd_bus_message_append(reply, "bttttuii", 0, 0ull, 0ull, 0ull, 0ull, 0u, 0, 0);
  for (int level = 0; result >= 0 && level < 3; ++level) result = sd_bus_message_close_container(reply);
  return result;
}

}  // namespace

// One socket end becomes an anonymous server bus whose filter answers every incoming message, the
// other an anonymous client bus handed to TBusConnection; the filter is added before sd_bus_start
// so even the first call reaches Answer.
TFakeBusPeer::TFakeBusPeer(TFakeManagerReplies replies) : FReplies(replies) {
  int sockets[2];
  Check(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), "socketpair");
  sd_bus* raw = nullptr;
  Check(sd_bus_new(&raw), "sd_bus_new");
  FServer.reset(raw);
  sd_id128_t id;
  Check(sd_id128_randomize(&id), "sd_id128_randomize");
  Check(sd_bus_set_fd(FServer.get(), sockets[0], sockets[0]), "sd_bus_set_fd");
  Check(sd_bus_set_server(FServer.get(), 1, id), "sd_bus_set_server");
  Check(sd_bus_set_anonymous(FServer.get(), 1), "sd_bus_set_anonymous");
  Check(sd_bus_add_filter(FServer.get(), nullptr, &TFakeBusPeer::Answer, this), "sd_bus_add_filter");
  Check(sd_bus_start(FServer.get()), "sd_bus_start");

  raw = nullptr;
  Check(sd_bus_new(&raw), "sd_bus_new");
  TSdBusPtr client(raw);
  Check(sd_bus_set_fd(client.get(), sockets[1], sockets[1]), "sd_bus_set_fd");
  Check(sd_bus_set_anonymous(client.get(), 1), "sd_bus_set_anonymous");
  Check(sd_bus_start(client.get()), "sd_bus_start");
  FConnection = std::make_unique<TBusConnection>("fake", std::move(client));
  // The serving thread starts last, once FServer and FConnection are both set, since Serve works
  // on FServer.
  FThread = std::thread([this] { Serve(); });
}

// Serve checks FStop at the top of each turn, and its wait lasts at most 50 ms, so the join
// returns shortly after.
TFakeBusPeer::~TFakeBusPeer() {
  FStop = true;
  FThread.join();
}

std::set<std::string> TFakeBusPeer::Rules() const {
  const std::lock_guard lock(FLock);
  return FRules;
}

bool TFakeBusPeer::Subscribed() const {
  const std::lock_guard lock(FLock);
  return FSubscribed;
}

// Queued signals go out on the serving thread's next turn, not from within this call.
void TFakeBusPeer::Emit(TFakeUnitSignal signal) {
  const std::lock_guard lock(FLock);
  FToEmit.push_back(std::move(signal));
}

// Each turn swaps the queue out under the lock, so Emit is never blocked while signals are sent,
// then processes one incoming message, and waits only when nothing was processed.
void TFakeBusPeer::Serve() {
  while (!FStop) {
    std::vector<TFakeUnitSignal> signals;
    {
      const std::lock_guard lock(FLock);
      signals.swap(FToEmit);
    }
    for (const TFakeUnitSignal& signal : signals) {
      sd_bus_message* raw = nullptr;
      if (sd_bus_message_new_signal(FServer.get(), &raw, signal.Path.c_str(), "org.freedesktop.DBus.Properties",
                                    "PropertiesChanged") < 0) {
        continue;
      }
      const TSdBusMessagePtr message(raw);
      // The sender is set to whatever the test gives; the body carries the Unit interface name,
      // three changed properties and an empty list of invalidated ones, the trailing 0.
      if (sd_bus_message_set_sender(raw, signal.Sender.c_str()) >= 0 &&
          sd_bus_message_append(raw, "sa{sv}as", "org.freedesktop.systemd1.Unit", 3, "ActiveState", "s",
                                signal.ActiveState.c_str(), "SubState", "s", signal.SubState.c_str(), "Job", "(uo)", 0u,
                                "/", 0) >= 0) {
        sd_bus_send(FServer.get(), raw, nullptr);
      }
    }
    // Positive means a message was handled, zero means none was waiting, and negative ends
    // serving.
    const int processed = sd_bus_process(FServer.get(), nullptr);
    if (processed < 0) break;  // the backend hung up
    if (processed == 0) sd_bus_wait(FServer.get(), 50000);
  }
}

// Returning 0 leaves a message unhandled, returning 1 consumes it; match and subscription calls
// are recorded but get no reply, and a method call of any other unrecognised member gets an empty
// return.
int TFakeBusPeer::Answer(sd_bus_message* call, void* userdata, sd_bus_error*) {
  auto* peer = static_cast<TFakeBusPeer*>(userdata);
  const TFakeManagerReplies& replies = peer->FReplies;
  if (sd_bus_message_is_method_call(call, nullptr, nullptr) <= 0) return 0;
  const std::string member = sd_bus_message_get_member(call);
  if (member == "AddMatch" || member == "RemoveMatch") {
    const char* rule = nullptr;
    if (sd_bus_message_read(call, "s", &rule) < 0) return 0;
    const std::lock_guard lock(peer->FLock);
    if (member == "AddMatch") {
      // Rules are a set: adding one twice stores it once, and a single RemoveMatch removes it.
      peer->FRules.insert(rule);
    } else {
      peer->FRules.erase(rule);
    }
    return 1;
  }
  if (member == "Subscribe" || member == "Unsubscribe") {
    const std::lock_guard lock(peer->FLock);
    // Subscribe sets the flag and Unsubscribe clears it, however many times either was called.
    peer->FSubscribed = member == "Subscribe";
    return 1;
  }
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_return(call, &raw) < 0) return 0;
  const TSdBusMessagePtr reply(raw);
  int result = 0;
  if (member == "ListUnitsByPatterns") {
    result = sd_bus_message_open_container(reply.get(), 'a', "(ssssssouso)");
    // Returns LoadedUnits entries whatever patterns the call carries.
    for (std::size_t index = 0; result >= 0 && index < replies.LoadedUnits; ++index) {
      result = sd_bus_message_append(reply.get(), "(ssssssouso)", UnitName("loaded", index, replies.NameBytes).c_str(),
                                     "Loaded", "loaded", "active", "running", "", "/o", 0u, "", "/");
    }
    if (result >= 0) result = sd_bus_message_close_container(reply.get());
  } else if (member == "ListUnitsByNames") {
    // One entry for each name asked about, under a name of the test's size.
    char** names = nullptr;
    // The names are only counted, each copy being freed as it is passed.
    if (sd_bus_message_read_strv(call, &names) < 0) return 0;
    std::size_t count = 0;
    for (char** name = names; name != nullptr && *name != nullptr; ++name, ++count) std::free(*name);
    std::free(names);
    result = sd_bus_message_open_container(reply.get(), 'a', "(ssssssouso)");
    for (std::size_t index = 0; result >= 0 && index < count; ++index) {
      result = sd_bus_message_append(reply.get(), "(ssssssouso)", UnitName("listed", index, replies.NameBytes).c_str(),
                                     "Listed", "loaded", "active", "running", "", "/o", 0u, "", "/");
    }
    if (result >= 0) result = sd_bus_message_close_container(reply.get());
  } else if (member == "ListUnitFilesByPatterns") {
    result = sd_bus_message_open_container(reply.get(), 'a', "(ss)");
    for (std::size_t index = 0; result >= 0 && index < replies.UnitFiles; ++index) {
      const std::string path = "/lib/systemd/system/" + UnitName("file", index, replies.NameBytes);
      result = sd_bus_message_append(reply.get(), "(ss)", path.c_str(), "enabled");
    }
    if (result >= 0) result = sd_bus_message_close_container(reply.get());
  } else if (member == "GetNameOwner") {
    ++peer->FOwnerQuestions;
    result = sd_bus_message_append(reply.get(), "s", ManagerOwner);
  } else if (member == "Get") {
    const char* interface = nullptr;
    const char* property = nullptr;
    // The interface is read but ignored; the answer depends on the property name alone.
    if (sd_bus_message_read(call, "ss", &interface, &property) < 0) return 0;
    ++peer->FGetCalls;
    result = AppendProperty(reply.get(), property, replies);
  }
  // A reply that failed to build is dropped, yet the call is still consumed, so the caller
  // receives no answer.
  if (result >= 0) sd_bus_send(peer->FServer.get(), reply.get(), nullptr);
  return 1;
}

}  // namespace zelkor::testing
