// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/SshBridgeStream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ManagerTrouble.h"
#include "platform/win32/OwnedHandle.h"
#include "platform/win32/SshCommandLine.h"
#include "platform/win32/WideText.h"

namespace zelkor::win32 {
namespace {

constexpr DWORD PipeBufferBytes = 64 * 1024;
// ssh's last lines, as the Linux program tells them.
constexpr int TroubleLines = 2;
// How long the reason waits for the rest of what an ended ssh wrote on its standard error.
constexpr DWORD LastWordsWaitMs = 1000;

std::string SystemMessage(DWORD error) {
  wchar_t text[512] = {};
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                      static_cast<DWORD>(std::size(text)), nullptr);
  if (length == 0) return "error " + std::to_string(error);
  return LastWords(Utf8FromWide(text), 1);
}

// The milliseconds left until the deadline, rounded up so that a wait never ends before it; INFINITE
// for a deadline that never comes.
DWORD MillisecondsUntil(TDeadline deadline) {
  if (deadline == TDeadline::max()) return INFINITE;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= TDeadline::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<DWORD>(std::min<std::int64_t>(ms, INFINITE - 1));
}

bool IsPipeEnd(DWORD error) {
  return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA || error == ERROR_PIPE_NOT_CONNECTED ||
         error == ERROR_HANDLE_EOF;
}

// Our end of one of ssh's standard streams: an overlapped named pipe, so that every transfer can be
// given up at its deadline (an anonymous pipe's ReadFile waits for as long as the writer is silent).
class TPipeEnd {
 public:
  TOwnedHandle Handle;

  bool Prepare() {
    FEvent.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    return static_cast<bool>(FEvent);
  }

  // One ReadFile or WriteFile, waited for until the deadline or until stop (when given) is set.
  TStreamResult Transfer(bool reading, void* bytes, DWORD size, DWORD& done, TDeadline deadline,
                         HANDLE stop = nullptr) {
    done = 0;
    OVERLAPPED overlapped{};
    overlapped.hEvent = FEvent.Get();
    ResetEvent(overlapped.hEvent);
    const BOOL started = reading ? ReadFile(Handle.Get(), bytes, size, nullptr, &overlapped)
                                 : WriteFile(Handle.Get(), bytes, size, nullptr, &overlapped);
    if (!started) {
      const DWORD error = GetLastError();
      if (error != ERROR_IO_PENDING) return IsPipeEnd(error) ? TStreamResult::Ended : TStreamResult::Failed;
      const HANDLE waits[] = {overlapped.hEvent, stop};
      const DWORD waited = WaitForMultipleObjects(stop == nullptr ? 1 : 2, waits, FALSE, MillisecondsUntil(deadline));
      // Given up: the system is told to drop the transfer, whose end comes at once; a transfer that
      // finished meanwhile keeps its bytes.
      if (waited != WAIT_OBJECT_0) CancelIoEx(Handle.Get(), &overlapped);
    }
    DWORD transferred = 0;
    if (!GetOverlappedResult(Handle.Get(), &overlapped, &transferred, TRUE)) {
      const DWORD error = GetLastError();
      if (error == ERROR_OPERATION_ABORTED) return TStreamResult::TimedOut;
      return IsPipeEnd(error) ? TStreamResult::Ended : TStreamResult::Failed;
    }
    done = transferred;
    return TStreamResult::Ok;
  }

 private:
  TOwnedHandle FEvent;
};

// A pipe for one of ssh's standard streams: our overlapped end, and ssh's end, inheritable and
// synchronous as a console program expects. A fresh name of this process's own each time.
bool CreateStreamPipe(bool sshWrites, TPipeEnd& ours, TOwnedHandle& theirs) {
  static std::atomic<unsigned> Counter{0};
  wchar_t name[96];
  std::swprintf(name, std::size(name), L"\\\\.\\pipe\\zelkor-ssh-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()),
                ++Counter);
  const DWORD direction = sshWrites ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND;
  ours.Handle.Reset(CreateNamedPipeW(name, direction | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                     PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                     PipeBufferBytes, PipeBufferBytes, 0, nullptr));
  if (!ours.Handle || !ours.Prepare()) return false;
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  // The rights an anonymous pipe's ends have.
  const DWORD access = sshWrites ? GENERIC_WRITE | FILE_READ_ATTRIBUTES : GENERIC_READ | FILE_WRITE_ATTRIBUTES;
  theirs.Reset(CreateFileW(name, access, 0, &inheritable, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return static_cast<bool>(theirs);
}

// The attribute list of a CreateProcessW that lets the child inherit the handles named, no others.
class TInheritedHandles {
 public:
  explicit TInheritedHandles(std::vector<HANDLE> handles) : FHandles(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    FStorage.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(FStorage.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    FList = list;
    if (!UpdateProcThreadAttribute(FList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, FHandles.data(),
                                   FHandles.size() * sizeof(HANDLE), nullptr, nullptr))
      FError = GetLastError();
  }
  TInheritedHandles(const TInheritedHandles&) = delete;
  TInheritedHandles& operator=(const TInheritedHandles&) = delete;
  ~TInheritedHandles() {
    if (FList != nullptr) DeleteProcThreadAttributeList(FList);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST List() const { return FError == ERROR_SUCCESS ? FList : nullptr; }

 private:
  std::vector<HANDLE> FHandles;  // the attribute points into it
  std::vector<std::uint64_t> FStorage;
  LPPROC_THREAD_ATTRIBUTE_LIST FList = nullptr;
  DWORD FError = ERROR_SUCCESS;
};

class TSshBridgeStream final : public TBridgeStream {
 public:
  TSshBridgeStream(TOwnedHandle job, TOwnedHandle process, TPipeEnd input, TPipeEnd output, TPipeEnd errors)
      : FJob(std::move(job)), FProcess(std::move(process)), FInput(std::move(input)), FOutput(std::move(output)),
        FErrors(std::move(errors)), FStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        FErrorsEnded(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    FErrorsReader = std::thread([this] { DrainErrors(); });
  }

  ~TSshBridgeStream() override {
    // ssh and anything it started end with the job; the drain then sees its pipe end, or the stop.
    TerminateJobObject(FJob.Get(), 1);
    SetEvent(FStop.Get());
    FErrorsReader.join();
  }

  TStreamResult Read(std::span<std::uint8_t> buffer, std::size_t& received, TDeadline deadline) override {
    received = 0;
    if (buffer.empty()) return TStreamResult::Ok;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), PipeBufferBytes));
    for (;;) {
      DWORD done = 0;
      const TStreamResult result = FOutput.Transfer(true, buffer.data(), size, done, deadline);
      if (result != TStreamResult::Ok) {
        if (result == TStreamResult::Ended) FOutputEnded = true;
        return result;
      }
      // A write of no bytes on the far end reads as no bytes here: not yet an answer.
      if (done > 0) {
        received = done;
        return TStreamResult::Ok;
      }
      if (MillisecondsUntil(deadline) == 0) return TStreamResult::TimedOut;
    }
  }

  TStreamResult Write(std::span<const std::uint8_t> bytes, TDeadline deadline) override {
    while (!bytes.empty()) {
      const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), PipeBufferBytes));
      DWORD done = 0;
      // WriteFile does not change the bytes; its prototype is shared with ReadFile's here.
      const TStreamResult result =
          FInput.Transfer(false, const_cast<std::uint8_t*>(bytes.data()), size, done, deadline);
      if (result != TStreamResult::Ok) return result;
      bytes = bytes.subspan(done);
      if (done == 0 && MillisecondsUntil(deadline) == 0) return TStreamResult::TimedOut;
    }
    return TStreamResult::Ok;
  }

  std::string TroubleText() override {
    // An ssh that ended (its output did, or it did) may still have its last words in the pipe: they
    // are what the user wants to read, so they are waited for, briefly.
    if (FOutputEnded || WaitForSingleObject(FProcess.Get(), 0) == WAIT_OBJECT_0)
      WaitForSingleObject(FErrorsEnded.Get(), LastWordsWaitMs);
    const std::lock_guard lock(FTailLock);
    return FTail.LastWords(TroubleLines);
  }

 private:
  void DrainErrors() {
    char bytes[512];
    for (;;) {
      DWORD done = 0;
      const TStreamResult result = FErrors.Transfer(true, bytes, sizeof(bytes), done, TDeadline::max(), FStop.Get());
      if (result != TStreamResult::Ok) break;
      const std::lock_guard lock(FTailLock);
      FTail.Append(std::string_view(bytes, done));
    }
    SetEvent(FErrorsEnded.Get());
  }

  TOwnedHandle FJob;
  TOwnedHandle FProcess;
  TPipeEnd FInput;
  TPipeEnd FOutput;
  TPipeEnd FErrors;
  TOwnedHandle FStop;
  TOwnedHandle FErrorsEnded;
  std::mutex FTailLock;
  TOutputTail FTail;
  std::atomic<bool> FOutputEnded{false};  // the reason may be asked on another thread than the reads
  std::thread FErrorsReader;  // last: it starts once everything it reads is in place
};

}  // namespace

std::optional<std::wstring> FindSystemSsh(std::string& whyNot) {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    whyNot = "Cannot tell where Windows is installed: " + SystemMessage(GetLastError());
    return std::nullopt;
  }
  std::wstring path(system, length);
  path += L"\\OpenSSH\\ssh.exe";
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    whyNot = "Windows' ssh client is not installed (there is no " + Utf8FromWide(path) +
             "): add the optional feature \"OpenSSH Client\" (Settings, Apps, Optional features) to watch Linux "
             "machines";
    return std::nullopt;
  }
  return path;
}

std::unique_ptr<TBridgeStream> OpenSshBridge(const std::string& sshDestination, TDeadline /*deadline*/,
                                             std::string& whyNot) {
  const std::optional<std::wstring> ssh = FindSystemSsh(whyNot);
  if (!ssh) return nullptr;
  if (HasEmbeddedNul(sshDestination)) {
    whyNot = "The machine's name holds a NUL";
    return nullptr;
  }

  const auto failed = [&whyNot](const char* what) {
    whyNot = std::string(what) + ": " + SystemMessage(GetLastError());
    return nullptr;
  };
  TPipeEnd input, output, errors;
  TOwnedHandle sshInput, sshOutput, sshErrors;
  if (!CreateStreamPipe(false, input, sshInput) || !CreateStreamPipe(true, output, sshOutput) ||
      !CreateStreamPipe(true, errors, sshErrors))
    return failed("Cannot make the pipes to ssh");

  TOwnedHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) return failed("Cannot make a job object for ssh");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
    return failed("Cannot make a job object for ssh");

  const TInheritedHandles inherited({sshInput.Get(), sshOutput.Get(), sshErrors.Get()});
  if (inherited.List() == nullptr) return failed("Cannot limit what ssh inherits");
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = sshInput.Get();
  startup.StartupInfo.hStdOutput = sshOutput.Get();
  startup.StartupInfo.hStdError = sshErrors.Get();
  startup.lpAttributeList = inherited.List();
  std::wstring commandLine = WideFromUtf8(SshBridgeCommandLine(Utf8FromWide(*ssh), sshDestination));
  PROCESS_INFORMATION started{};
  // Suspended until it is in the job, so that nothing it starts can escape the job.
  if (!CreateProcessW(ssh->c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_NO_WINDOW | CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                      &startup.StartupInfo, &started))
    return failed("Cannot start ssh");
  TOwnedHandle process(started.hProcess);
  const TOwnedHandle thread(started.hThread);
  if (!AssignProcessToJobObject(job.Get(), process.Get())) {
    const DWORD error = GetLastError();
    TerminateProcess(process.Get(), 1);
    SetLastError(error);
    return failed("Cannot put ssh in a job object");
  }
  ResumeThread(thread.Get());
  // ssh's ends now belong to ssh alone: the pipes end when it does.
  sshInput.Reset();
  sshOutput.Reset();
  sshErrors.Reset();
  return std::make_unique<TSshBridgeStream>(std::move(job), std::move(process), std::move(input), std::move(output),
                                            std::move(errors));
}

}  // namespace zelkor::win32
