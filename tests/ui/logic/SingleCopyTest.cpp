// SPDX-License-Identifier: GPL-3.0-or-later
// One running copy per list: which directories share a key, and the names made from it.

#include <gtest/gtest.h>

#include <regex>

#include "CaseNames.h"
#include "SingleCopy.h"

using namespace zelkor;

namespace {

using zelkor::testing::PrintTo;

struct TKeyCase {
  const char* Name;
  const char* First;
  const char* Second;
  TPathCase PathCase;
  bool SameList;
};

class ListKeyTest : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(ListKeyTest, DirectoriesShareAKeyExactlyWhenTheSystemTakesThemForTheSameDirectory) {
  const TKeyCase& c = GetParam();
  EXPECT_EQ(ListKey(c.First, c.PathCase) == ListKey(c.Second, c.PathCase), c.SameList);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListKeyTest,
    ::testing::Values(
        TKeyCase{"WindowsIgnoresCase", "C:\\Users\\Ana\\AppData\\Roaming\\Zelkor", "c:\\users\\ana\\appdata\\ROAMING\\zelkor",
                 TPathCase::Insensitive, true},
        TKeyCase{"WindowsTakesEitherSlash", "C:\\Tools\\Lists", "C:/Tools/Lists", TPathCase::Insensitive, true},
        TKeyCase{"WindowsTrailingSeparator", "C:\\Tools\\Lists\\", "C:\\Tools\\Lists", TPathCase::Insensitive, true},
        TKeyCase{"WindowsDriveRootIsNotTheDrivesCurrentDirectory", "C:\\", "C:", TPathCase::Insensitive, false},
        TKeyCase{"WindowsOtherDirectory", "C:\\Tools\\Lists", "C:\\Tools\\Lists2", TPathCase::Insensitive, false},
        TKeyCase{"WindowsOtherDrive", "C:\\Lists", "D:\\Lists", TPathCase::Insensitive, false},
        TKeyCase{"LinuxKeepsCase", "/srv/List", "/srv/list", TPathCase::Sensitive, false},
        TKeyCase{"LinuxTrailingSlashes", "/home/ana/lists//", "/home/ana/lists", TPathCase::Sensitive, true},
        TKeyCase{"LinuxBackslashIsAnOrdinaryCharacter", "/srv/a\\b", "/srv/a/b", TPathCase::Sensitive, false},
        TKeyCase{"LinuxRootStaysRoot", "/", "//", TPathCase::Sensitive, true},
        TKeyCase{"LinuxParentIsAnotherList", "/home/ana", "/home/ana/lists", TPathCase::Sensitive, false},
        TKeyCase{"NonAsciiBytesCount", "/srv/\xC3\xA4", "/srv/\xC3\xA5", TPathCase::Sensitive, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ListKeyTest, IsSixteenHexDigitsAndTheSameInEveryBuild) {
  // The key is fixed by the bytes alone: copies built by other compilers must still agree on it.
  EXPECT_EQ(ListKey("", TPathCase::Sensitive), "cbf29ce484222325");
  EXPECT_TRUE(std::regex_match(ListKey("C:\\Users\\Ana", TPathCase::Insensitive), std::regex("[0-9a-f]{16}")));
}

TEST(SingleCopyNamesTest, AreValidForTheObjectsTheyName) {
  const std::string key = ListKey("/home/ana", TPathCase::Sensitive);
  // A mutex of the session's own namespace, with no further backslash (which would name a directory).
  const std::string mutex = LocalMutexName(key);
  EXPECT_EQ(mutex.rfind("Local\\", 0), 0U);
  EXPECT_EQ(mutex.find('\\', 6), std::string::npos);
  // Bus-name elements: letters, digits, '_' or '-', never starting with a digit, at most 255 in all.
  const std::string busName = SessionBusName("0123456789abcdef");
  EXPECT_TRUE(std::regex_match(busName, std::regex("([A-Za-z_-][A-Za-z0-9_-]*)(\\.[A-Za-z_-][A-Za-z0-9_-]*)+")))
      << busName;
  EXPECT_LE(busName.size(), 255U);
  EXPECT_NE(MainWindowPropertyName(key), MainWindowPropertyName(ListKey("/home/bo", TPathCase::Sensitive)));
}

}  // namespace
