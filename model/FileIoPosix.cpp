#include "FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zelkor {
namespace {

[[noreturn]] void RaiseSystemError(int code) { throw TFileSystemError(std::strerror(code)); }

// A file descriptor closed on every path.
class TScopedFd {
 public:
  explicit TScopedFd(int fd) : FFd(fd) {}
  ~TScopedFd() { Close(); }
  TScopedFd(const TScopedFd&) = delete;
  TScopedFd& operator=(const TScopedFd&) = delete;

  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Closes now and reports the error close itself gives (some file systems report write errors late).
  int Close() {
    if (FFd < 0) return 0;
    const int result = ::close(FFd);
    FFd = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int FFd;
};

// The temporary file, removed unless the rename took it over.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string path) : FPath(std::move(path)) {}
  ~TTemporaryFile() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  const std::string& Path() const { return FPath; }
  void Release() { FPath.clear(); }

 private:
  std::string FPath;
};

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a chain of symbolic links ends in, even when that file does not exist yet, so that a save
// through a link writes where the link points and keeps the link.
std::string FinalLinkTarget(const std::string& fileName) {
  std::string path = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size() - 1);
    if (length < 0) RaiseSystemError(errno);
    std::string target(buffer.data(), static_cast<std::size_t>(length));
    if (target.empty()) RaiseSystemError(ENOENT);
    path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
  }
  RaiseSystemError(ELOOP);
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError(errno);
    }
    if (written == 0) RaiseSystemError(ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

mode_t DefaultFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::string ReadWholeFile(const std::string& fileName) {
  // Non-blocking, so that a named pipe without a writer cannot hold the program.
  TScopedFd file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!file.Valid()) RaiseSystemError(errno);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) RaiseSystemError(errno);
  if (S_ISDIR(info.st_mode)) RaiseSystemError(EISDIR);
  if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > MaximumWholeFileSize) RaiseSystemError(EFBIG);

  std::string contents;
  if (info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
  std::vector<char> buffer(65536);
  for (;;) {
    const ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError(errno);
    }
    if (got == 0) break;
    contents.append(buffer.data(), static_cast<std::size_t>(got));
    if (contents.size() > MaximumWholeFileSize) RaiseSystemError(EFBIG);
  }
  return contents;
}

void ReplaceFileContents(const std::string& fileName, std::string_view bytes) {
  const std::string target = FinalLinkTarget(fileName);

  // The earlier file must be one we may write, as a plain truncating save would require; this also
  // refuses a directory of that name.
  mode_t mode = DefaultFileMode();
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (S_ISDIR(existing.st_mode)) RaiseSystemError(EISDIR);
    TScopedFd probe(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (!probe.Valid()) RaiseSystemError(errno);
    if (!S_ISREG(existing.st_mode)) {
      // A device or a pipe: renaming over it would put a plain file in its place (as root even in
      // /dev), so it is written as it stands.
      WriteAll(probe.Get(), bytes);
      if (const int error = probe.Close(); error != 0) RaiseSystemError(error);
      return;
    }
    mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    RaiseSystemError(errno);
  }

  std::string pattern = target + ".XXXXXX";
  TScopedFd temporary(::mkstemp(pattern.data()));
  if (!temporary.Valid()) RaiseSystemError(errno);
  TTemporaryFile cleanup(pattern);

  WriteAll(temporary.Get(), bytes);
  if (::fchmod(temporary.Get(), mode) != 0) RaiseSystemError(errno);
  if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Keep the owner when we may; a user without that right keeps the file as their own.
    [[maybe_unused]] const int ignored = ::fchown(temporary.Get(), existing.st_uid, existing.st_gid);
  }
  if (::fsync(temporary.Get()) != 0) RaiseSystemError(errno);
  if (const int error = temporary.Close(); error != 0) RaiseSystemError(error);

  if (::rename(cleanup.Path().c_str(), target.c_str()) != 0) RaiseSystemError(errno);
  cleanup.Release();

  // The rename itself lives in the directory; flushing it is best effort, since the data is safe.
  TScopedFd directory(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Valid()) ::fsync(directory.Get());
}

bool FileExists(const std::string& fileName) {
  struct stat info {};
  return ::stat(fileName.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

std::string ExpandFileName(const std::string& fileName) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(fileName, error);
  if (error) full = fileName;
  return full.lexically_normal().string();
}

}  // namespace zelkor
