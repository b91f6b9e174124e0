// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "FileTrustPosix.h"
#include "TemporaryFileName.h"

namespace zelkor {
namespace {

[[noreturn]] void RaiseSystemError(int code) { throw TFileSystemError(std::strerror(code)); }
[[noreturn]] void RaiseRefusal(const char* reason) { throw TFileSystemError(reason); }

// A file descriptor closed on every path.
class TScopedFd {
 public:
  explicit TScopedFd(int fd) : FFd(fd) {}
  ~TScopedFd() { Close(); }
  TScopedFd(const TScopedFd&) = delete;
  TScopedFd& operator=(const TScopedFd&) = delete;
  TScopedFd& operator=(TScopedFd&& other) noexcept {
    if (this != &other) {
      Close();
      FFd = std::exchange(other.FFd, -1);
    }
    return *this;
  }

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

// A named temporary file, removed unless the rename took it over.
class TTemporaryFile {
 public:
  TTemporaryFile() = default;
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

std::string DirectoryOf(const std::string& path) { return FolderOf(path); }

// The file a chain of symbolic links ends in, even when that file does not exist yet, so that a save
// through a link writes where the link points and keeps the link. A link that lies in a folder other
// users can write is refused: they could point it at any file of ours, or swap a file for one.
std::string FinalLinkTarget(const std::string& fileName) {
  std::string path = fileName;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    if (LiesInSharedFolder(path)) RaiseRefusal(LinkInSharedFolderText);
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

std::string LeafOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FirstLineOf(const char* fileName) {
  std::ifstream in(fileName);
  std::string line;
  std::getline(in, line);
  return line;
}

// Whose process numbers this process's belong to: the boot of this machine and the process-number
// space (a container has its own). Two processes that agree here see each other's numbers alike.
std::uint64_t ThisInstance() {
  static const std::uint64_t instance = [] {
    std::string identity = FirstLineOf("/proc/sys/kernel/random/boot_id");
    if (identity.empty()) {
      // Without /proc the host name has to do; the age bound then covers what it cannot tell apart.
      char host[256] = {};
      ::gethostname(host, sizeof host - 1);
      identity = host;
    }
    char space[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    if (length > 0) identity += std::string(space, static_cast<std::size_t>(length));
    return InstanceHash(identity);
  }();
  return instance;
}

bool ProcessRuns(std::uint64_t pid) {
  if (pid == 0 || pid > static_cast<std::uint64_t>(INT_MAX)) return false;
  if (pid == static_cast<std::uint64_t>(::getpid())) return true;
  // EPERM: it runs, under another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

struct TDirCloser {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// Removes the temporary files of earlier saves of target that were abandoned (a save killed before
// its rename). Best effort: whatever cannot be listed, examined or removed stays.
void RemoveAbandonedTemporaryFiles(const std::string& target) {
  const std::string leaf = LeafOf(target);
  std::unique_ptr<DIR, TDirCloser> directory(::opendir(DirectoryOf(target).c_str()));
  if (!directory) return;
  const int directoryFd = ::dirfd(directory.get());
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(directory.get())) {
    const std::optional<TTemporaryFileOwner> owner = ParseTemporaryFileName(entry->d_name, leaf);
    if (!owner) continue;
    struct stat info {};
    if (::fstatat(directoryFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    const bool runs = owner->Instance == ThisInstance() && ProcessRuns(owner->Pid);
    if (IsAbandonedTemporaryFile(*owner, ThisInstance(), runs, static_cast<std::int64_t>(now - info.st_mtime))) {
      ::unlinkat(directoryFd, entry->d_name, 0);
    }
  }
}

// Errors of creating a file or renaming over one that mean this directory refuses us, while the file
// itself may still be writable: no right to create or rename here, a read-only directory above a
// writable file mounted into it, or a file that is itself a mount point.
bool DirectoryRefuses(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
}

// Writes a new temporary file, gives it the earlier file's mode and owner, and flushes it to disk;
// raises on any failure.
void WriteAndFlush(const TScopedFd& file, std::string_view bytes, mode_t mode, const struct stat* existing) {
  WriteAll(file.Get(), bytes);
  if (::fchmod(file.Get(), mode) != 0) RaiseSystemError(errno);
  if (existing != nullptr && (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())) {
    // Keep the owner when we may; a user without that right keeps the file as their own.
    [[maybe_unused]] const int ignored = ::fchown(file.Get(), existing->st_uid, existing->st_gid);
  }
  if (::fsync(file.Get()) != 0) RaiseSystemError(errno);
}

// The outcome of writing the temporary file: its path, or the error that kept it from being created.
struct TTemporaryOutcome {
  std::string Path;
  int CreateError = 0;
};

#ifdef O_TMPFILE
// Gives an unnamed file a temporary name. Through /proc, which needs no privilege; AT_EMPTY_PATH
// where /proc is missing, which needs it. Empty when neither works.
std::string LinkUnnamed(int fd, const std::string& target) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryFileName(target, ThisTemporaryFileOwner(), RandomTemporaryFileUnique());
    if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return name;
    if (errno == EEXIST) continue;
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return name;
    if (errno == EEXIST) continue;
    return {};
  }
  return {};
}

// An unnamed file holds the bytes until the very last step, so a save killed on the way leaves
// nothing behind: only the moment between naming it and the rename leaves a name, which the next save
// recognises. Empty Path and CreateError 0 when the file system cannot do this.
TTemporaryOutcome WriteUnnamedTemporary(const std::string& target, std::string_view bytes, mode_t mode,
                                        const struct stat* existing) {
  TScopedFd file(::open(DirectoryOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!file.Valid()) {
    // Kernels and file systems without unnamed files answer with one of these.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return {};
    return {{}, errno};
  }
  // Flushed while unnamed; a name given afterwards is a directory change only.
  WriteAndFlush(file, bytes, mode, existing);
  std::string name = LinkUnnamed(file.Get(), target);
  if (name.empty()) return {};
  if (const int error = file.Close(); error != 0) {
    ::unlink(name.c_str());
    RaiseSystemError(error);
  }
  return {std::move(name), 0};
}
#endif

TTemporaryOutcome WriteNamedTemporary(const std::string& target, std::string_view bytes, mode_t mode,
                                      const struct stat* existing) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TemporaryFileName(target, ThisTemporaryFileOwner(), RandomTemporaryFileUnique());
    TScopedFd file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.Valid()) {
      if (errno == EEXIST) continue;
      return {{}, errno};
    }
    TTemporaryFile cleanup(name);
    WriteAndFlush(file, bytes, mode, existing);
    if (const int error = file.Close(); error != 0) RaiseSystemError(error);
    cleanup.Release();
    return {std::move(name), 0};
  }
  return {{}, EEXIST};
}

// The earlier design's save: truncate and write the file itself, for a directory that lets us write
// the file but not create or rename files next to it. Room for the new bytes is taken first, so that
// a full disk is found before the earlier contents are touched; a failure after that (an I/O error)
// leaves the file damaged, and is reported. In a folder others can write, a file with a second name
// is refused: whoever planted that name may have given it to a file of ours elsewhere, which writing
// in place would overwrite (a rename, by contrast, only replaces this name).
void WriteInPlace(TScopedFd& file, std::string_view bytes, const struct stat& existing, bool shared) {
  if (shared && existing.st_nlink > 1) RaiseRefusal(LinkedFileInSharedFolderText);
  const auto earlierSize = static_cast<std::uintmax_t>(existing.st_size);
  if (bytes.size() > earlierSize) {
    const int error = ::posix_fallocate(file.Get(), 0, static_cast<off_t>(bytes.size()));
    if (error != 0 && error != EOPNOTSUPP && error != EINVAL) {
      [[maybe_unused]] const int ignored = ::ftruncate(file.Get(), existing.st_size);
      RaiseSystemError(error);
    }
  }
  if (::lseek(file.Get(), 0, SEEK_SET) != 0) RaiseSystemError(errno);
  WriteAll(file.Get(), bytes);
  if (::ftruncate(file.Get(), static_cast<off_t>(bytes.size())) != 0) RaiseSystemError(errno);
  if (::fsync(file.Get()) != 0) RaiseSystemError(errno);
  if (const int error = file.Close(); error != 0) RaiseSystemError(error);
}

}  // namespace

TTemporaryFileOwner ThisTemporaryFileOwner() { return {ThisInstance(), static_cast<std::uint64_t>(::getpid())}; }

std::string ReadWholeFile(const std::string& fileName) {
  const std::string target = FinalLinkTarget(fileName);
  // Non-blocking, so that a named pipe without a writer cannot hold the program. A link swapped in
  // after FinalLinkTarget looked is not followed where others may write.
  const int noFollow = LiesInSharedFolder(target) ? O_NOFOLLOW : 0;
  TScopedFd file(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | noFollow));
  if (!file.Valid()) {
    if (errno == ELOOP && noFollow != 0) RaiseRefusal(LinkInSharedFolderText);
    RaiseSystemError(errno);
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) RaiseSystemError(errno);
  if (S_ISDIR(info.st_mode)) RaiseSystemError(EISDIR);
  if (!IsTrustedOwner(info)) RaiseRefusal(OthersListText);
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
  // A file the next load would refuse as too large is not written at all.
  if (bytes.size() > MaximumWholeFileSize) RaiseSystemError(EFBIG);
  const std::string target = FinalLinkTarget(fileName);
  const bool shared = LiesInSharedFolder(target);

  // The earlier file must be one we may write, as a plain truncating save would require; this also
  // refuses a directory of that name. The open handle is the one an in-place save writes through, and
  // what it is (type, owner, mode) is read from it, never again from the name, which may have changed.
  mode_t mode = DefaultFileMode();
  struct stat existing {};
  TScopedFd earlier(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | (shared ? O_NOFOLLOW : 0)));
  const bool exists = earlier.Valid();
  if (exists) {
    if (::fstat(earlier.Get(), &existing) != 0) RaiseSystemError(errno);
    // Whoever may plant files here may also have planted this one, with contents or a mode of theirs.
    if (shared && existing.st_uid != ::geteuid()) RaiseRefusal(OthersFileInSharedFolderText);
    if (!S_ISREG(existing.st_mode)) {
      // A device or a pipe: renaming over it would put a plain file in its place (as root even in
      // /dev), so it is written as it stands.
      WriteAll(earlier.Get(), bytes);
      if (const int error = earlier.Close(); error != 0) RaiseSystemError(error);
      return;
    }
    // Only the reading and writing rights of a file of our own carry over: a set-user or set-group
    // bit, or the execute rights, on a file someone else made would come to stand on ours.
    if (existing.st_uid == ::geteuid()) mode = existing.st_mode & 0666;
  } else if (errno == ELOOP && shared) {
    RaiseRefusal(LinkInSharedFolderText);
  } else if (errno != ENOENT) {
    RaiseSystemError(errno);
  }

  RemoveAbandonedTemporaryFiles(target);

  TTemporaryOutcome outcome;
#ifdef O_TMPFILE
  outcome = WriteUnnamedTemporary(target, bytes, mode, exists ? &existing : nullptr);
#endif
  if (outcome.Path.empty() && outcome.CreateError == 0) {
    outcome = WriteNamedTemporary(target, bytes, mode, exists ? &existing : nullptr);
  }
  if (outcome.Path.empty()) {
    if (exists && DirectoryRefuses(outcome.CreateError)) return WriteInPlace(earlier, bytes, existing, shared);
    RaiseSystemError(outcome.CreateError);
  }
  TTemporaryFile cleanup(outcome.Path);

  if (::rename(cleanup.Path().c_str(), target.c_str()) != 0) {
    const int error = errno;
    if (exists && DirectoryRefuses(error)) {
      // A sticky directory where the file is someone else's, or a file mounted on its own: it can be
      // written, not replaced.
      ::unlink(cleanup.Path().c_str());
      cleanup.Release();
      return WriteInPlace(earlier, bytes, existing, shared);
    }
    RaiseSystemError(error);
  }
  cleanup.Release();

  // The rename itself lives in the directory; flushing it is best effort, since the data is safe.
  TScopedFd directory(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.Valid()) ::fsync(directory.Get());
}

bool FileExists(const std::string& fileName) {
  struct stat info {};
  if (::stat(fileName.c_str(), &info) == 0) return !S_ISDIR(info.st_mode);
  if (errno == ENOENT) return false;
  RaiseSystemError(errno);
}

std::string ExpandFileName(const std::string& fileName) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(fileName, error);
  if (error) full = fileName;
  return full.lexically_normal().string();
}

}  // namespace zelkor
