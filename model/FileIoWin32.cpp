// File access on Windows: wide-character calls with UTF-8 names converted at the edge, the system's
// own error texts, and a replacement that renames a flushed temporary file over the old one.

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "FileIo.h"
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

// A new, empty file next to a target, which no one else uses; deleted again unless the rename took
// it over.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::wstring& target) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
      FPath = target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter++);
      FFile = CreateFileW(FPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (FFile != INVALID_HANDLE_VALUE) return;
      const DWORD error = GetLastError();
      FPath.clear();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) RaiseSystemError(error);
    }
    RaiseSystemError(ERROR_FILE_EXISTS);
  }
  ~TTemporaryFile() {
    Close();
    if (!FPath.empty()) DeleteFileW(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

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
};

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

}  // namespace

std::string ReadWholeFile(const std::string& fileName) {
  const std::wstring name = SystemFileName(fileName);
  // A directory cannot be opened this way: the system answers "access denied".
  TScopedFile file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) RaiseLastError();

  std::string contents;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0) contents.reserve(static_cast<std::size_t>(size.QuadPart));
  std::vector<char> buffer(65536);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) RaiseLastError();
    if (got == 0) break;
    contents.append(buffer.data(), got);
  }
  return contents;
}

// The existing file is one we may write, as a plain truncating save would require; the replacement
// takes over its attributes (hidden, archive …). A read-only or locked file is refused.
void ReplaceFileContents(const std::string& fileName, std::string_view bytes) {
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

  TTemporaryFile temporary(target);
  WriteAll(temporary.Handle(), bytes);
  if (!FlushFileBuffers(temporary.Handle())) RaiseLastError();
  if (const DWORD error = temporary.Close(); error != 0) RaiseSystemError(error);
  if (keptAttributes != 0) SetFileAttributesW(temporary.Path().c_str(), keptAttributes);

  // Write-through: the call returns only once the rename is on disk.
  if (!MoveFileExW(temporary.Path().c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    RaiseLastError();
  }
  temporary.Release();
}

bool FileExists(const std::string& fileName) {
  if (win32::HasEmbeddedNul(fileName)) return false;
  const std::wstring name = win32::WideFromUtf8(fileName);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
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
