// Saving replaces "services.xml" at once: a failed save leaves the earlier file as it was and nothing
// behind. The failures are provoked in ways that hold for root as well.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "FileIo.h"
#include "TableStore.h"
#include "TemporaryDirectory.h"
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

// Runs check in a child process that has given up root's rights, so that file permissions apply.
// The child's exit code is the result: 0 passed, 77 could not drop the rights.
int RunUnprivileged(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(77);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST_F(FileReplaceTest, AReadOnlyFileOrDirectoryGivesTheMessageAndStaysAsItWas) {
  fs::permissions(Directory.Path(), fs::perms(0755));
  fs::create_directory(Directory.Path() / "open");
  fs::create_directory(Directory.Path() / "closed");
  const std::string readOnlyFile = Directory.File("open/services.xml");
  const std::string inReadOnlyDirectory = Directory.File("closed/services.xml");
  WriteBytes(readOnlyFile, EarlierBytes);
  WriteBytes(inReadOnlyDirectory, EarlierBytes);
  fs::permissions(readOnlyFile, fs::perms(0444));
  fs::permissions(inReadOnlyDirectory, fs::perms(0666));
  fs::permissions(Directory.Path() / "open", fs::perms(0777));
  fs::permissions(Directory.Path() / "closed", fs::perms(0555));

  const int result = RunUnprivileged([&] {
    return SaveMessage(readOnlyFile) == "Cannot create file \"" + Full("open/services.xml") + "\". Permission denied" &&
           SaveMessage(inReadOnlyDirectory) ==
               "Cannot create file \"" + Full("closed/services.xml") + "\". Permission denied";
  });
  if (result == 77) GTEST_SKIP() << "cannot give up root's rights here";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadBytes(readOnlyFile), EarlierBytes);
  EXPECT_EQ(ReadBytes(inReadOnlyDirectory), EarlierBytes);
  EXPECT_EQ(CountEntries(Directory.Path() / "open"), 1);
  EXPECT_EQ(CountEntries(Directory.Path() / "closed"), 1);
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
