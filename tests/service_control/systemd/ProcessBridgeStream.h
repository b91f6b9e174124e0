// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program started on two pipes, as a bridge stream: systemd-stdio-bridge itself, or ssh running
// it on the loopback sshd, as the Windows program runs its ssh client. Its standard error goes to a
// file whose last lines are the stream's trouble. The program is ended (by its own id) and reaped
// when the stream goes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/bridge/BridgedSystemd.h"
#include "platform/systemd/SshLog.h"

// Passed to posix_spawnp so the child gets this process's environment, including the PATH that
// posix_spawnp searches for the program's name.
extern char** environ;

namespace zelkor::testing {

// Gives the time left before the deadline in whole milliseconds, clamped at zero so that a passed
// deadline makes poll return at once instead of waiting without end. For example, 0.7 ms left
// truncates to 0, and 3 ms past the deadline gives -3, which becomes 0.
inline int MillisecondsLeft(TDeadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// Owns one descriptor and closes it when destroyed; -1 means none. Copying is deleted so that each
// descriptor is closed only once.
class TFileDescriptor {
 public:
  explicit TFileDescriptor(int descriptor = -1) : FDescriptor(descriptor) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() {
    if (FDescriptor >= 0) ::close(FDescriptor);
  }
  int Get() const { return FDescriptor; }

 private:
  int FDescriptor;
};

class TProcessBridgeStream : public TBridgeStream {
 public:
  // command may name FErrorLogMark as an argument: it stands for the error log's path (ssh -E).
  explicit TProcessBridgeStream(std::vector<std::string> command) : FErrorLog(TSshLog::Create()) {
    // Without an error log nothing is spawned: FProcess stays -1, and Started reports false.
    if (!FErrorLog) return;
    for (std::string& argument : command) {
      if (argument == ErrorLogMark) argument = FErrorLog->Path();
    }
    int input[2];
    int output[2];
    // The pipes are close-on-exec so that only the ends duplicated onto 0 and 1 reach the child,
    // because dup2 clears the flag on the new descriptor.
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    // The child's ends are closed in this process when the constructor returns, after the spawn.
    // From then on only the child holds them, so its exit gives Read end of input and gives Write
    // EPIPE.
    TFileDescriptor childInput(input[0]);
    FWrite = std::make_unique<TFileDescriptor>(input[1]);
    if (::pipe2(output, O_CLOEXEC) != 0) return;
    TFileDescriptor childOutput(output[1]);
    FRead = std::make_unique<TFileDescriptor>(output[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // Standard error is opened in the child for appending, without O_CREAT, so the log's file must
    // already exist.
    posix_spawn_file_actions_addopen(&actions, 2, FErrorLog->Path().c_str(), O_WRONLY | O_APPEND, 0);
    std::vector<char*> arguments;
    // posix_spawnp takes non-const pointers. The strings stay in command, which lives until the
    // call returns.
    for (const std::string& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    // posix_spawnp returns an error number rather than setting FProcess, so FProcess is reset to
    // -1 here to keep Started false.
    if (::posix_spawnp(&FProcess, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) FProcess = -1;
    posix_spawn_file_actions_destroy(&actions);
  }

  // Closes both pipes first, so the child sees its input end and can exit by itself. It is then
  // polled 50 times, 20 ms apart (about 1 s), before SIGKILL. The final blocking waitpid reaps the
  // child either way.
  ~TProcessBridgeStream() override {
    FWrite.reset();
    FRead.reset();
    if (FProcess <= 0) return;
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (::waitpid(FProcess, nullptr, WNOHANG) == FProcess) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(FProcess, SIGKILL);
    ::waitpid(FProcess, nullptr, 0);
  }
  TProcessBridgeStream(const TProcessBridgeStream&) = delete;
  TProcessBridgeStream& operator=(const TProcessBridgeStream&) = delete;

  // Replaced by the log's path wherever a whole argument equals it; for example, ssh -E followed
  // by this mark.
  static constexpr char ErrorLogMark[] = "<error log>";

  bool Started() const { return FProcess > 0; }
  pid_t Process() const { return FProcess; }

  // Polls once and reads once, so it may return fewer bytes than the buffer holds. received is set
  // only on Ok. A closed writer makes poll report ready and read return 0, which gives Ended.
  TStreamResult Read(std::span<std::uint8_t> buffer, std::size_t& received, TDeadline deadline) override {
    pollfd ready{FRead->Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, MillisecondsLeft(deadline));
    if (polled == 0) return TStreamResult::TimedOut;
    if (polled < 0) return TStreamResult::Failed;
    const ssize_t count = ::read(FRead->Get(), buffer.data(), buffer.size());
    if (count == 0) return TStreamResult::Ended;
    if (count < 0) return TStreamResult::Failed;
    received = static_cast<std::size_t>(count);
    return TStreamResult::Ok;
  }

  // Loops until every byte is written. Each poll gets only what is left of the same deadline, and
  // a partial write advances the span by the count written.
  TStreamResult Write(std::span<const std::uint8_t> bytes, TDeadline deadline) override {
    while (!bytes.empty()) {
      pollfd ready{FWrite->Get(), POLLOUT, 0};
      const int polled = ::poll(&ready, 1, MillisecondsLeft(deadline));
      if (polled == 0) return TStreamResult::TimedOut;
      if (polled < 0) return TStreamResult::Failed;
      const ssize_t count = ::write(FWrite->Get(), bytes.data(), bytes.size());
      // EPIPE means the child has closed its input, and this is reported as the stream's end.
      if (count < 0) return errno == EPIPE ? TStreamResult::Ended : TStreamResult::Failed;
      bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return TStreamResult::Ok;
  }

  // Gives the error log's last lines, or an empty string when no log could be made.
  std::string TroubleText() override { return FErrorLog ? FErrorLog->LastWords() : std::string(); }

 private:
  std::unique_ptr<TSshLog> FErrorLog;
  std::unique_ptr<TFileDescriptor> FWrite;
  std::unique_ptr<TFileDescriptor> FRead;
  // Stays -1 unless the spawn succeeded.
  pid_t FProcess = -1;
};

}  // namespace zelkor::testing
