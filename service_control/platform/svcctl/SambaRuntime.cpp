// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SambaRuntime.h"

#include <pthread.h>

#include <ctime>

#include "platform/svcctl/SambaHeaders.h"

namespace zelkor::svcctl {

std::recursive_mutex& SambaLock() {
  static std::recursive_mutex Lock;
  return Lock;
}

namespace {

bool PipeSignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

TSambaScope::TSambaScope() : FLock(SambaLock()) {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &FPreviousMask);
  FPipeWasPending = PipeSignalPending();
}

TSambaScope::~TSambaScope() {
  // Only a SIGPIPE of this scope's own is taken: one that was waiting before belongs to the program.
  if (!FPipeWasPending && PipeSignalPending()) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
}

TSambaRuntime* SambaRuntime() {
  // Made once and kept for the life of the process, as Samba's own global state is.
  static TSambaRuntime* const Runtime = []() -> TSambaRuntime* {
    if (!NT_STATUS_IS_OK(dcerpc_init())) return nullptr;
    static TSambaRuntime runtime;
    runtime.Memory = talloc_named_const(nullptr, 0, "zsm svcctl");
    if (runtime.Memory == nullptr) return nullptr;
    runtime.Events = tevent_context_init(runtime.Memory);
    // The client's settings (signing, protocol versions) from this machine's smb.conf, if any.
    runtime.Config = loadparm_init_global(true);
    if (runtime.Events == nullptr || runtime.Config == nullptr) return nullptr;
    return &runtime;
  }();
  return Runtime;
}

}  // namespace zelkor::svcctl
