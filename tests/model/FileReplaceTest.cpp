// SPDX-License-Identifier: GPL-3.0-or-later
// Saving replaces "services.xml" at once: a failed save leaves the earlier file as it was and nothing
// behind. The failures are provoked in ways that hold for root as well.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "FileIo.h"
#include "Services.h"
#include "TableStore.h"
#include "TemporaryDirectory.h"
#include "TemporaryFileName.h"
#include "ZelkorError.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::CountEntries;
using testing::ReadBytes;
using testing::TTemporaryDirectory;
using testing::WriteBytes;

const std::string EarlierBytes = "earlier contents";

// A table of one row, whose packet is a few hundred bytes long.
class FileReplaceTest : public ::testing::Test {
 protected:
  FileReplaceTest() {
    Table.FieldDefs().Add("SERVICENAME", ftString, 200, false);
    Table.CreateDataSet();
    Table.Insert();
    Table.FieldByName("SERVICENAME").SetAsString(std::string(300, 's'));
    Table.Post();
  }

  // The message of a failed save, or "saved".
  std::string SaveMessage(const std::string& fileName) {
    try {
      Table.SaveToFile(fileName, dfXMLUTF8);
    } catch (const TZelkorError& error) {
      return error.what();
    }
    return "saved";
  }

  std::string Full(const std::string& name) const { return fs::weakly_canonical(Directory.Path()).string() + "/" + name; }

  TTemporaryDirectory Directory;
  TTableStore Table;
};

TEST_F(FileReplaceTest, ReplacesTheContentsAndKeepsThePermissions) {
  const std::string fileName = Directory.File("services.xml");
  WriteBytes(fileName, EarlierBytes);
  ASSERT_EQ(::chmod(fileName.c_str(), 0640), 0);
  ASSERT_EQ(SaveMessage(fileName), "saved");
  EXPECT_NE(ReadBytes(fileName), EarlierBytes);
  EXPECT_EQ(ReadBytes(fileName).substr(0, 5), "<?xml");
  EXPECT_EQ(fs::status(fileName).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(CountEntries(Directory.Path()), 1);
}

TEST_F(FileReplaceTest, ASymbolicLinkStaysAndTheFileItPointsToIsReplaced) {
  fs::create_directory(Directory.Path() / "kept");
  WriteBytes(Directory.File("kept/list.xml"), EarlierBytes);
  fs::create_symlink("kept/list.xml", Directory.Path() / "services.xml");
  fs::create_symlink("kept/new.xml", Directory.Path() / "dangling.xml");

  ASSERT_EQ(SaveMessage(Directory.File("services.xml")), "saved");
  ASSERT_EQ(SaveMessage(Directory.File("dangling.xml")), "saved");

  EXPECT_TRUE(fs::is_symlink(Directory.Path() / "services.xml"));
  EXPECT_TRUE(fs::is_symlink(Directory.Path() / "dangling.xml"));
  EXPECT_EQ(ReadBytes(Directory.File("kept/list.xml")).substr(0, 5), "<?xml");
  EXPECT_EQ(ReadBytes(Directory.File("kept/new.xml")), ReadBytes(Directory.File("kept/list.xml")));
  EXPECT_EQ(CountEntries(Directory.Path() / "kept"), 2);
}

TEST_F(FileReplaceTest, AFileThatCannotBeCreatedGivesTheMessageAndLeavesNothing) {
  fs::create_directory(Directory.Path() / "services.xml");
  WriteBytes(Directory.File("services.xml/inside"), EarlierBytes);
  EXPECT_EQ(SaveMessage(Directory.File("services.xml")),
            "Cannot create file \"" + Full("services.xml") + "\". Is a directory");
  EXPECT_EQ(SaveMessage(Directory.File("missing/services.xml")),
            "Cannot create file \"" + Full("missing/services.xml") + "\". No such file or directory");
  EXPECT_EQ(ReadBytes(Directory.File("services.xml/inside")), EarlierBytes);
  EXPECT_EQ(CountEntries(Directory.Path()), 1);
  EXPECT_EQ(CountEntries(Directory.Path() / "services.xml"), 1);
}

TEST_F(FileReplaceTest, TheMessageNamesTheFullPathOfARelativeName) {
  testing::TScopedCurrentDirectory inside(Directory.Path());
  fs::create_directory("services.xml");
  EXPECT_EQ(SaveMessage("services.xml"),
            "Cannot create file \"" + fs::current_path().string() + "/services.xml\". Is a directory");
}

// Makes every write beyond the first bytes of a file fail, as a full disk does, for root too.
class TScopedFileSizeLimit {
 public:
  explicit TScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FPrevious);
    FPreviousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FPrevious;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FPrevious);
    ::signal(SIGXFSZ, FPreviousHandler);
  }
  TScopedFileSizeLimit(const TScopedFileSizeLimit&) = delete;
  TScopedFileSizeLimit& operator=(const TScopedFileSizeLimit&) = delete;

 private:
  rlimit FPrevious{};
  sighandler_t FPreviousHandler;
};

TEST_F(FileReplaceTest, AShortWriteKeepsTheEarlierFileAndLeavesNoTemporaryFile) {
  const std::string fileName = Directory.File("services.xml");
  WriteBytes(fileName, EarlierBytes);
  std::string message;
  {
    TScopedFileSizeLimit full(100);
    message = SaveMessage(fileName);
  }
  EXPECT_EQ(message, "Cannot create file \"" + Full("services.xml") + "\". File too large");
  EXPECT_EQ(ReadBytes(fileName), EarlierBytes);
  EXPECT_EQ(CountEntries(Directory.Path()), 1);
}

// Exit statuses of a child that could not give up root's rights, or could not be given the accounts
// of its test: the only ends that are no fault of the code under test.
constexpr int CannotDropRights = 77;
constexpr int CannotSetUpAccounts = 78;

// How an unprivileged run ended: what the child wrote, or how it ended otherwise.
struct TUnprivilegedRun {
  bool RightsDropped = true;  // false: the machine does not let root give up its rights
  bool AccountsSetUp = true;  // false: the machine does not let root give a process accounts of its own
  std::string Failure;        // empty when the child ended normally after writing out
  std::string Out;
};

// Whom a child runs as.
struct TIdentity {
  uid_t User;
  gid_t Group;
  std::vector<gid_t> Supplementary;
};

const TIdentity Nobody{65534, 65534, {}};

// The account databases a child sees instead of the machine's, when given: files bound over
// /etc/passwd and /etc/group in a mount namespace of the child's own, which the machine never sees.
struct TAccountFiles {
  std::string Passwd;
  std::string Group;
};

bool UseAccountFiles(const TAccountFiles& accounts) {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount(accounts.Passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(accounts.Group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0;
}

// Runs work in a child process that has given up root's rights (to identity), so that file
// permissions apply, and gives back what it wrote to out.
TUnprivilegedRun RunAs(const TIdentity& identity, const TAccountFiles* accounts,
                       const std::function<void(std::string& out)>& work) {
  TUnprivilegedRun run;
  int channel[2];
  if (::pipe(channel) != 0) {
    run.Failure = "no pipe";
    return run;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (accounts != nullptr && !UseAccountFiles(*accounts)) ::_exit(CannotSetUpAccounts);
    if (::geteuid() == 0 &&
        (::setgroups(identity.Supplementary.size(), identity.Supplementary.data()) != 0 ||
         ::setresgid(identity.Group, identity.Group, identity.Group) != 0 ||
         ::setresuid(identity.User, identity.User, identity.User) != 0)) {
      ::_exit(CannotDropRights);
    }
    std::string out;
    work(out);
    const bool written = ::write(channel[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(channel[1]);
  char buffer[4096];
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) run.Out.append(buffer, static_cast<std::size_t>(got));
  ::close(channel[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) {
    run.Failure = "the child could not be started or waited for";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == CannotDropRights) {
    run.RightsDropped = false;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == CannotSetUpAccounts) {
    run.AccountsSetUp = false;
  } else if (WIFSIGNALED(status)) {
    run.Failure = "the child was ended by signal " + std::to_string(WTERMSIG(status));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // A sanitizer's report ends the child with an exit status of its own.
    run.Failure = "the child exited with status " + std::to_string(WEXITSTATUS(status));
  }
  return run;
}

// As a user (65534) of its own, with no further groups.
TUnprivilegedRun RunUnprivileged(const std::function<void(std::string& out)>& work) {
  return RunAs(Nobody, nullptr, work);
}

struct TRightsCase {
  const char* Name;
  const char* Directory;      // below the test's directory; "closed" is 0755, "open" 0777, both root's
  fs::perms FileMode;         // of an earlier services.xml; none: no file
  rlim_t FileSizeLimit;       // RLIM_INFINITY, or a limit that makes the write fail as a full disk would
  const char* Message;        // "saved", or the message after the file name
  bool Replaced;              // whether services.xml then holds the new packet
};

// Without the right to create files in the directory a writable file is still saved, in place; what
// cannot be written is refused, and a full disk is found before the earlier contents are touched.
TEST_F(FileReplaceTest, WithoutTheRightToCreateFilesAWritableFileIsSavedInPlace) {
  const TRightsCase cases[] = {
      {"writable file, closed directory", "closed", fs::perms(0666), RLIM_INFINITY, "saved", true},
      {"read-only file, open directory", "open", fs::perms(0444), RLIM_INFINITY, "Permission denied", false},
      {"read-only file, closed directory", "closed", fs::perms(0444), RLIM_INFINITY, "Permission denied", false},
      {"no file, closed directory", "closed", fs::perms::none, RLIM_INFINITY, "Permission denied", false},
      {"writable file, closed directory, full disk", "closed", fs::perms(0666), 100, "File too large", false},
  };
  fs::permissions(Directory.Path(), fs::perms(0755));
  for (const TRightsCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    const fs::path directory = Directory.Path() / testCase.Directory;
    fs::remove_all(directory);
    fs::create_directory(directory);
    const std::string fileName = (directory / "services.xml").string();
    if (testCase.FileMode != fs::perms::none) {
      WriteBytes(fileName, EarlierBytes);
      fs::permissions(fileName, testCase.FileMode);
    }
    fs::permissions(directory, fs::perms(testCase.Directory == std::string("closed") ? 0755 : 0777));

    const TUnprivilegedRun run = RunUnprivileged([&](std::string& out) {
      std::optional<TScopedFileSizeLimit> limit;
      if (testCase.FileSizeLimit != RLIM_INFINITY) limit.emplace(testCase.FileSizeLimit);
      out = SaveMessage(fileName);
    });
    if (!run.RightsDropped) GTEST_SKIP() << "cannot give up root's rights here";
    if (!run.Failure.empty()) {
      ADD_FAILURE() << "the unprivileged save did not end normally: " << run.Failure;
      continue;  // the other cases still run
    }
    const std::string& message = run.Out;
    const std::string full = Full(std::string(testCase.Directory) + "/services.xml");
    EXPECT_EQ(message, testCase.Message == std::string("saved") ? "saved"
                                                                  : "Cannot create file \"" + full + "\". " + testCase.Message);
    if (testCase.FileMode == fs::perms::none) {
      EXPECT_FALSE(fs::exists(fileName));
    } else {
      EXPECT_EQ(ReadBytes(fileName).substr(0, 5) == "<?xml", testCase.Replaced);
      if (!testCase.Replaced) {
        EXPECT_EQ(ReadBytes(fileName), EarlierBytes);
      }
      EXPECT_EQ(fs::status(fileName).permissions() & fs::perms::all, testCase.FileMode);
      EXPECT_EQ(CountEntries(directory), 1);
    }
  }
}

TEST_F(FileReplaceTest, ANamedPipeIsWrittenInPlaceAndNeverWaitedFor) {
  const std::string pipeName = Directory.File("services.xml");
  ASSERT_EQ(::mkfifo(pipeName.c_str(), 0644), 0);

  // Without a reader the save fails at once instead of waiting for one.
  EXPECT_EQ(SaveMessage(pipeName), "Cannot create file \"" + Full("services.xml") + "\". No such device or address");

  // With a reader the packet goes through the pipe, which stays a pipe.
  const int reader = ::open(pipeName.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(SaveMessage(pipeName), "saved");
  char head[5] = {};
  EXPECT_EQ(::read(reader, head, sizeof head), 5);
  ::close(reader);
  EXPECT_EQ(std::string(head, 5), "<?xml");
  EXPECT_TRUE(fs::is_fifo(pipeName));
  EXPECT_EQ(CountEntries(Directory.Path()), 1);
}

TEST_F(FileReplaceTest, LoadingNeitherWaitsForAWriterNorReadsWithoutEnd) {
  ASSERT_EQ(::mkfifo(Directory.File("pipe.xml").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", Directory.Path() / "endless.xml");
  const std::pair<std::string, std::string> cases[] = {
      {"pipe.xml", "Missing data provider or data packet"},
      {"endless.xml", "Cannot open file \"" + Full("endless.xml") + "\". File too large"},
  };
  for (const auto& [name, message] : cases) {
    TTableStore loaded;
    try {
      loaded.LoadFromFile(Directory.File(name));
      ADD_FAILURE() << "loaded " << name;
    } catch (const TZelkorError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  }
}

// A saver killed at any moment leaves a file that loads, and nothing the next save does not clear.
TEST_F(FileReplaceTest, ASaveKilledAtAnyMomentLeavesALoadableFileAndNothingElse) {
  const std::string fileName = Directory.File("services.xml");
  for (int row = 0; row < 200; ++row) {
    Table.Insert();
    Table.FieldByName("SERVICENAME").SetAsString("service " + std::to_string(row));
    Table.Post();
  }
  ASSERT_EQ(SaveMessage(fileName), "saved");
  std::mt19937 random(14);
  std::uniform_int_distribution<int> delayMicroseconds(0, 4000);
  int leftAfterKills = 0;
  // Told through a pipe, one byte a save. Each kill waits for the saver's first completed save, so
  // however slow the machine the kill lands in its saving loop and not in its start.
  int completedSaves = 0;
  for (int kill = 0; kill < 100; ++kill) {
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t saver = ::fork();
    if (saver == 0) {
      for (;;) {
        Table.SaveToFile(fileName, dfXMLUTF8);
        [[maybe_unused]] const ssize_t told = ::write(channel[1], "s", 1);
      }
    }
    ::close(channel[1]);
    char first = 0;
    const bool saving = ::read(channel[0], &first, 1) == 1;
    if (!saving) {
      ::kill(saver, SIGKILL);
      ::waitpid(saver, nullptr, 0);
      ::close(channel[0]);
      FAIL() << "the saver ended without completing a save, before kill " << kill;
    }
    ++completedSaves;
    ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) completedSaves += static_cast<int>(got);
    ::close(channel[0]);
    TTableStore loaded;
    ASSERT_NO_THROW(loaded.LoadFromFile(fileName)) << "after kill " << kill;
    ASSERT_EQ(loaded.RecordCount(), 201);
    leftAfterKills = std::max(leftAfterKills, CountEntries(Directory.Path()) - 1);
  }
  EXPECT_GE(completedSaves, 100);
  // Only the moment between naming the unnamed file and the rename can leave something.
  EXPECT_LE(leftAfterKills, 1);
  ASSERT_EQ(SaveMessage(fileName), "saved");
  EXPECT_EQ(CountEntries(Directory.Path()), 1);
}

// The next save removes temporary files that are clearly its own kind and abandoned, and nothing else.
TEST_F(FileReplaceTest, TheNextSaveRemovesOnlyAbandonedTemporaryFiles) {
  const TTemporaryFileOwner self = ThisTemporaryFileOwner();
  const pid_t finished = ::fork();
  if (finished == 0) ::_exit(0);
  ::waitpid(finished, nullptr, 0);
  const TTemporaryFileOwner gone{self.Instance, static_cast<std::uint64_t>(finished)};
  const TTemporaryFileOwner elsewhere{self.Instance ^ 1, static_cast<std::uint64_t>(finished)};
  const std::string target = Directory.File("services.xml");
  const auto hoursAgo = [](int hours) { return fs::file_time_type::clock::now() - std::chrono::hours(hours); };
  struct TLeftOver {
    std::string Name;
    bool Old;
    bool Removed;
  };
  const TLeftOver leftOvers[] = {
      {TemporaryFileName(target, gone, "aB3dE9"), false, true},        // its process is gone
      {TemporaryFileName(target, self, "aB3dE9"), false, false},       // a running saver's
      {TemporaryFileName(target, self, "Zz0000"), true, true},         // running, but too old to be its
      {TemporaryFileName(target, elsewhere, "aB3dE9"), false, false},  // fresh, of a process not seen here
      {TemporaryFileName(target, elsewhere, "Zz0000"), true, true},    // old, of a process not seen here
      {TemporaryFileName(Directory.File("other.xml"), gone, "aB3dE9"), false, false},  // another file's
      {TemporaryFileName(target, gone, "aB3dE"), true, false},         // not a name saving writes
      {target + ".~zsm-" + std::to_string(finished), true, false},
      {target + ".XXXXXX", true, false},
  };
  for (const TLeftOver& leftOver : leftOvers) {
    WriteBytes(leftOver.Name, "x");
    if (leftOver.Old) fs::last_write_time(leftOver.Name, hoursAgo(2));
  }
  const std::string abandonedDirectory = TemporaryFileName(target, gone, "Dir000");
  fs::create_directory(abandonedDirectory);

  ASSERT_EQ(SaveMessage(target), "saved");
  for (const TLeftOver& leftOver : leftOvers) EXPECT_EQ(fs::exists(leftOver.Name), !leftOver.Removed) << leftOver.Name;
  EXPECT_TRUE(fs::is_directory(abandonedDirectory));
}

// The rights of a file of the user's own carry over without set-user, set-group or execute bits; a
// file of someone else's, whose mode that user chose, gives the new file the default rights.
TEST_F(FileReplaceTest, TheSaveKeepsOnlyTheReadAndWriteRightsOfTheUsersOwnFile) {
  const mode_t mask = ::umask(022);
  struct TModeCase {
    const char* Name;
    uid_t Owner;
    mode_t EarlierMode;
    mode_t SavedMode;
  };
  const TModeCase cases[] = {
      {"own file, set-user and set-group bits", ::geteuid(), 06777, 0666},
      {"own file, private", ::geteuid(), 0600, 0600},
      {"own file, executable", ::geteuid(), 0750, 0640},
      {"another user's file", 65534, 06777, 0644},
      {"another user's private file", 65534, 0600, 0644},
  };
  for (const TModeCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    const std::string fileName = Directory.File("services.xml");
    fs::remove(fileName);
    WriteBytes(fileName, EarlierBytes);
    ASSERT_EQ(::chown(fileName.c_str(), testCase.Owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(fileName.c_str(), testCase.EarlierMode), 0);
    EXPECT_EQ(SaveMessage(fileName), "saved");
    struct stat saved {};
    ASSERT_EQ(::stat(fileName.c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, testCase.SavedMode);
    EXPECT_EQ(ReadBytes(fileName).substr(0, 5), "<?xml");
  }
  ::umask(mask);
}

// In a folder that another user can write, what lies at the list's name may have been planted there:
// a link is not followed and a file of someone else's is not replaced, sticky bit or not. Run as a
// user (65534) of its own; "planted" things are root's, the only other user at hand.
TEST_F(FileReplaceTest, InAFolderOthersCanWriteNeitherALinkNorAnotherUsersFileIsTouched) {
  struct TPlantCase {
    const char* Name;
    mode_t FolderMode;
    const char* Planted;  // "link": to the user's own file; "dangling": to a file not made yet;
                          // "file": root's, mode 06777; "own": the user's own file
    const char* Message;  // "saved", or the reason after the file name
  };
  const TPlantCase cases[] = {
      {"link, open folder", 0777, "link", "It is a symbolic link in a folder that other users can write"},
      {"link, sticky folder", 01777, "link", "It is a symbolic link in a folder that other users can write"},
      {"dangling link, open folder", 0777, "dangling", "It is a symbolic link in a folder that other users can write"},
      {"another user's file, open folder", 0777, "file",
       "It belongs to another user, in a folder that other users can write"},
      {"another user's file, sticky folder", 01777, "file",
       "It belongs to another user, in a folder that other users can write"},
      {"own file, open folder", 0777, "own", "saved"},
  };
  fs::permissions(Directory.Path(), fs::perms(0755));
  const fs::path home = Directory.Path() / "home";
  fs::create_directory(home);
  ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  const fs::path shared = Directory.Path() / "shared";
  for (const TPlantCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    fs::remove_all(shared);
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), testCase.FolderMode), 0);
    const fs::path dotfile = home / "dotfile";
    fs::remove(dotfile);
    fs::remove(home / "autostart.desktop");
    WriteBytes(dotfile.string(), EarlierBytes);
    ASSERT_EQ(::chown(dotfile.c_str(), 65534, 65534), 0);
    const fs::path fileName = shared / "services.xml";
    const std::string planted = testCase.Planted;
    if (planted == "link") fs::create_symlink(dotfile, fileName);
    if (planted == "dangling") fs::create_symlink(home / "autostart.desktop", fileName);
    if (planted == "file" || planted == "own") {
      WriteBytes(fileName.string(), EarlierBytes);
      ASSERT_EQ(::chmod(fileName.c_str(), 06777), 0);
      if (planted == "own") {
        ASSERT_EQ(::chown(fileName.c_str(), 65534, 65534), 0);
      }
    }

    const TUnprivilegedRun messageRun = RunUnprivileged([&](std::string& out) { out = SaveMessage(fileName); });
    if (!messageRun.RightsDropped) GTEST_SKIP() << "cannot give up root's rights here";
    if (!messageRun.Failure.empty()) {
      ADD_FAILURE() << "the unprivileged run did not end normally: " << messageRun.Failure;
      continue;  // the other cases still run
    }
    const std::string& message = messageRun.Out;
    const std::string expected = testCase.Message == std::string("saved")
                                     ? "saved"
                                     : "Cannot create file \"" + Full("shared/services.xml") + "\". " + testCase.Message;
    EXPECT_EQ(message, expected);
    EXPECT_EQ(ReadBytes(dotfile.string()), EarlierBytes);
    EXPECT_FALSE(fs::exists(home / "autostart.desktop"));
    if (planted == "file") {
      EXPECT_EQ(ReadBytes(fileName.string()), EarlierBytes);
    }
    if (planted == "own") {
      EXPECT_EQ(ReadBytes(fileName.string()).substr(0, 5), "<?xml");
      EXPECT_EQ(fs::status(fileName).permissions() & fs::perms::all, fs::perms(0666));
    }
    EXPECT_EQ(CountEntries(shared), 1);
  }
}

// The accounts of the shared-folder tests, seen only by their children: Ana saves, Bo and Cy are other
// users. Staff names both Ana and Bo; Crew names Ana alone but is Cy's primary group; Ana's own group
// holds Ana alone; nobody is in Ops. Ana belongs to Staff and Crew besides the group she runs with.
constexpr uid_t Ana = 4001, Bo = 4002, Cy = 4003;
constexpr gid_t AnaGroup = 4001, BoGroup = 4002, Staff = 4100, Crew = 4200, Ops = 4300;
const char* const PasswdLines =
    "root:x:0:0:root:/root:/bin/sh\n"
    "ana:x:4001:4001::/nonexistent:/bin/sh\n"
    "bo:x:4002:4002::/nonexistent:/bin/sh\n"
    "cy:x:4003:4200::/nonexistent:/bin/sh\n";
const char* const GroupLines =
    "root:x:0:\n"
    "ana:x:4001:\n"
    "bo:x:4002:\n"
    "staff:x:4100:ana,bo\n"
    "crew:x:4200:ana\n"
    "ops:x:4300:\n";

// The bytes of a "system.posix_acl_access" value: entries of (tag, permissions, id), little-endian,
// in the order the kernel wants (by tag, then id).
std::string AccessAclBytes(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
  std::string bytes;
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(2, 4);
  for (const auto& [tag, permissions, id] : entries) {
    put(tag, 2);
    put(permissions, 2);
    put(id, 4);
  }
  return bytes;
}

// A folder is shared when anyone but the user may write it: its owner is another user, everyone may
// write it, a group with another member may (named among its members, or by primary group), a group
// the user is not even in may, or an ACL entry lets another user or such a group in. There a link
// planted at the list's name is not followed, and a file with a second name planted for it is not
// written in place. A group of the user's alone, an ACL entry whose write the mask takes away, or an
// ACL whose mask (the mode's group bits) lets the user's own entry write while the shared owning group
// may only read, leaves the folder the user's own, where a link of the user's keeps working.
TEST_F(FileReplaceTest, AFolderAnyoneButTheUserMayWriteIsSharedWhateverGivesThemTheRight) {
  enum class TAcl { None, OtherUser, OtherUserMasked, SharedGroup, ThisUser };
  enum class TPlant { Link, DanglingLink, HardLink };
  struct TSharedCase {
    const char* Name;
    gid_t SaverGroup;  // the group Ana runs with (a group shared by all users is many a system's default)
    uid_t FolderOwner;
    gid_t FolderGroup;
    mode_t FolderMode;
    TAcl Acl;
    uid_t Planter;  // who puts services.xml there
    TPlant Planted;
    const char* Message;  // "saved", or the reason after the file name
  };
  const char* const LinkRefused = "It is a symbolic link in a folder that other users can write";
  const TSharedCase cases[] = {
      {"group folder, the other user named a member", Staff, Ana, Staff, 0775, TAcl::None, Bo, TPlant::Link, LinkRefused},
      {"group folder, another user's primary group", Crew, Ana, Crew, 0775, TAcl::None, Cy, TPlant::DanglingLink, LinkRefused},
      {"group folder of a group the user is not in", AnaGroup, Ana, Ops, 0775, TAcl::None, 0, TPlant::Link, LinkRefused},
      {"the user's own group alone", AnaGroup, Ana, AnaGroup, 0775, TAcl::None, Ana, TPlant::Link, "saved"},
      {"ACL lets another user write", AnaGroup, Ana, AnaGroup, 0755, TAcl::OtherUser, Bo, TPlant::DanglingLink, LinkRefused},
      {"ACL lets a shared group write", AnaGroup, Ana, AnaGroup, 0755, TAcl::SharedGroup, Bo, TPlant::Link, LinkRefused},
      {"ACL entry masked to read", AnaGroup, Ana, AnaGroup, 0755, TAcl::OtherUserMasked, Ana, TPlant::Link, "saved"},
      {"ACL for the user alone, shared group read-only", Staff, Ana, Staff, 0755, TAcl::ThisUser, Ana, TPlant::Link,
       "saved"},
      {"another user's folder, its owner swaps in a link", AnaGroup, Bo, BoGroup, 0755, TAcl::None, Bo, TPlant::Link,
       LinkRefused},
      {"another user's folder, a second name of the user's file", AnaGroup, Bo, BoGroup, 0755, TAcl::None, 0, TPlant::HardLink,
       "It has more than one name (a hard link), in a folder that other users can write"},
  };
  fs::permissions(Directory.Path(), fs::perms(0755));
  const fs::path accounts = Directory.Path() / "accounts";
  fs::create_directory(accounts);
  WriteBytes((accounts / "passwd").string(), PasswdLines);
  WriteBytes((accounts / "group").string(), GroupLines);
  const TAccountFiles accountFiles{(accounts / "passwd").string(), (accounts / "group").string()};
  const fs::path home = Directory.Path() / "home";
  const fs::path dotfile = home / "dotfile";
  const fs::path folder = Directory.Path() / "folder";
  const fs::path fileName = folder / "services.xml";
  for (const TSharedCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    fs::remove_all(home);
    fs::create_directory(home);
    WriteBytes(dotfile.string(), EarlierBytes);
    ASSERT_EQ(::chown(home.c_str(), Ana, AnaGroup), 0);
    ASSERT_EQ(::chown(dotfile.c_str(), Ana, AnaGroup), 0);
    fs::remove_all(folder);
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), testCase.FolderOwner, testCase.FolderGroup), 0);
    ASSERT_EQ(::chmod(folder.c_str(), testCase.FolderMode), 0);
    if (testCase.Acl != TAcl::None) {
      constexpr std::uint16_t UserObj = 0x01, User = 0x02, GroupObj = 0x04, Group = 0x08, Mask = 0x10, Other = 0x20;
      const std::uint16_t mask = testCase.Acl == TAcl::OtherUserMasked ? 05 : 07;
      const std::string acl =
          testCase.Acl == TAcl::SharedGroup
              ? AccessAclBytes({{UserObj, 07, 0}, {GroupObj, 05, 0}, {Group, 07, Staff}, {Mask, mask, 0}, {Other, 05, 0}})
              : AccessAclBytes({{UserObj, 07, 0},
                                {User, 07, testCase.Acl == TAcl::ThisUser ? Ana : Bo},
                                {GroupObj, 05, 0},
                                {Mask, mask, 0},
                                {Other, 05, 0}});
      if (::setxattr(folder.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
        if (errno == ENOTSUP) GTEST_SKIP() << "the temporary directory's file system keeps no ACLs";
        FAIL() << "cannot set the folder's ACL: " << std::strerror(errno);
      }
    }

    // The planter's own rights make the plant, where they suffice: a second name for a file of
    // someone else's only root may give (the kernel protects hard links so).
    const TIdentity planter{testCase.Planter, testCase.Planter == Cy ? Crew : testCase.Planter,
                            testCase.Planter == Bo ? std::vector<gid_t>{Staff} : std::vector<gid_t>{}};
    const TUnprivilegedRun plantRun = RunAs(planter, nullptr, [&](std::string& out) {
      std::error_code error;
      if (testCase.Planted == TPlant::Link) fs::create_symlink(dotfile, fileName, error);
      if (testCase.Planted == TPlant::DanglingLink) fs::create_symlink(home / "autostart.desktop", fileName, error);
      if (testCase.Planted == TPlant::HardLink) fs::create_hard_link(dotfile, fileName, error);
      out = error ? error.message() : "planted";
    });
    if (!plantRun.RightsDropped) GTEST_SKIP() << "cannot give up root's rights here";
    ASSERT_EQ(plantRun.Failure, "");
    ASSERT_EQ(plantRun.Out, "planted");

    const TIdentity ana{Ana, testCase.SaverGroup, {Staff, Crew}};
    const TUnprivilegedRun saveRun = RunAs(ana, &accountFiles, [&](std::string& out) { out = SaveMessage(fileName); });
    if (!saveRun.AccountsSetUp) GTEST_SKIP() << "cannot give a child accounts of its own (no mount namespace)";
    if (!saveRun.Failure.empty()) {
      ADD_FAILURE() << "the unprivileged save did not end normally: " << saveRun.Failure;
      continue;  // the other cases still run
    }
    const bool saved = testCase.Message == std::string("saved");
    EXPECT_EQ(saveRun.Out, saved ? "saved" : "Cannot create file \"" + Full("folder/services.xml") + "\". " + testCase.Message);
    EXPECT_EQ(ReadBytes(dotfile.string()).substr(0, 5) == "<?xml", saved);
    EXPECT_FALSE(fs::exists(home / "autostart.desktop"));
    EXPECT_EQ(CountEntries(folder), 1);
  }
}

// In a folder of the user's own a link keeps working, a list kept in a dotfiles repository, say.
TEST_F(FileReplaceTest, InTheUsersOwnFolderALinkIsStillReadAndWrittenThrough) {
  fs::permissions(Directory.Path(), fs::perms(0755));
  const fs::path home = Directory.Path() / "home";
  fs::create_directories(home / "dotfiles");
  WriteBytes((home / "dotfiles/services.xml").string(), EarlierBytes);
  fs::create_symlink("dotfiles/services.xml", home / "services.xml");
  for (const fs::path& path : {home, home / "dotfiles", home / "dotfiles/services.xml"}) {
    ASSERT_EQ(::lchown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::lchown((home / "services.xml").c_str(), 65534, 65534), 0);
  const TUnprivilegedRun messageRun = RunUnprivileged([&](std::string& out) {
    out = SaveMessage((home / "services.xml").string());
    if (out != "saved") return;
    TTableStore loaded;
    try {
      loaded.LoadFromFile((home / "services.xml").string());
      out += ", loaded";
    } catch (const TZelkorError& error) {
      out += std::string(", ") + error.what();
    }
  });
  if (!messageRun.RightsDropped) GTEST_SKIP() << "cannot give up root's rights here";
  ASSERT_EQ(messageRun.Failure, "") << "the unprivileged run did not end normally";
  const std::string& message = messageRun.Out;
  EXPECT_EQ(message, "saved, loaded");
  EXPECT_TRUE(fs::is_symlink(home / "services.xml"));
  EXPECT_EQ(ReadBytes((home / "dotfiles/services.xml").string()).substr(0, 5), "<?xml");
}

// A list of someone else's would choose the machines contacted with the user's credentials: it is not
// loaded, and the message says why. Root's files are trusted, as root could change anything anyway.
TEST_F(FileReplaceTest, AListOwnedByAnotherUserIsNotLoaded) {
  ASSERT_EQ(SaveMessage(Directory.File("services.xml")), "saved");
  fs::permissions(Directory.Path(), fs::perms(0755));
  fs::permissions(Directory.File("services.xml"), fs::perms(0644));
  const auto loadMessage = [&] {
    TTableStore loaded;
    try {
      loaded.LoadFromFile(Directory.File("services.xml"));
    } catch (const TZelkorError& error) {
      return std::string(error.what());
    }
    return std::string("loaded");
  };
  const TUnprivilegedRun asUserRun = RunUnprivileged([&](std::string& out) { out = loadMessage(); });
  if (!asUserRun.RightsDropped) GTEST_SKIP() << "cannot give up root's rights here";
  ASSERT_EQ(asUserRun.Failure, "") << "the unprivileged run did not end normally";
  const std::string& asUser = asUserRun.Out;
  EXPECT_EQ(asUser, "loaded") << "a file of root's";

  ASSERT_EQ(::chown(Directory.File("services.xml").c_str(), 65534, 65534), 0);
  EXPECT_EQ(loadMessage(), "Cannot open file \"" + Full("services.xml") +
                               "\". It belongs to another user, whose list would decide which machines are "
                               "contacted in your name");
  const TUnprivilegedRun asOwnerRun = RunUnprivileged([&](std::string& out) { out = loadMessage(); });
  ASSERT_TRUE(asOwnerRun.RightsDropped);
  ASSERT_EQ(asOwnerRun.Failure, "") << "the unprivileged run did not end normally";
  const std::string& asOwner = asOwnerRun.Out;
  EXPECT_EQ(asOwner, "loaded") << "the user's own file";
}

// A list that cannot even be looked at is a failed load, never an empty list that the next save
// would write over it.
TEST_F(FileReplaceTest, AListThatCannotBeLookedAtFailsToLoadInsteadOfReadingAsEmpty) {
  fs::permissions(Directory.Path(), fs::perms(0755));
  const fs::path closed = Directory.Path() / "closed";
  fs::create_directory(closed);
  ASSERT_EQ(SaveMessage((closed / "services.xml").string()), "saved");
  ASSERT_EQ(::chown(closed.c_str(), 65534, 65534), 0);
  const TUnprivilegedRun messageRun = RunUnprivileged([&](std::string& out) {
    if (::chdir(closed.c_str()) != 0 || ::chmod(".", 0600) != 0) return;  // not searchable
    try {
      TServices services;
      out = "built with " + std::to_string(services.Count()) + " services";
    } catch (const TZelkorError& error) {
      out = error.what();
    }
  });
  if (!messageRun.RightsDropped) GTEST_SKIP() << "cannot give up root's rights here";
  ASSERT_EQ(messageRun.Failure, "") << "the unprivileged run did not end normally";
  const std::string& message = messageRun.Out;
  EXPECT_EQ(message, "Cannot open file \"" + closed.lexically_normal().string() + "/services.xml\". Permission denied");
  ::chmod(closed.c_str(), 0755);
}

TEST(FileExistsTest, CountsFilesAndLinksToFilesButNotDirectoriesOrDanglingLinks) {
  TTemporaryDirectory directory;
  WriteBytes(directory.File("file"), "x");
  fs::create_directory(directory.Path() / "folder");
  fs::create_symlink("file", directory.Path() / "link");
  fs::create_symlink("gone", directory.Path() / "dangling");
  fs::create_symlink("folder", directory.Path() / "folderlink");
  EXPECT_TRUE(FileExists(directory.File("file")));
  EXPECT_TRUE(FileExists(directory.File("link")));
  EXPECT_FALSE(FileExists(directory.File("folder")));
  EXPECT_FALSE(FileExists(directory.File("dangling")));
  EXPECT_FALSE(FileExists(directory.File("folderlink")));
  EXPECT_FALSE(FileExists(directory.File("missing")));
}

}  // namespace
}  // namespace zelkor
