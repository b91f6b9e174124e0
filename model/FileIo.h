// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File access of the services file, one implementation per platform (FileIoPosix.cpp, FileIoWin32.cpp).
// Every failure is a TFileSystemError whose text is the system's own description of the fault, such as
// "No such file or directory"; callers wrap it into the message the user sees.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelkor {

class TFileSystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most ReadWholeFile reads and ReplaceFileContents writes: far beyond any list of services, it
// keeps a runaway file (a link to an endless device, say) from taking all memory. Saving refuses what
// loading would refuse, so that every file saved loads again.
inline constexpr std::size_t MaximumWholeFileSize = std::size_t{64} << 20;

// The whole contents of the file. Raises TFileSystemError when it cannot be opened or read, and with
// the system's text for "file too large" (POSIX EFBIG, Windows ERROR_FILE_TOO_LARGE) when it holds more
// than MaximumWholeFileSize bytes: a plain file by its size before anything is read, anything else
// (a device, a file that grows) as soon as more has come. Nothing is reserved from the size the file
// claims. Never waits for a writer (a named pipe without one reads as empty).
std::string ReadWholeFile(const std::string& fileName);

// Makes fileName hold exactly bytes, so that at every moment it holds either its earlier contents or
// all of bytes, never a part, wherever the directory allows it:
//  - bytes beyond MaximumWholeFileSize are refused with the "file too large" text;
//  - an existing file must be writable (opened for writing without truncating it), else the call fails;
//  - bytes go to a temporary file in the same directory, which is flushed to disk and then renamed
//    over the file (on Windows MoveFileExW with replace-existing and write-through). On Linux it is an
//    unnamed file (O_TMPFILE) that is given a name only just before the rename, where the file system
//    can; elsewhere it has a name at once. A temporary name says whose it is (TemporaryFileName.h),
//    and every save first removes the abandoned ones a killed save left: those whose process has
//    ended, on this machine, or that are an hour old. A live saver's file is never touched;
//  - when the directory lets us neither create nor rename a file in it (no right to, a read-only
//    directory, a file mounted on its own) but the file itself is writable, the file is written in
//    place, truncated and rewritten, after room for the new bytes was taken. Only an I/O error after
//    that can leave it damaged, and it is reported;
//  - a symbolic link is followed: the file it points to is replaced and the link stays; but in a folder
//    another user can write (sticky or not) neither a link nor a file of someone else's is touched,
//    and the save is refused with a text that says why;
//  - something other than a plain file (a device, a named pipe) cannot be replaced and is written in
//    place, without waiting for a reader;
//  - the replacement keeps the reading and writing rights (at most 0666) of an earlier file of the
//    user's own; a new file, or one of someone else's, gets the usual default ones.
// On any failure (cannot create, short or failed write, full disk, failed flush or rename) raises
// TFileSystemError; the earlier file is untouched and no temporary file is left behind.
void ReplaceFileContents(const std::string& fileName, std::string_view bytes);

// True when fileName names an existing file that is not a directory; a symbolic link counts when its
// target exists and is not a directory. False only when there is no such file; any other failure to
// look (no right to enter a folder of the path, say) raises TFileSystemError.
bool FileExists(const std::string& fileName);

// The full path of fileName: a relative name is taken from the current directory. Links are not
// resolved; "." and ".." parts are folded.
std::string ExpandFileName(const std::string& fileName);

}  // namespace zelkor
