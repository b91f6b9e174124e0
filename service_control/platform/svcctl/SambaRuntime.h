// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The process's one use of Samba's client libraries: initialised once, with one event context and
// one configuration, and a lock that every use takes, since the libraries are not thread-safe.

#include <signal.h>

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

// Every use of Samba's libraries happens inside one: it holds SambaLock and keeps SIGPIPE away
// from the program while Samba writes to a socket that the server may have closed (Samba writes
// without MSG_NOSIGNAL, and the signal's default ends the program). A SIGPIPE raised meanwhile is
// taken and dropped; the failed write itself tells Samba that the connection is gone.
class TSambaScope {
 public:
  TSambaScope();
  ~TSambaScope();
  TSambaScope(const TSambaScope&) = delete;
  TSambaScope& operator=(const TSambaScope&) = delete;

 private:
  std::unique_lock<std::recursive_mutex> FLock;
  sigset_t FPreviousMask;
  bool FPipeWasPending = false;
};

}  // namespace zelkor::svcctl
