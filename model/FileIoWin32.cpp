// SPDX-License-Identifier: GPL-3.0-or-later
// File access on Windows: wide-character calls with UTF-8 names converted at the edge, the system's
// own error texts, and a replacement that renames a flushed temporary file over the old one.

#include <windows.h>

#include <aclapi.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FileIo.h"
#include "TemporaryFileName.h"
#include "platform/win32/WideText.h"

namespace zelkor {
namespace {

// The system's text for an error code, as one line without the closing period (like strerror's).
std::string SystemErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "System error " + std::to_string(code);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.pop_back();
  return win32::Utf8FromWide(text);
}

[[noreturn]] void RaiseSystemError(DWORD code) { throw TFileSystemError(SystemErrorText(code)); }
[[noreturn]] void RaiseLastError() { RaiseSystemError(GetLastError()); }

// A file name for the wide calls. A NUL inside the name would make the system address another file.
std::wstring SystemFileName(const std::string& fileName) {
  if (win32::HasEmbeddedNul(fileName)) RaiseSystemError(ERROR_INVALID_NAME);
  return win32::WideFromUtf8(fileName);
}

// A file handle closed on every path.
class TScopedFile {
 public:
  explicit TScopedFile(HANDLE handle) : FHandle(handle) {}
  ~TScopedFile() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
  }
  TScopedFile(const TScopedFile&) = delete;
  TScopedFile& operator=(const TScopedFile&) = delete;

  HANDLE Get() const { return FHandle; }
  bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE FHandle;
};

// Whose process numbers this process's belong to: this machine.
std::uint64_t ThisInstance() {
  static const std::uint64_t instance = [] {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length)) length = 0;
    return InstanceHash(win32::Utf8FromWide(std::wstring(name, length)));
  }();
  return instance;
}

bool ProcessRuns(std::uint64_t pid) {
  if (pid == GetCurrentProcessId()) return true;
  if (pid > MAXDWORD) return false;
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // Refused access means it runs under someone else; only an unknown number means it is gone.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD exitCode = 0;
  const bool runs = !GetExitCodeProcess(process, &exitCode) || exitCode == STILL_ACTIVE;
  CloseHandle(process);
  return runs;
}

// A new, empty file next to a target under a temporary name (TemporaryFileName.h), opened without
// sharing so that no one, a cleaning save included, can remove it while it is written; deleted again
// unless the rename took it over.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::wstring& target) {
    const std::string targetUtf8 = win32::Utf8FromWide(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
      FPath = win32::WideFromUtf8(TemporaryFileName(targetUtf8, ThisTemporaryFileOwner(), RandomTemporaryFileUnique()));
      FFile = CreateFileW(FPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (FFile != INVALID_HANDLE_VALUE) return;
      FError = GetLastError();
      FPath.clear();
      if (FError != ERROR_FILE_EXISTS && FError != ERROR_ALREADY_EXISTS) return;
    }
  }
  ~TTemporaryFile() {
    Close();
    if (!FPath.empty()) DeleteFileW(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  // Whether the file was created; else CreateError tells why.
  bool Created() const { return FFile != INVALID_HANDLE_VALUE || !FPath.empty(); }
  DWORD CreateError() const { return FError; }
  HANDLE Handle() const { return FFile; }
  const std::wstring& Path() const { return FPath; }
  // Closes now; the error of the close itself, or 0.
  DWORD Close() {
    if (FFile == INVALID_HANDLE_VALUE) return 0;
    const BOOL closed = CloseHandle(FFile);
    FFile = INVALID_HANDLE_VALUE;
    return closed ? 0 : GetLastError();
  }
  void Release() { FPath.clear(); }

 private:
  std::wstring FPath;
  HANDLE FFile = INVALID_HANDLE_VALUE;
  DWORD FError = ERROR_FILE_EXISTS;
};

std::wstring LeafOf(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring DirectoryPartOf(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

std::int64_t AgeInSeconds(const FILETIME& written) {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  };
  return (ticks(now) - ticks(written)) / 10000000;
}

// Removes the temporary files of earlier saves of target that were abandoned (a save killed before
// its rename). Best effort; a file some saver still holds open cannot be deleted anyway.
void RemoveAbandonedTemporaryFiles(const std::wstring& target) {
  const std::wstring directory = DirectoryPartOf(target);
  const std::string leaf = win32::Utf8FromWide(LeafOf(target));
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((target + L".~zsm-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
    const std::optional<TTemporaryFileOwner> owner = ParseTemporaryFileName(win32::Utf8FromWide(found.cFileName), leaf);
    if (!owner) continue;
    const bool runs = owner->Instance == ThisInstance() && ProcessRuns(owner->Pid);
    if (IsAbandonedTemporaryFile(*owner, ThisInstance(), runs, AgeInSeconds(found.ftLastWriteTime))) {
      DeleteFileW((directory + found.cFileName).c_str());
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

// Errors of creating or renaming a file that mean the directory refuses us while the file itself may
// still be writable.
bool DirectoryRefuses(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT; }

std::wstring FullPath(const std::wstring& name) {
  const DWORD needed = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) RaiseLastError();
  std::vector<wchar_t> buffer(needed);
  const DWORD length = GetFullPathNameW(name.c_str(), needed, buffer.data(), nullptr);
  if (length == 0 || length >= needed) RaiseLastError();
  return std::wstring(buffer.data(), length);
}

// The file a symbolic link ends in, so that a save through a link replaces its target and keeps the
// link. A plain file is its own target.
std::wstring FinalTarget(const std::wstring& fullPath, DWORD attributes, HANDLE openFile) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return fullPath;
  const DWORD needed = GetFinalPathNameByHandleW(openFile, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) RaiseLastError();
  std::vector<wchar_t> buffer(needed + 1);
  const DWORD length = GetFinalPathNameByHandleW(openFile, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= buffer.size()) RaiseLastError();
  return std::wstring(buffer.data(), length);
}

void WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) RaiseLastError();
    if (written == 0) RaiseSystemError(ERROR_DISK_FULL);
    bytes.remove_prefix(written);
  }
}

struct TLocalFree {
  void operator()(void* memory) const { LocalFree(memory); }
};

// The user this process runs as, or nothing when the token cannot be read.
std::optional<std::vector<BYTE>> ThisUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  const TScopedFile tokenCloser(token);
  DWORD needed = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), needed, &needed)) return std::nullopt;
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Whether the open file's owner is this user or the Administrators group (which owns what an
// administrator creates and could change anything anyway). The list decides which machines are
// contacted in the user's name, so one that another user owns is not trusted.
bool IsTrustedOwner(HANDLE file) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &rawDescriptor) != ERROR_SUCCESS) {
    return false;
  }
  const std::unique_ptr<void, TLocalFree> descriptor(rawDescriptor);
  if (owner == nullptr || !IsValidSid(owner)) return false;
  BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
  DWORD administratorsSize = sizeof administrators;
  if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &administratorsSize) &&
      EqualSid(owner, administrators)) {
    return true;
  }
  static const std::optional<std::vector<BYTE>> user = ThisUserSid();
  return user && EqualSid(owner, const_cast<BYTE*>(user->data()));
}

}  // namespace

std::string ReadWholeFile(const std::string& fileName) {
  const std::wstring name = SystemFileName(fileName);
  // A directory cannot be opened this way: the system answers "access denied".
  TScopedFile file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) RaiseLastError();
  if (!IsTrustedOwner(file.Get())) {
    throw TFileSystemError("It belongs to another user, whose list would decide which machines are contacted in your name");
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.Get(), &size) && static_cast<std::uint64_t>(size.QuadPart) > MaximumWholeFileSize) {
    RaiseSystemError(ERROR_FILE_TOO_LARGE);
  }

  // Not reserved from the size: a file can grow while it is read, and the limit is checked as it comes.
  std::string contents;
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) RaiseLastError();
    if (got == 0) break;
    contents.append(buffer.data(), got);
    if (contents.size() > MaximumWholeFileSize) RaiseSystemError(ERROR_FILE_TOO_LARGE);
  }
  return contents;
}

// The earlier design's save: truncate and write the file itself, for a directory that lets us write
// the file but not create or rename files in it. Room for the new bytes is taken first, so that a
// full disk is found before the earlier contents are touched.
void WriteInPlace(const std::wstring& target, std::string_view bytes) {
  TScopedFile file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) RaiseLastError();
  LARGE_INTEGER earlierSize{};
  if (!GetFileSizeEx(file.Get(), &earlierSize)) RaiseLastError();
  LARGE_INTEGER position{};
  if (static_cast<std::uint64_t>(earlierSize.QuadPart) < bytes.size()) {
    position.QuadPart = static_cast<LONGLONG>(bytes.size());
    if (!SetFilePointerEx(file.Get(), position, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
      const DWORD error = GetLastError();
      SetFilePointerEx(file.Get(), earlierSize, nullptr, FILE_BEGIN);
      SetEndOfFile(file.Get());
      RaiseSystemError(error);
    }
  }
  position.QuadPart = 0;
  if (!SetFilePointerEx(file.Get(), position, nullptr, FILE_BEGIN)) RaiseLastError();
  WriteAll(file.Get(), bytes);
  if (!SetEndOfFile(file.Get())) RaiseLastError();
  if (!FlushFileBuffers(file.Get())) RaiseLastError();
}

// The existing file is one we may write, as a plain truncating save would require; the replacement
// takes over its attributes (hidden, archive …). A read-only or locked file is refused.
void ReplaceFileContents(const std::string& fileName, std::string_view bytes) {
  // A file the next load would refuse as too large is not written at all.
  if (bytes.size() > MaximumWholeFileSize) RaiseSystemError(ERROR_FILE_TOO_LARGE);
  std::wstring target = FullPath(SystemFileName(fileName));

  DWORD keptAttributes = 0;
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Refused by its attribute, not only by the open below: a user whom the system lets write anyway
    // (root under Wine, for one) must not overwrite a file marked read-only either.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) RaiseSystemError(ERROR_ACCESS_DENIED);
    TScopedFile probe(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid()) RaiseLastError();
    target = FinalTarget(target, attributes, probe.Get());
    const DWORD targetAttributes = GetFileAttributesW(target.c_str());
    if (targetAttributes != INVALID_FILE_ATTRIBUTES) {
      keptAttributes = targetAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                           FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    RaiseLastError();
  }

  RemoveAbandonedTemporaryFiles(target);

  TTemporaryFile temporary(target);
  if (!temporary.Created()) {
    if (attributes != INVALID_FILE_ATTRIBUTES && DirectoryRefuses(temporary.CreateError())) {
      return WriteInPlace(target, bytes);
    }
    RaiseSystemError(temporary.CreateError());
  }
  WriteAll(temporary.Handle(), bytes);
  if (!FlushFileBuffers(temporary.Handle())) RaiseLastError();
  if (const DWORD error = temporary.Close(); error != 0) RaiseSystemError(error);
  if (keptAttributes != 0) SetFileAttributesW(temporary.Path().c_str(), keptAttributes);

  // Write-through: the call returns only once the rename is on disk.
  if (!MoveFileExW(temporary.Path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (attributes != INVALID_FILE_ATTRIBUTES && DirectoryRefuses(error)) return WriteInPlace(target, bytes);
    RaiseSystemError(error);
  }
  temporary.Release();
}

TTemporaryFileOwner ThisTemporaryFileOwner() { return {ThisInstance(), GetCurrentProcessId()}; }

bool FileExists(const std::string& fileName) {
  if (win32::HasEmbeddedNul(fileName)) return false;
  const std::wstring name = win32::WideFromUtf8(fileName);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) return false;
    RaiseSystemError(error);
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // A link: what counts is the file it ends in.
  TScopedFile target(CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  return target.Valid() && GetFileInformationByHandle(target.Get(), &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ExpandFileName(const std::string& fileName) {
  if (fileName.empty() || win32::HasEmbeddedNul(fileName)) return fileName;
  try {
    return win32::Utf8FromWide(FullPath(win32::WideFromUtf8(fileName)));
  } catch (const TFileSystemError&) {
    return fileName;
  }
}

}  // namespace zelkor
