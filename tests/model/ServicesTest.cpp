// SPDX-License-Identifier: GPL-3.0-or-later
// The watched-service collection over "services.xml" in a fresh current directory.

#include "Services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "FakeServiceManager.h"
#include "ServicesPacketBytes.h"
#include "TemporaryDirectory.h"
#include "ZelkorError.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TFakeServiceManager;
using testing::TScopedCurrentDirectory;
using testing::TTemporaryDirectory;
using testing::WriteBytes;

// Shared with the other tests so the fixed bytes before and after the rows are spelled in one
// place.
const std::string& Head = testing::ServicesPacketHead;
const std::string& Tail = testing::ServicesPacketTail;

// Joins the attributes in the head's column order without escaping anything, so callers pass text
// already in its written form, as the end-to-end test does for & and backslash.
std::string Row(const std::string& machine, const std::string& name, const std::string& description) {
  return "<ROW MACHINE=\"" + machine + "\" SERVICENAME=\"" + name + "\" SERVICEDESCRIPTION=\"" + description + "\"/>";
}

// The setters chain on the same record; the caller gets sole ownership, which AddService takes
// over.
std::unique_ptr<TService> MakeService(const std::string& machine, const std::string& name,
                                      const std::string& description = "Description") {
  auto service = std::make_unique<TService>();
  service->SetServiceDescription(description).SetServiceName(name).SetMachine(machine);
  return service;
}

// Equality and printing let EXPECT_EQ compare whole lists and show a mismatch entry by entry.
struct TEntry {
  std::string Machine, Name, Description;
  friend bool operator==(const TEntry&, const TEntry&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TEntry& entry) {
    return out << '{' << entry.Machine << '|' << entry.Name << '|' << entry.Description << '}';
  }
};

// Reads the list in its own order through Count and Items, so tests can see where a replaced
// record ended up.
std::vector<TEntry> Entries(const TServices& services) {
  std::vector<TEntry> entries;
  for (int index = 0; index < services.Count(); ++index) {
    const TService* service = services.Items(index);
    entries.push_back({service->Machine(), service->ServiceName(), service->ServiceDescription()});
  }
  return entries;
}

// Only TZelkorError is caught; any other exception leaves the test as a failure, and a call that
// returns normally gives "no error", which matches no expected message.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const TZelkorError& error) {
    return error.what();
  }
  return "no error";
}

// Each test runs inside a new temporary directory made the current one, so the relative
// "services.xml" starts out absent and no test sees another's file.
class ServicesTest : public ::testing::Test {
 protected:
  std::string File() const { return ReadBytes("services.xml"); }
  // Joined with "/" to match the path the save error quotes on POSIX.
  std::string FullName() const { return fs::current_path().string() + "/services.xml"; }
  // The failed save's message; its path and system text are POSIX ones, and tests/win32 checks the
  // Windows ones, so there only that the save failed is checked.
  void ExpectCannotCreateADirectory(const std::string& error) const {
#ifdef _WIN32
    // rfind from position 0 can only match at the start, so this checks the prefix alone.
    EXPECT_EQ(error.rfind("Cannot create file \"", 0), 0u) << error;
#else
    // The message quotes the full path and then appends the system's text for the failure.
    EXPECT_EQ(error, "Cannot create file \"" + FullName() + "\". Is a directory");
#endif
  }

  TTemporaryDirectory Directory;
  TScopedCurrentDirectory Inside{Directory.Path()};
  TFakeServiceManager Fake;
  TScopedServiceManager ManagerScope{Fake};
};

// Building without a file neither fails nor creates one; an empty collection folds to ssActive,
// and the first add writes the whole table.
TEST_F(ServicesTest, WithoutAFileTheCollectionIsEmptyAndTheFirstAddWritesIt) {
  TServices services;
  EXPECT_EQ(services.Count(), 0);
  EXPECT_EQ(services.GetAllStatus(), ssActive);
  EXPECT_FALSE(fs::exists("services.xml"));

  services.AddService(MakeService("", "Spooler", "Print Spooler"));
  EXPECT_EQ(File(), Head + Row("", "Spooler", "Print Spooler") + Tail);
}

TEST_F(ServicesTest, RemovingTheLastServiceLeavesTheColumnsAndNoRows) {
  TServices services;
  services.AddService(MakeService("", "Spooler"));
  services.RemoveService(services.Items(0));
  EXPECT_EQ(services.Count(), 0);
  EXPECT_EQ(File(), Head + Tail);
  // The head and tail alone come to 351 bytes, so the column metadata stays in the file with no
  // rows left.
  EXPECT_EQ(File().size(), 351u);
}

// Machine and name match when they differ only in the case of ASCII letters; the old record leaves
// the list and the newcomer is appended, so "Other" now comes first, and a fresh build from the
// file gives the same order.
TEST_F(ServicesTest, AddingAServiceDifferingOnlyInTheCaseOfAsciiLettersReplacesIt) {
  TServices services;
  services.AddService(MakeService("srv01", "spooler", "Old"));
  services.AddService(MakeService("", "Other"));
  services.AddService(MakeService("SRV01", "Spooler", "New"));
  const std::vector<TEntry> expected = {{"", "Other", "Description"}, {"SRV01", "Spooler", "New"}};
  EXPECT_EQ(Entries(services), expected);
  EXPECT_EQ(File(), Head + Row("", "Other", "Description") + Row("SRV01", "Spooler", "New") + Tail);
  EXPECT_EQ(Entries(TServices()), expected);
}

// The list folds only ASCII letters, so both records stay, but the table's lookup treats the two
// names as one and replaces the row, so the file and a fresh build hold only the newer one.
TEST_F(ServicesTest, NamesDifferingInTheCaseOfAnAccentedLetterStayTwiceUntilTheNextBuild) {
  TServices services;
  services.AddService(MakeService("", "\xC3\x89t\xC3\xA9", "Older"));  // Été
  services.AddService(MakeService("", "\xC3\xA9t\xC3\xA9", "Newer"));  // été
  EXPECT_EQ(services.Count(), 2);
  EXPECT_EQ(File(), Head + Row("", "\xC3\xA9t\xC3\xA9", "Newer") + Tail);
  EXPECT_EQ(Entries(TServices()), (std::vector<TEntry>{{"", "\xC3\xA9t\xC3\xA9", "Newer"}}));
}

// Loading keeps both equal rows as records; one add drops only the first matching record and the
// first matching row, so "second" survives and the new record goes last.
TEST_F(ServicesTest, DuplicateRowsGiveTwoRecordsAndOneAddRemovesOnlyTheFirstOfEach) {
  WriteBytes("services.xml", Head + Row("", "Dup", "first") + Row("", "Dup", "second") + Row("", "Other", "o") + Tail);
  TServices services;
  EXPECT_EQ(services.Count(), 3);
  services.AddService(MakeService("", "DUP", "added"));
  const std::vector<TEntry> expected = {{"", "Dup", "second"}, {"", "Other", "o"}, {"", "DUP", "added"}};
  EXPECT_EQ(Entries(services), expected);
  EXPECT_EQ(File(), Head + Row("", "Dup", "second") + Row("", "Other", "o") + Row("", "DUP", "added") + Tail);
}

// The list is searched for this very object, which it does not hold, while the table is searched
// by key ignoring case, so the "Spooler" row goes and its record stays.
TEST_F(ServicesTest, RemovingAForeignRecordDeletesItsRowButLeavesTheListAndTheRecord) {
  TServices services;
  services.AddService(MakeService("", "Spooler"));
  services.AddService(MakeService("", "Other"));

  const auto foreign = MakeService("", "spooler");
  services.RemoveService(foreign.get());
  EXPECT_EQ(services.Count(), 2);
  EXPECT_EQ(Entries(services), (std::vector<TEntry>{{"", "Spooler", "Description"}, {"", "Other", "Description"}}));
  EXPECT_EQ(File(), Head + Row("", "Other", "Description") + Tail);

  // Without a row of its own nothing is written.
  WriteBytes("services.xml", "untouched");
  const auto unknown = MakeService("", "Unknown");
  services.RemoveService(unknown.get());
  // Had a save run, the table's bytes would have replaced "untouched".
  EXPECT_EQ(File(), "untouched");
  EXPECT_EQ(services.Count(), 2);
}

// Records keep their texts as given; the file cuts each to its column width, 200 or 400, and drops
// trailing but not leading spaces, so "SRV01  " is written as "SRV01" and the 422-character
// description as its first 400: two spaces and 398 letters. A rebuilt collection holds the written
// forms.
TEST_F(ServicesTest, TextsAreCutToTheirColumnAndLoseTrailingSpacesInTheFileOnly) {
  const std::string longName = std::string(210, 'n');
  const std::string longDescription = "  " + std::string(420, 'd');
  TServices services;
  services.AddService(MakeService("SRV01  ", longName, longDescription));
  EXPECT_EQ(Entries(services), (std::vector<TEntry>{{"SRV01  ", longName, longDescription}}));
  EXPECT_EQ(File(), Head + Row("SRV01", longName.substr(0, 200), longDescription.substr(0, 400)) + Tail);
  EXPECT_EQ(Entries(TServices()),
            (std::vector<TEntry>{{"SRV01", longName.substr(0, 200), longDescription.substr(0, 400)}}));

  // The record with trailing spaces still finds its own row.
  services.RemoveService(services.Items(0));
  EXPECT_EQ(File(), Head + Tail);
}

// Saving writes through the link into its target instead of replacing the link with a plain file,
// and building reads the target's one row.
TEST_F(ServicesTest, ALinkToAnExistingFileIsReadAndWrittenThrough) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
  fs::create_directory("kept");
  WriteBytes("kept/list.xml", Head + Row("", "Spooler", "Print Spooler") + Tail);
  fs::create_symlink("kept/list.xml", "services.xml");
  TServices services;
  EXPECT_EQ(services.Count(), 1);
  services.AddService(MakeService("", "Other"));
  EXPECT_TRUE(fs::is_symlink("services.xml"));
  EXPECT_EQ(ReadBytes("kept/list.xml"),
            Head + Row("", "Spooler", "Print Spooler") + Row("", "Other", "Description") + Tail);
}

// One parameter per fold case; Name becomes the test's name suffix and what gtest prints for it.
struct TStatusCase {
  const char* Name;
  friend void PrintTo(const TStatusCase& value, std::ostream* out) { *out << value.Name; }
  std::vector<int> States;  // per record: 1 running, 2 stopped, 0 asking raises
  TServiceStatus Expected;
};

class ServicesStatusTest : public ServicesTest, public ::testing::WithParamInterface<TStatusCase> {};

TEST_P(ServicesStatusTest, FoldsEveryRecordsStateAskingEachStaleRecordOnce) {
  const std::vector<int>& states = GetParam().States;
  std::string rows;
  std::set<std::size_t> raising;
  // Each record gets its own fake service and row; a 0 registers a stopped service whose question
  // is made to throw, so that record reads ssUnknown.
  for (std::size_t index = 0; index < states.size(); ++index) {
    const std::string name = "Svc" + std::to_string(index);
    Fake.AddService("", name, states[index] == 1 ? sc::StateRunning : sc::StateStopped);
    if (states[index] == 0) raising.insert(index);
    rows += Row("", name, "d");
  }
  std::size_t question = 0;
  // The counter numbers status questions in the order they are made, so raising by index relies on
  // each stale record being asked once, in list order, as the count check below confirms.
  Fake.ThrowOnQuery = [&] {
    if (raising.count(question++) != 0) throw std::runtime_error("exhausted");
  };
  WriteBytes("services.xml", Head + rows + Tail);
  TServices services;

  // No records or all running gives ssActive; none running, with ssUnknown counting as not
  // running, gives ssStopped; running beside anything else gives ssUnknown.
  EXPECT_EQ(services.GetAllStatus(), GetParam().Expected);
  EXPECT_EQ(Fake.CountCalls("QueryStatus"), states.size());
  // The second fold runs within the 30 s window, so every record answers from its cache and the
  // hook is not run again.
  EXPECT_EQ(services.GetAllStatus(), GetParam().Expected);
  EXPECT_EQ(Fake.CountCalls("QueryStatus"), states.size()) << "fresh records answer from their cache";
}

INSTANTIATE_TEST_SUITE_P(Cases, ServicesStatusTest,
                         ::testing::Values(TStatusCase{"NoRecords", {}, ssActive},
                                           TStatusCase{"AllRunning", {1, 1}, ssActive},
                                           TStatusCase{"NoneRunning", {2, 2}, ssStopped},
                                           TStatusCase{"AllUnknown", {0, 0}, ssStopped},
                                           TStatusCase{"RunningAndStopped", {2, 1, 2}, ssUnknown},
                                           TStatusCase{"RunningAndUnknown", {1, 0}, ssUnknown}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A directory named "services.xml" can be created by no one, root included.
TEST_F(ServicesTest, AFailedSaveInAddServiceRaisesWithTheChangeAlreadyInTheListAndTheTable) {
  // A directory at that name is skipped when building but blocks every save; AddService has
  // already put the record in the list and the row in the table when the save throws, so a later
  // Save with the directory gone writes it.
  fs::create_directory("services.xml");
  TServices services;  // a directory is no file: the build starts empty
  ExpectCannotCreateADirectory(ErrorOf([&] { services.AddService(MakeService("", "Kept")); }));
  EXPECT_EQ(Entries(services), (std::vector<TEntry>{{"", "Kept", "Description"}}));
  EXPECT_TRUE(fs::is_empty("services.xml"));

  fs::remove("services.xml");
  services.Save();
  EXPECT_EQ(File(), Head + Row("", "Kept", "Description") + Tail);
}

// Building reads A and B, then the real file is moved aside and a directory takes its place; the
// throw leaves both records in the list, but the table has already lost the A row, as the later
// Save shows.
TEST_F(ServicesTest, AFailedSaveInRemoveServiceRaisesWithTheRowGoneAndTheRecordKept) {
  const std::string earlier = Head + Row("", "A", "a") + Row("", "B", "b") + Tail;
  WriteBytes("services.xml", earlier);
  TServices services;
  fs::create_directory("blocked");
  fs::rename("services.xml", "blocked/services.xml");
  fs::create_directory("services.xml");

  ExpectCannotCreateADirectory(ErrorOf([&] { services.RemoveService(services.Items(0)); }));
  EXPECT_EQ(services.Count(), 2);

  fs::remove("services.xml");
  services.Save();
  EXPECT_EQ(File(), Head + Row("", "B", "b") + Tail);
}

struct TBrokenFileCase {
  const char* Name;
  friend void PrintTo(const TBrokenFileCase& value, std::ostream* out) { *out << value.Name; }
  std::string Bytes;
  std::string Message;
};

class ServicesBrokenFileTest : public ServicesTest, public ::testing::WithParamInterface<TBrokenFileCase> {};

// Each broken file stops the constructor with the loader's own message, and the file is left byte
// for byte as written.
TEST_P(ServicesBrokenFileTest, BuildingRaisesTheLoadingError) {
  WriteBytes("services.xml", GetParam().Bytes);
  EXPECT_EQ(ErrorOf([] { TServices services; }), GetParam().Message);
  EXPECT_EQ(File(), GetParam().Bytes) << "building never writes";
}

// Metadata naming only two of the three columns, so rows load but the description column cannot be
// found.
const std::string TwoColumns =
    "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"MACHINE\" fieldtype=\"string\" WIDTH=\"200\"/>"
    "<FIELD attrname=\"SERVICENAME\" fieldtype=\"string\" WIDTH=\"200\"/></FIELDS></METADATA><ROWDATA>";

// An empty file, text that is no packet, rows with no metadata, a table lacking a column, and a
// field type other than string, each with its exact message.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServicesBrokenFileTest,
    ::testing::Values(TBrokenFileCase{"Empty", "", "Missing data provider or data packet"},
                      TBrokenFileCase{"NoPacket", "services", "Mismatch in datapacket."},
                      TBrokenFileCase{"RowsWithoutMetadata", "<ROWDATA><ROW/></ROWDATA>", "Datapacket contains no meta data."},
                      TBrokenFileCase{"RowsLackingAColumn", TwoColumns + "<ROW MACHINE=\"\" SERVICENAME=\"a\"/>" + Tail,
                                      "Field 'SERVICEDESCRIPTION' not found"},
                      TBrokenFileCase{"UnknownFieldType",
                                      "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"i4\"/></FIELDS>"
                                      "</METADATA></DATAPACKET>",
                                      "Invalid field type."}),
    [](const auto& info) { return std::string(info.param.Name); });

// A table holding only the description column builds without error, but locating a row needs the
// machine column; the record AddService appended stays, and RemoveService's failure leaves it in
// the list too.
TEST_F(ServicesTest, ATableWithoutTheKeyColumnsCannotLocateButTheListIsAlreadyChanged) {
  WriteBytes("services.xml",
             "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"SERVICEDESCRIPTION\" fieldtype=\"string\" WIDTH=\"400\"/>"
             "</FIELDS></METADATA><ROWDATA></ROWDATA></DATAPACKET>");
  TServices services;
  EXPECT_EQ(ErrorOf([&] { services.AddService(MakeService("", "Spooler")); }), "Field 'MACHINE' not found");
  EXPECT_EQ(services.Count(), 1);
  EXPECT_EQ(ErrorOf([&] { services.RemoveService(services.Items(0)); }), "Field 'MACHINE' not found");
  EXPECT_EQ(services.Count(), 1);
}

// The inner block ends the first collection before the file is read back and rebuilt.
TEST_F(ServicesTest, EndToEndTheFileHoldsTheseBytesAndBuildsTheSameCollection) {
  {
    TServices services;
    services.AddService(MakeService("", "Caf\xC3\xA9\\Svc", "Caf\xC3\xA9 & \xE2\x82\xAC <Print>"));
    services.AddService(MakeService("\\\\SRV-\xC3\x96st", "A&B", "\"Remote\" \xC5\x81\xC3\xB3" "d\xC5\xBA"));
  }
  // Backslashes are written as the numeric reference &#092; and &, <, > and " as entity
  // references; a few characters of the last description are written as other bytes.
  EXPECT_EQ(File(), Head +
                        Row("", "Caf\xC3\xA9&#092;Svc", "Caf\xC3\xA9 &amp; \xE2\x82\xAC &lt;Print&gt;") +
                        Row("&#092;&#092;SRV-\xC3\x96st", "A&amp;B", "&quot;Remote&quot; L\xC3\xB3" "dz") + Tail);

  // The rebuilt records undo the escaping but hold the bytes the file kept for those characters,
  // so that round trip is not exact.
  const TServices rebuilt;
  EXPECT_EQ(Entries(rebuilt), (std::vector<TEntry>{
                                  {"", "Caf\xC3\xA9\\Svc", "Caf\xC3\xA9 & \xE2\x82\xAC <Print>"},
                                  {"\\\\SRV-\xC3\x96st", "A&B", "\"Remote\" L\xC3\xB3" "dz"},
                              }));
}

}  // namespace
}  // namespace zelkor
