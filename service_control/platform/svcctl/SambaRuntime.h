// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's one use of Samba's client libraries: initialised once, with one event context and
// one configuration, and a lock that every use takes, since the libraries are not thread-safe.

#include <mutex>

struct tevent_context;
struct loadparm_context;

namespace zelkor::svcctl {

struct TSambaRuntime {
  void* Memory = nullptr;
  tevent_context* Events = nullptr;
  loadparm_context* Config = nullptr;
};

// Nothing when Samba's libraries could not be initialised (then no Windows machine is reached).
TSambaRuntime* SambaRuntime();
std::recursive_mutex& SambaLock();

}  // namespace zelkor::svcctl
