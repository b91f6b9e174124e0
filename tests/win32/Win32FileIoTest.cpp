// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows file access of the services file, on the system's own file calls.

#include <windows.h>

#include <aclapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "FileIo.h"
#include "TableStore.h"
#include "TemporaryDirectory.h"
#include "TemporaryFileName.h"
#include "ZelkorError.h"
#include "platform/win32/WideText.h"

namespace zelkor {
namespace {

using testing::CountEntries;
using testing::ReadBytes;
using testing::TScopedCurrentDirectory;
using testing::TTemporaryDirectory;
using testing::WriteBytes;

// A system error text as the messages carry it: one line, without a closing period.
void ExpectOneLineSystemText(const std::string& text) {
  // FormatMessage texts usually end with a period and a CR LF; these checks show that the messages
  // drop both, and that nothing such as a trailing blank is left in their place.
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), '.') << text;
  EXPECT_NE(text.back(), ' ') << text;
}

// Members are built in the order declared: Inside switches into a directory that already exists,
// and Current is read after the switch. Reordering them would make Current the directory the test
// started in.
class Win32FileIoTest : public ::testing::Test {
 protected:
  TTemporaryDirectory Directory;
  TScopedCurrentDirectory Inside{Directory.Path()};
  // The current directory as the system spells it, with backslashes.
  std::string Current = win32::Utf8FromWide(std::filesystem::current_path().wstring());
};

// Name becomes the suffix of the test's name. Earlier, when present, is written as the file's
// content before the replacement.
struct TReplaceCase {
  const char* Name;
  std::optional<std::string> Earlier;  // nothing: no file yet
  std::string Bytes;
};

class Win32ReplaceTest : public Win32FileIoTest, public ::testing::WithParamInterface<TReplaceCase> {};

// The file holds exactly the new bytes (no text-mode translation of line ends) and nothing else is
// left in the directory.
TEST_P(Win32ReplaceTest, TheFileHoldsExactlyTheNewBytes) {
  if (GetParam().Earlier) WriteBytes("services.xml", *GetParam().Earlier);
  ReplaceFileContents("services.xml", GetParam().Bytes);
  EXPECT_EQ(ReadWholeFile("services.xml"), GetParam().Bytes);
  // Reading back through the test's own helper as well as through ReadWholeFile means a read and a
  // write that translate line ends alike cannot hide each other's translation.
  EXPECT_EQ(ReadBytes(Directory.File("services.xml")), GetParam().Bytes);
  // Exactly one entry shows that no temporary file was left beside the result.
  EXPECT_EQ(CountEntries(Directory.Path()), 1);
}

// The 70000-byte cases go both ways, so a shorter replacement must cut the file rather than
// overwrite its start. The last case is 11 bytes with an explicit length, because its NUL would
// otherwise end the literal; 0x1A is the text-mode end-of-file mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, Win32ReplaceTest,
    ::testing::Values(TReplaceCase{"NewFile", std::nullopt, "<DATAPACKET/>"},
                      TReplaceCase{"LongerReplacedByShorter", std::string(70000, 'x'), "short"},
                      TReplaceCase{"ShorterReplacedByLonger", "short", std::string(70000, 'y')},
                      TReplaceCase{"EmptyBytes", "earlier", ""},
                      TReplaceCase{"LineEndsAndNulsKept", std::nullopt, std::string("a\r\nb\nc\rd\0e\x1A", 11)}),
    [](const auto& info) { return std::string(info.param.Name); });

// Arrange runs before the replacement; a captureless lambda converts to this plain function
// pointer.
struct TRefusalCase {
  const char* Name;
  std::string FileName;
  void (*Arrange)();
};

class Win32RefusedReplaceTest : public Win32FileIoTest, public ::testing::WithParamInterface<TRefusalCase> {};

// A refused save raises the system's reason and changes nothing: the earlier file keeps its bytes and no
// temporary file is left behind.
TEST_P(Win32RefusedReplaceTest, RaisesTheSystemsReasonAndChangesNothing) {
  // other.xml is written in every case, even when the save targets another name, so each case also
  // shows that the earlier file is untouched.
  WriteBytes("other.xml", "earlier");
  GetParam().Arrange();
  // Entries are counted after Arrange, so the directory one case creates is part of the expected
  // count.
  const int entriesBefore = CountEntries(Directory.Path());
  try {
    ReplaceFileContents(GetParam().FileName, "new");
    ADD_FAILURE() << "the replacement went through";
  } catch (const TFileSystemError& error) {
    ExpectOneLineSystemText(error.what());
  }
  EXPECT_EQ(CountEntries(Directory.Path()), entriesBefore);
  EXPECT_EQ(ReadBytes(Directory.File("other.xml")), "earlier");
  // The read-only attribute is cleared again, since Windows refuses to delete a read-only file and
  // the temporary directory must be removed.
  SetFileAttributesW(L"other.xml", FILE_ATTRIBUTE_NORMAL);
}

// The NUL case is 14 bytes. Cut at the NUL, the name would be other.xml, so a truncating
// conversion would overwrite that file and fail the earlier-bytes check.
INSTANTIATE_TEST_SUITE_P(
    Cases, Win32RefusedReplaceTest,
    ::testing::Values(
        TRefusalCase{"ReadOnlyFile", "other.xml", [] { SetFileAttributesW(L"other.xml", FILE_ATTRIBUTE_READONLY); }},
        TRefusalCase{"DirectoryOfThatName", "folder.xml", [] { CreateDirectoryW(L"folder.xml", nullptr); }},
        TRefusalCase{"MissingDirectory", "missing\\services.xml", [] {}},
        TRefusalCase{"NameWithAnEmbeddedNul", std::string("other.xml\0.tmp", 14), [] {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Win32FileIoTest, AFileLockedByAnotherHandleIsNotReplaced) {
  WriteBytes("services.xml", "earlier");
  // A share mode of 0 lets no other handle open the file while this one is held, so the
  // replacement must fail.
  const HANDLE locked = CreateFileW(L"services.xml", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_THROW(ReplaceFileContents("services.xml", "new"), TFileSystemError);
  CloseHandle(locked);
  EXPECT_EQ(ReadWholeFile("services.xml"), "earlier");
  EXPECT_EQ(CountEntries(Directory.Path()), 1);
}

TEST_F(Win32FileIoTest, AHiddenFileStaysHiddenAfterItsReplacement) {
  WriteBytes("services.xml", "earlier");
  ASSERT_TRUE(SetFileAttributesW(L"services.xml", FILE_ATTRIBUTE_HIDDEN));
  ReplaceFileContents("services.xml", "new");
  EXPECT_EQ(ReadWholeFile("services.xml"), "new");
  // The hidden flag must survive, even though the new content is written apart from the old file
  // and then put in its place.
  EXPECT_NE(GetFileAttributesW(L"services.xml") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// Names cross to the system as UTF-16, not through the ANSI code page.
TEST_F(Win32FileIoTest, NonAsciiFileNamesAreUsedAsTheyStand) {
  // The literal is split after \xBC because the 'f' that follows is a hex digit and would
  // otherwise extend the escape.
  const std::string name = "Pr\xC3\xBC" "fung \xE2\x9C\x93 \xCE\xBB.xml";
  ReplaceFileContents(name, "bytes");
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(ReadWholeFile(name), "bytes");
  WIN32_FIND_DATAW found{};
  // The directory holds only this file, so the first match of "Pr*" is it. Comparing its UTF-16
  // name proves the UTF-8 name was converted rather than passed through the ANSI code page.
  const HANDLE search = FindFirstFileW(L"Pr*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"Pr\u00fcfung \u2713 \u03bb.xml");
}

TEST_F(Win32FileIoTest, ReadingWhatCannotBeReadRaisesTheSystemsReason) {
  CreateDirectoryW(L"folder.xml", nullptr);
  // The three cases are a missing file, a directory, and a missing parent directory.
  const char* const names[] = {"missing.xml", "folder.xml", "missing\\services.xml"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    try {
      ReadWholeFile(name);
      ADD_FAILURE() << "read";
    } catch (const TFileSystemError& error) {
      ExpectOneLineSystemText(error.what());
    }
  }
}

TEST_F(Win32FileIoTest, OnlyAnExistingFileThatIsNoDirectoryExists) {
  WriteBytes("services.xml", "x");
  CreateDirectoryW(L"folder.xml", nullptr);
  EXPECT_TRUE(FileExists("services.xml"));
  EXPECT_TRUE(FileExists(Current + "\\services.xml"));
  EXPECT_FALSE(FileExists("folder.xml"));
  EXPECT_FALSE(FileExists("missing.xml"));
  // The name is 17 bytes. Cut at the NUL it would be services.xml, which does exist, so a false
  // result shows the name is not truncated.
  EXPECT_FALSE(FileExists(std::string("services.xml\0.bak", 17)));
}

// A list owned by another user would choose the machines contacted in this user's name: only the
// user's own and the Administrators' lists are read.
TEST_F(Win32FileIoTest, AListOwnedByNeitherTheUserNorTheAdministratorsIsNotRead) {
  struct TOwnerCase {
    const char* Name;
    WELL_KNOWN_SID_TYPE Owner;
    bool Read;
  };
  const TOwnerCase cases[] = {
      {"Administrators", WinBuiltinAdministratorsSid, true},
      {"Local Service", WinLocalServiceSid, false},
      {"Everyone", WinWorldSid, false},
  };
  for (const TOwnerCase& testCase : cases) {
    SCOPED_TRACE(testCase.Name);
    WriteBytes("services.xml", "list");
    // SECURITY_MAX_SID_SIZE fits any well-known SID; ownerSize tells CreateWellKnownSid how much
    // room it has.
    BYTE owner[SECURITY_MAX_SID_SIZE] = {};
    DWORD ownerSize = sizeof owner;
    ASSERT_TRUE(CreateWellKnownSid(testCase.Owner, nullptr, owner, &ownerSize));
    std::wstring name = L"services.xml";
    if (SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, owner, nullptr, nullptr,
                              nullptr) != ERROR_SUCCESS) {
      // GTEST_SKIP returns from the whole test, so any owner cases still to come are skipped as
      // well.
      GTEST_SKIP() << "this system does not let us give a file another owner";
    }
    PSID keptOwner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // keptOwner points into the descriptor, so EqualSid must run before the LocalFree below
    // releases it.
    const bool kept = GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &keptOwner,
                                            nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                      keptOwner != nullptr && EqualSid(keptOwner, owner);
    LocalFree(descriptor);
    // Wine, on a file system without extended attributes, accepts an owner and forgets it.
    if (!kept) GTEST_SKIP() << "this system does not keep the owner given to a file";
    // Exactly one branch runs, and each checks the case's Read flag the opposite way.
    try {
      EXPECT_EQ(ReadWholeFile("services.xml"), "list");
      EXPECT_TRUE(testCase.Read);
    } catch (const TFileSystemError& error) {
      EXPECT_FALSE(testCase.Read);
      EXPECT_EQ(std::string(error.what()),
                "It belongs to another user, whose list would decide which machines are contacted in your name");
    }
    // Deleting the file lets the next case's WriteBytes create a new one with the default owner,
    // instead of writing into this file with its changed owner.
    DeleteFileW(L"services.xml");
  }
}

TEST_F(Win32FileIoTest, TheFullPathComesFromTheCurrentDirectory) {
  // The cases cover a plain relative name, dot segments collapsed, forward slashes turned to
  // backslashes, and an absolute path kept as it stands.
  const std::pair<std::string, std::string> cases[] = {
      {"services.xml", Current + "\\services.xml"},
      {".\\sub\\..\\services.xml", Current + "\\services.xml"},
      {"sub/services.xml", Current + "\\sub\\services.xml"},
      {"C:\\data\\services.xml", "C:\\data\\services.xml"},
  };
  for (const auto& [name, full] : cases) EXPECT_EQ(ExpandFileName(name), full) << name;
}

// A file beyond the read limit is refused before anything is read or reserved, with the system's text;
// the file here is sparse, so the test writes next to nothing.
TEST_F(Win32FileIoTest, AFileBeyondTheReadLimitIsRefused) {
  {
    const HANDLE file = CreateFileW(L"huge.xml", GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // The result is not checked, because the size below is set either way; without sparse support
    // only the disk usage differs.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER size{};
    // One byte over the limit is the smallest size that must be refused.
    size.QuadPart = static_cast<LONGLONG>(MaximumWholeFileSize) + 1;
    EXPECT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
  }
  TTableStore table;
  try {
    table.LoadFromFile("huge.xml");
    ADD_FAILURE() << "loaded";
  } catch (const TZelkorError& error) {
    // The message is "Cannot open file", then the quoted full path, then ". ", then the system's
    // reason.
    const std::string start = "Cannot open file \"" + Current + "\\huge.xml\". ";
    const std::string message = error.what();
    ASSERT_EQ(message.substr(0, start.size()), start) << message;
    ExpectOneLineSystemText(message.substr(start.size()));
    // The system's text for "file too large" (Wine has none and gives the number).
    char expected[512] = {};
    const std::string reason = message.substr(start.size());
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_FILE_TOO_LARGE, 0,
                       expected, sizeof expected, nullptr) == 0) {
      EXPECT_EQ(reason, "System error 223");
    } else {
      // rfind(reason, 0) == 0 holds when the system text begins with reason, which allows for the
      // period and line end that the message drops.
      EXPECT_EQ(std::string(expected).rfind(reason, 0), 0u) << message;
    }
  }
  // A refused load leaves the table inactive.
  EXPECT_FALSE(table.Active());
}

// The next save removes temporary files of its own kind that were abandoned, and nothing else.
TEST_F(Win32FileIoTest, TheNextSaveRemovesOnlyAbandonedTemporaryFiles) {
  // A process that has ended gives a number no process has.
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring commandLine = L"cmd.exe /c exit 0";
  // The command line sits in a writable buffer because CreateProcessW may modify the string it is
  // given.
  ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &process));
  // After the wait the child has ended, so its dwProcessId belongs to no running process.
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);

  const TTemporaryFileOwner self = ThisTemporaryFileOwner();
  const TTemporaryFileOwner gone{self.Instance, process.dwProcessId};
  // XOR with 1 flips the lowest bit, so elsewhere's Instance always differs from self's.
  const TTemporaryFileOwner elsewhere{self.Instance ^ 1, process.dwProcessId};
  struct TLeftOver {
    std::string Name;
    bool Old;
    bool Removed;
  };
  // In the table, a services.xml temporary name is removed when its process has ended or it is
  // old. It is kept when it belongs to other.xml, or when its six-character part has only five
  // characters.
  const TLeftOver leftOvers[] = {
      {TemporaryFileName("services.xml", gone, "aB3dE9"), false, true},
      {TemporaryFileName("services.xml", self, "aB3dE9"), false, false},
      {TemporaryFileName("services.xml", self, "Zz0000"), true, true},
      {TemporaryFileName("services.xml", elsewhere, "aB3dE9"), false, false},
      {TemporaryFileName("services.xml", elsewhere, "Zz0000"), true, true},
      {TemporaryFileName("other.xml", gone, "aB3dE9"), false, false},
      {TemporaryFileName("services.xml", gone, "aB3dE"), true, false},
  };
  for (const TLeftOver& leftOver : leftOvers) {
    WriteBytes(leftOver.Name, "x");
    if (!leftOver.Old) continue;
    // FILE_WRITE_ATTRIBUTES is all SetFileTime needs.
    const HANDLE file = CreateFileW(win32::WideFromUtf8(leftOver.Name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    // FILETIME counts 100 ns units, so two hours is 2 × 3600 × 10^7 = 72,000,000,000 units.
    time.QuadPart -= 2ull * 3600 * 10000000;  // two hours ago
    const FILETIME old{time.LowPart, time.HighPart};
    // Only the last-write time, the third argument, is moved back.
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
    CloseHandle(file);
  }

  // Saving services.xml is what sweeps the leftovers.
  ReplaceFileContents("services.xml", "new");
  for (const TLeftOver& leftOver : leftOvers) {
    EXPECT_EQ(FileExists(leftOver.Name), !leftOver.Removed) << leftOver.Name;
  }
  EXPECT_EQ(ReadWholeFile("services.xml"), "new");
}

// The table store's messages carry the Windows full path and the system's text.
TEST_F(Win32FileIoTest, TheServicesTableNamesTheWindowsFullPathInItsMessages) {
  // A directory named folder.xml makes the later save to that name fail.
  CreateDirectoryW(L"folder.xml", nullptr);
  auto expectMessage = [](const std::string& message, const std::string& start) {
    ASSERT_EQ(message.substr(0, start.size()), start) << message;
    ExpectOneLineSystemText(message.substr(start.size()));
  };
  TTableStore table;
  try {
    table.LoadFromFile("missing.xml");
    ADD_FAILURE() << "loaded";
  } catch (const TZelkorError& error) {
    expectMessage(error.what(), "Cannot open file \"" + Current + "\\missing.xml\". ");
  }
  table.FieldDefs().Add("MACHINE", ftString, 200, false);
  // One field and a created data set give the save something to write, so the failure comes from
  // the file and not from an empty table.
  table.CreateDataSet();
  try {
    table.SaveToFile("folder.xml", dfXMLUTF8);
    ADD_FAILURE() << "saved";
  } catch (const TZelkorError& error) {
    expectMessage(error.what(), "Cannot create file \"" + Current + "\\folder.xml\". ");
  }
}

}  // namespace
}  // namespace zelkor
