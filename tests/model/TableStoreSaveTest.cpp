// SPDX-License-Identifier: GPL-3.0-or-later
// The exact bytes a services table saves as.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TableStore.h"
#include "ServicesPacketBytes.h"
#include "TemporaryDirectory.h"

namespace zelkor {
namespace {

using testing::ReadBytes;
using testing::TTemporaryDirectory;

// The fixed bytes before and after the rows, as given by ServicesPacketBytes.h; each case supplies
// only what lies between them.
const std::string& Head = testing::ServicesPacketHead;
const std::string& Tail = testing::ServicesPacketTail;

// A row as written through AsString: nullopt leaves the column unwritten (null).
using TTextRow = std::vector<std::optional<std::string>>;

// The columns must be added before CreateDataSet, since FieldDefs().Add on an open table raises
// (see TableStoreTest).
void MakeServicesTable(TTableStore& table) {
  table.FieldDefs().Add("MACHINE", ftString, 200, false);
  table.FieldDefs().Add("SERVICENAME", ftString, 200, false);
  table.FieldDefs().Add("SERVICEDESCRIPTION", ftString, 400, false);
  table.CreateDataSet();
  table.SetLogChanges(false);
}

// Columns are set by position in the order MACHINE, SERVICENAME, SERVICEDESCRIPTION; a nullopt
// entry, or a row shorter than three, leaves the rest null.
void AppendRow(TTableStore& table, const TTextRow& row) {
  static const char* const Columns[] = {"MACHINE", "SERVICENAME", "SERVICEDESCRIPTION"};
  table.Insert();
  for (std::size_t column = 0; column < row.size(); ++column) {
    if (row[column]) table.FieldByName(Columns[column]).SetAsString(*row[column]);
  }
  table.Post();
}

// One save case; Name is used as in TLoadCase and Rows is appended in order.
struct TSaveCase {
  const char* Name;
  friend void PrintTo(const TSaveCase& value, std::ostream* out) { *out << value.Name; }
  std::vector<TTextRow> Rows;
  std::string ExpectedRows;  // the bytes between <ROWDATA> and </ROWDATA>
};

class TableStoreSaveTest : public ::testing::TestWithParam<TSaveCase> {
 protected:
  TTemporaryDirectory Directory;
};

// The whole file is compared, so any change to the head, the escaping or attribute order fails
// here.
TEST_P(TableStoreSaveTest, WritesExactlyTheseBytes) {
  TTableStore table;
  MakeServicesTable(table);
  for (const TTextRow& row : GetParam().Rows) AppendRow(table, row);
  const std::string fileName = Directory.File("services.xml");
  table.SaveToFile(fileName, dfXMLUTF8);
  EXPECT_EQ(ReadBytes(fileName), Head + GetParam().ExpectedRows + Tail);
}

// Exactly the MACHINE and SERVICEDESCRIPTION widths, so anything appended to these lies past the
// cut.
const std::string TwoHundred(200, 'm');
const std::string FourHundred(400, 'd');

// A worked case: in CutAtTheColumnWidthInBytes, SERVICENAME is 199 letters, four spaces and "x",
// 204 in all. The cut to 200 keeps one space, and trailing spaces are then dropped, leaving 199
// letters. In CutCountsAnsiBytesNotUtf8Bytes, the description is 403 UTF-8 bytes but 401 code-page
// bytes, so the cut to 400 keeps only the first of the two two-byte characters. Trailing tabs
// stay; only spaces go.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableStoreSaveTest,
    ::testing::Values(
        TSaveCase{"EmptyTable", {}, ""},
        TSaveCase{"TheExample",
                  {{"", "Spooler", "Print Spooler"}, {"SRV01", "W32Time", "Windows Time"}},
                  "<ROW MACHINE=\"\" SERVICENAME=\"Spooler\" SERVICEDESCRIPTION=\"Print Spooler\"/>"
                  "<ROW MACHINE=\"SRV01\" SERVICENAME=\"W32Time\" SERVICEDESCRIPTION=\"Windows Time\"/>"},
        TSaveCase{"EveryEscapedCharacter",
                  {{"\\\\SRV01", "a\tb\nc\rd", "\"&'<>"}},
                  "<ROW MACHINE=\"&#092;&#092;SRV01\" SERVICENAME=\"a&#009;b&#010;c&#013;d\" "
                  "SERVICEDESCRIPTION=\"&quot;&amp;&apos;&lt;&gt;\"/>"},
        TSaveCase{"NullValueIsLeftOut", {{"", "Spooler", std::nullopt}}, "<ROW MACHINE=\"\" SERVICENAME=\"Spooler\"/>"},
        TSaveCase{"TrailingSpacesDroppedLeadingKept",
                  {{" ", "  Spooler  ", "\tTab stays\t "}},
                  "<ROW MACHINE=\"\" SERVICENAME=\"  Spooler\" SERVICEDESCRIPTION=\"&#009;Tab stays&#009;\"/>"},
        TSaveCase{"CutAtTheColumnWidthInBytes",
                  {{TwoHundred + "cut", std::string(199, 's') + "    x", FourHundred + "cut"}},
                  "<ROW MACHINE=\"" + TwoHundred + "\" SERVICENAME=\"" + std::string(199, 's') +
                      "\" SERVICEDESCRIPTION=\"" + FourHundred + "\"/>"},
        TSaveCase{"CutCountsAnsiBytesNotUtf8Bytes",
                  {{std::string(), std::string(), std::string(399, 'd') + "\xC3\xA9\xC3\xA9"}},
                  "<ROW MACHINE=\"\" SERVICENAME=\"\" SERVICEDESCRIPTION=\"" + std::string(399, 'd') + "\xC3\xA9\"/>"},
        TSaveCase{"CharacterOutsideTheCodePage",
                  {{"", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xCE\xBB \xE2\x80\x90"}},
                  "<ROW MACHINE=\"\" SERVICENAME=\"L\xC3\xB3" "dz\" SERVICEDESCRIPTION=\"? -\"/>"},
        TSaveCase{"NonAsciiLettersAsMultiByteUtf8",
                  {{"", "Caf\xC3\xA9", "\xE2\x82\xAC \xC5\x92uvre \xC5\xB8"}},
                  "<ROW MACHINE=\"\" SERVICENAME=\"Caf\xC3\xA9\" SERVICEDESCRIPTION=\"\xE2\x82\xAC \xC5\x92uvre \xC5\xB8\"/>"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The two rows add 74 + 78 = 152 bytes to the 351-byte empty packet, giving 503. The result must
// also equal example.xml, the packet the load tests read.
TEST(TableStoreSaveSizesTest, TheEmptyServicesTableIs351BytesAndTheExample503) {
  TTemporaryDirectory directory;
  TTableStore table;
  MakeServicesTable(table);
  table.SaveToFile(directory.File("empty.xml"), dfXMLUTF8);
  // The table stays open after SaveToFile, so rows can still be appended and saved again.
  AppendRow(table, {"", "Spooler", "Print Spooler"});
  AppendRow(table, {"SRV01", "W32Time", "Windows Time"});
  table.SaveToFile(directory.File("example.xml"), dfXMLUTF8);
  EXPECT_EQ(ReadBytes(directory.File("empty.xml")).size(), 351u);
  EXPECT_EQ(ReadBytes(directory.File("example.xml")).size(), 503u);
  EXPECT_EQ(ReadBytes(directory.File("example.xml")), ReadBytes(ZSM_TEST_DATA_DIR "/packets/example.xml"));
}

}  // namespace
}  // namespace zelkor
