// SPDX-License-Identifier: GPL-3.0-or-later
// What loading a services file accepts, what it gives, and how it fails.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TableStore.h"
#include "TemporaryDirectory.h"
#include "ZelkorError.h"

namespace zelkor {
namespace {

using testing::ReadBytes;
using testing::TTemporaryDirectory;
using testing::WriteBytes;

// The three services columns, in the order and with the widths (200, 200, 400) that GivesTheseRows
// checks; Packet and the InstructionsAndCommentsBetweenElements case both build on it.
const std::string Fields =
    "<FIELDS><FIELD attrname=\"MACHINE\" fieldtype=\"string\" WIDTH=\"200\"/>"
    "<FIELD attrname=\"SERVICENAME\" fieldtype=\"string\" WIDTH=\"200\"/>"
    "<FIELD attrname=\"SERVICEDESCRIPTION\" fieldtype=\"string\" WIDTH=\"400\"/></FIELDS>";
// The default declaration for Packet. With it, bytes that form valid UTF-8 are read as UTF-8. With
// an empty declaration, as in WithoutDeclarationUtf8BytesAreAnsi, the same bytes are read as the
// code page, so each byte becomes one character.
const std::string Utf8Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// A packet of the three services columns holding the given rows.
std::string Packet(const std::string& rows, const std::string& declaration = Utf8Declaration) {
  // The rows are spliced in unchecked, so a case can pass odd or broken markup. For UnclosedRoot,
  // dropping the last 13 characters removes exactly "</DATAPACKET>".
  return declaration + "<DATAPACKET Version=\"2.0\"><METADATA>" + Fields + "<PARAMS/></METADATA><ROWDATA>" + rows +
         "</ROWDATA></DATAPACKET>";
}

// ZSM_TEST_DATA_DIR is a string literal that the build defines, so it joins "/packets/" at compile
// time before the name is appended.
std::string DataFile(const std::string& name) { return ReadBytes(ZSM_TEST_DATA_DIR "/packets/" + name); }

using TTextRow = std::vector<std::optional<std::string>>;  // as read through AsString; nullopt: null

// Reading starts at the cursor, not at First, so it relies on a freshly loaded table standing on
// its first row, and it leaves the cursor at Eof. Each row holds one entry per field def, in
// definition order, read through FieldByName.
std::vector<TTextRow> ReadAllRows(TTableStore& table) {
  std::vector<TTextRow> rows;
  for (; !table.Eof(); table.Next()) {
    TTextRow row;
    for (int column = 0; column < table.FieldDefs().Count(); ++column) {
      const TField field = table.FieldByName(table.FieldDefs()[column].Name);
      // IsNull has to decide this, because AsString of a null column gives "" (see
      // TableStoreTest), so AsString alone cannot tell null from empty.
      row.push_back(field.IsNull() ? std::nullopt : std::optional(field.AsString()));
    }
    rows.push_back(row);
  }
  return rows;
}

// One load case. Name becomes the test's name through the lambda that closes
// INSTANTIATE_TEST_SUITE_P, Bytes is written to the file, and Rows is what ReadAllRows must give
// back.
struct TLoadCase {
  const char* Name;
  // gtest finds this PrintTo by argument-dependent lookup, so failure output shows the case name
  // rather than Bytes, which may hold control bytes or NUL.
  friend void PrintTo(const TLoadCase& value, std::ostream* out) { *out << value.Name; }
  std::string Bytes;
  std::vector<TTextRow> Rows;
};

class TableStoreLoadTest : public ::testing::TestWithParam<TLoadCase> {
 protected:
  // Each test gets its own directory, which is removed with everything in it when the fixture is
  // destroyed.
  TTemporaryDirectory Directory;
};

// The table is fresh, so LoadFromFile must set up the field defs from the file itself.
TEST_P(TableStoreLoadTest, GivesTheseRows) {
  const std::string fileName = Directory.File("services.xml");
  WriteBytes(fileName, GetParam().Bytes);
  TTableStore table;
  table.LoadFromFile(fileName);
  EXPECT_TRUE(table.Active());
  // After a load, change logging is on. The save tests and TableStoreTest switch it off themselves
  // after CreateDataSet.
  EXPECT_TRUE(table.LogChanges());
  ASSERT_EQ(table.FieldDefs().Count(), 3);
  // Only columns 0 and 2 are compared in full; column 1's values are still covered by the rows
  // check below.
  EXPECT_EQ(table.FieldDefs()[0], (TFieldDef{"MACHINE", ftString, 200, false}));
  EXPECT_EQ(table.FieldDefs()[2], (TFieldDef{"SERVICEDESCRIPTION", ftString, 400, false}));
  EXPECT_EQ(ReadAllRows(table), GetParam().Rows);
}

// A worked case: in NumericReferencesGiveOneByteModulo256, &#65601; is 65601 mod 256 = 65, which
// is "A", and &#x1E9; is 489 mod 256 = 233, the same byte as &#233;. Each resulting code-page byte
// is then read as one character, so 233 comes back as two UTF-8 bytes and &#x0; gives an embedded
// NUL. In AnyOtherAmpersandStays, references without digits, without a closing semicolon, with an
// uppercase X, named ones, and a bare & all stay as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableStoreLoadTest,
    ::testing::Values(
        TLoadCase{"TheExample", DataFile("example.xml"),
                  {{"", "Spooler", "Print Spooler"}, {"SRV01", "W32Time", "Windows Time"}}},
        TLoadCase{"NoRows", DataFile("empty-table.xml"), {}},
        TLoadCase{"ByteOrderMarkLineBreaksIndentationCommentsTagnameAndMissingAttributes",
                  DataFile("indented-bom.xml"),
                  {{"\\\\SRV01", "Sp&oolAAer &zz;", "Caf\xC3\xA9 \xE2\x80\x94 <x>"}, {std::nullopt, "NoMachine", std::nullopt}}},
        TLoadCase{"NoRootNoDeclarationReadAsAnsi", DataFile("no-root-ansi.xml"),
                  {{"", "Caf\xC3\xA9", "\xE2\x82\xAC \xC3\xA9t\xC3\xA9"}}},
        TLoadCase{"LeadingControlBytesBeforeTheFirstMarkup", "\x01\x02\t \n" + Packet("<ROW SERVICENAME=\"a\"/>"),
                  {{std::nullopt, "a", std::nullopt}}},
        TLoadCase{"InstructionsAndCommentsBetweenElements",
                  Utf8Declaration + "<?app note?><!-- a -->\r\n<DATAPACKET><!-- b --><METADATA>" + Fields +
                      "</METADATA><?x?><ROWDATA><!-- c --><ROW MACHINE=\"m\"/>\r\n</ROWDATA></DATAPACKET><!-- end -->",
                  {{"m", std::nullopt, std::nullopt}}},
        TLoadCase{"UnknownElementsAndAttributesAreSkipped",
                  Packet("<ROW RowState=\"4\" MACHINE='q' X=\"1\"><INNER><DEEP/></INNER></ROW><OTHER/>"),
                  {{"q", std::nullopt, std::nullopt}}},
        TLoadCase{"NumericReferencesGiveOneByteModulo256",
                  Packet("<ROW MACHINE=\"&#233;&#x41;&#65601;&#x1E9;&#x0;z\"/>"),
                  {{std::string("\xC3\xA9" "AA\xC3\xA9") + std::string(1, '\0') + "z", std::nullopt, std::nullopt}}},
        TLoadCase{"AnyOtherAmpersandStays",
                  Packet("<ROW MACHINE=\"&#; &#x; &#12 &#X41; &foo; & &amp\"/>"),
                  {{"&#; &#x; &#12 &#X41; &foo; & &amp", std::nullopt, std::nullopt}}},
        TLoadCase{"DeclaredUtf8IgnoringCase", Packet("<ROW MACHINE=\"\xC3\xA9\"/>", "<?xml version='1.0' ENCODING='utf-8'?>"),
                  {{"\xC3\xA9", std::nullopt, std::nullopt}}},
        TLoadCase{"DeclaredUtf8ButInvalidIsAnsi", Packet("<ROW MACHINE=\"\xE9\"/>"), {{"\xC3\xA9", std::nullopt, std::nullopt}}},
        TLoadCase{"FourByteSequenceMakesTheWholeTextAnsi", Packet("<ROW MACHINE=\"\xC3\xA9\" SERVICENAME=\"\xF0\x9F\x98\x80\"/>"),
                  {{"\xC3\x83\xC2\xA9", "\xC3\xB0\xC5\xB8\xCB\x9C\xE2\x82\xAC", std::nullopt}}},
        TLoadCase{"WithoutDeclarationUtf8BytesAreAnsi", Packet("<ROW MACHINE=\"\xC3\xA9\"/>", ""),
                  {{"\xC3\x83\xC2\xA9", std::nullopt, std::nullopt}}},
        TLoadCase{"Utf8CharactersOutsideTheCodePageBecomeTheirReplacement",
                  Packet("<ROW MACHINE=\"\xC5\x81\xCE\xBB\"/>"), {{"L?", std::nullopt, std::nullopt}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The cut counts decoded characters, not file bytes: "&lt;" four times is 16 bytes in the file but
// 4 characters, cut to 3. The packet also has no declaration, no Version and no PARAMS, and it
// still loads.
TEST(TableStoreLoadWidthTest, AValueLongerThanItsColumnIsCut) {
  TTemporaryDirectory directory;
  WriteBytes(directory.File("t.xml"),
             "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"3\"/></FIELDS>"
             "</METADATA><ROWDATA><ROW A=\"abcdef\"/><ROW A=\"&lt;&lt;&lt;&lt;\"/></ROWDATA></DATAPACKET>");
  TTableStore table;
  table.LoadFromFile(directory.File("t.xml"));
  // The table has a single column, so each expected row holds one entry.
  EXPECT_EQ(ReadAllRows(table), (std::vector<TTextRow>{{"abc"}, {"<<<"}}));
}

// Message is the exact what() text expected from the TZelkorError that the load throws.
struct TFailureCase {
  const char* Name;
  friend void PrintTo(const TFailureCase& value, std::ostream* out) { *out << value.Name; }
  std::string Bytes;
  std::string Message;
};

class TableStoreLoadFailureTest : public ::testing::TestWithParam<TFailureCase> {};

// The table first loads a good packet, so the checks at the end show that a failed load closes an
// open table and drops its rows, not just that a fresh table stays closed.
TEST_P(TableStoreLoadFailureTest, RaisesThisMessageAndLeavesTheTableClosed) {
  TTemporaryDirectory directory;
  const std::string fileName = directory.File("services.xml");
  WriteBytes(fileName, GetParam().Bytes);
  TTableStore table;
  table.LoadFromFile(ZSM_TEST_DATA_DIR "/packets/example.xml");
  try {
    table.LoadFromFile(fileName);
    // FAIL() returns from the test body, so a load that wrongly succeeds skips the state checks
    // below.
    FAIL() << "loaded";
  } catch (const TZelkorError& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().Message);
  }
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.Eof());
}

// These two pieces carry no declaration; MetadataEnd closes FIELDS and METADATA and adds an empty
// ROWDATA, so a case only varies the FIELD elements between them.
const std::string MetadataStart = "<DATAPACKET><METADATA><FIELDS>";
const std::string MetadataEnd = "</FIELDS></METADATA><ROWDATA></ROWDATA></DATAPACKET>";

// A packet of columns C0, C1, ... holding rows, given as they stand in the file.
std::string PacketOfColumns(std::size_t columns, const std::string& rows) {
  std::string packet = MetadataStart;
  for (std::size_t column = 0; column < columns; ++column) {
    // Columns are named C0, C1, ... with width 8, the same shape the many-columns round trip
    // saves.
    packet += "<FIELD attrname=\"C" + std::to_string(column) + "\" fieldtype=\"string\" WIDTH=\"8\"/>";
  }
  return packet + "</FIELDS></METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// Gives times copies of text end to end; a count of zero gives "".
std::string Repeated(const std::string& text, std::size_t times) {
  std::string repeated;
  for (std::size_t index = 0; index < times; ++index) repeated += text;
  return repeated;
}

// One row carrying attributes a0="", a1="", ...
std::string RowOfAttributes(std::size_t attributes) {
  // The names a0, a1, ... match no column, so only how many attributes one tag carries matters.
  std::string row = "<ROW";
  for (std::size_t index = 0; index < attributes; ++index) row += " a" + std::to_string(index) + "=\"\"";
  return row + "/>";
}

// The empty file gets its own message, while blanks alone, stray text or NUL before the first
// markup all give the general mismatch. A root without METADATA gives the meta data message, and a
// missing or unknown type or a zero width gives the field type message. EmptyRowsOfManyColumns
// puts MaximumFieldCount columns into each of 4095 six-byte "<ROW/>" rows.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableStoreLoadFailureTest,
    ::testing::Values(
        TFailureCase{"EmptyFile", "", "Missing data provider or data packet"},
        TFailureCase{"OnlyBlanks", " \r\n", "Mismatch in datapacket."},
        TFailureCase{"TextBeforeTheFirstMarkup", "x" + Packet(""), "Mismatch in datapacket."},
        TFailureCase{"NulBeforeTheFirstMarkup", std::string(1, '\0') + Packet(""), "Mismatch in datapacket."},
        TFailureCase{"EndTagDoesNotMatch", MetadataStart + "</METADATA></FIELDS>" + MetadataEnd, "Mismatch in datapacket."},
        TFailureCase{"UnclosedRoot", Packet("").substr(0, Packet("").size() - 13), "Mismatch in datapacket."},
        TFailureCase{"FieldWithoutName", MetadataStart + "<FIELD fieldtype=\"string\" WIDTH=\"2\"/>" + MetadataEnd,
                     "Mismatch in datapacket."},
        TFailureCase{"OtherElementWhereMetadataMustStand", "<DATAPACKET><FOO/></DATAPACKET>", "Mismatch in datapacket."},
        TFailureCase{"FieldsNotFirstInMetadata", "<DATAPACKET><METADATA><PARAMS/>" + Fields + "</METADATA></DATAPACKET>",
                     "Mismatch in datapacket."},
        TFailureCase{"UnterminatedComment", "<!-- " + Packet(""), "Mismatch in datapacket."},
        TFailureCase{"UnterminatedAttributeValue", "<DATAPACKET Version=\"2.0><METADATA>", "Mismatch in datapacket."},
        TFailureCase{"DuplicateColumnName",
                     MetadataStart + "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"2\"/>"
                                     "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"2\"/>" + MetadataEnd,
                     "Mismatch in datapacket."},
        TFailureCase{"RowsWithoutMetadata", "<DATAPACKET><ROWDATA><ROW A=\"1\"/></ROWDATA></DATAPACKET>",
                     "Datapacket contains no meta data."},
        TFailureCase{"EmptyDatapacket", "<DATAPACKET></DATAPACKET>", "Datapacket contains no meta data."},
        TFailureCase{"FieldWithoutType", MetadataStart + "<FIELD attrname=\"A\" WIDTH=\"2\"/>" + MetadataEnd,
                     "Invalid field type."},
        TFailureCase{"FieldOfUnknownType", MetadataStart + "<FIELD attrname=\"A\" fieldtype=\"i4\"/>" + MetadataEnd,
                     "Invalid field type."},
        TFailureCase{"StringFieldWithoutUsableWidth",
                     MetadataStart + "<FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"0\"/>" + MetadataEnd,
                     "Invalid field type."},
        // Small files that would take memory far beyond their size.
        TFailureCase{"MoreColumnsThanATableMayHave", PacketOfColumns(MaximumFieldCount + 1, ""), "Mismatch in datapacket."},
        TFailureCase{"EmptyRowsOfManyColumnsBeyondWhatTheirBytesPayFor",
                     PacketOfColumns(MaximumFieldCount, Repeated("<ROW/>", 4095)), "Mismatch in datapacket."},
        TFailureCase{"MoreAttributesInOneTagThanAnyRowNeeds",
                     PacketOfColumns(1, RowOfAttributes(MaximumTagAttributes + 1)), "Mismatch in datapacket."}),
    [](const auto& info) { return std::string(info.param.Name); });

// A relative name is reported as an absolute path in quotes, followed by the system's error text.
TEST(TableStoreOpenFailureTest, NamesTheFullPathAndTheSystemsReason) {
#ifdef _WIN32
  GTEST_SKIP() << "the paths and system texts here are POSIX ones; tests/win32 checks the Windows ones";
#endif
  TTemporaryDirectory directory;
  // Declared after directory, so it is destroyed first: the old current directory is restored
  // before the temporary one is removed.
  testing::TScopedCurrentDirectory inside(directory.Path());
  // A directory carrying a file-like name makes opening fail for a different reason than a name
  // that does not exist.
  std::filesystem::create_directory("folder.xml");
  // Taken from current_path after the change, so the expected text uses the path as the system
  // reports the current directory.
  const std::string full = std::filesystem::current_path().string();
  const std::pair<std::string, std::string> cases[] = {
      {"missing.xml", "Cannot open file \"" + full + "/missing.xml\". No such file or directory"},
      {"folder.xml", "Cannot open file \"" + full + "/folder.xml\". Is a directory"},
  };
  for (const auto& [name, message] : cases) {
    TTableStore table;
    try {
      table.LoadFromFile(name);
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the next case.
      ADD_FAILURE() << "loaded " << name;
    } catch (const TZelkorError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
    EXPECT_FALSE(table.Active());
  }
}

// Load then save must reproduce the saved file byte for byte, so saving and loading are inverses
// for these rows.
TEST(TableStoreRoundTripTest, EverySavedTableLoadsBackUnchanged) {
  TTemporaryDirectory directory;
  TTableStore table;
  table.FieldDefs().Add("MACHINE", ftString, 200, false);
  table.FieldDefs().Add("SERVICENAME", ftString, 200, false);
  table.FieldDefs().Add("SERVICEDESCRIPTION", ftString, 400, false);
  table.CreateDataSet();
  // Widths count code-page bytes (see CutCountsAnsiBytesNotUtf8Bytes), so the 150 bytes fit in 200
  // and the other 105 fit in 400. Neither part ends in a space, which saving would drop.
  std::string everyByte;  // every byte of the code page but 0x00
  for (int byte = 1; byte < 256; ++byte) everyByte += static_cast<char>(byte);
  const std::vector<TTextRow> rows = {
      {"\\\\SRV01", "A&B \"quoted\" <x> 'y'", "  leading kept"},
      {"", Utf8FromAnsi(everyByte.substr(0, 150)), Utf8FromAnsi(everyByte.substr(150))},
      {"", "OnlyName", std::nullopt},
  };
  for (const TTextRow& row : rows) {
    table.Insert();
    // Only present entries are written, so the null description in the third row stays null and
    // comes back as nullopt.
    if (row[0]) table.FieldByName("MACHINE").SetAsString(*row[0]);
    if (row[1]) table.FieldByName("SERVICENAME").SetAsString(*row[1]);
    if (row[2]) table.FieldByName("SERVICEDESCRIPTION").SetAsString(*row[2]);
    table.Post();
  }
  const std::string fileName = directory.File("services.xml");
  table.SaveToFile(fileName, dfXMLUTF8);

  TTableStore loaded;
  loaded.LoadFromFile(fileName);
  EXPECT_EQ(ReadAllRows(loaded), rows);
  loaded.SaveToFile(directory.File("again.xml"), dfXMLUTF8);
  EXPECT_EQ(ReadBytes(directory.File("again.xml")), ReadBytes(fileName));
}

// As many columns as a table may have and mostly nulls: the file is small for the values it declares,
// which loading must still take up to the free allowance, and the column names must not be compared
// pairwise.
TEST(TableStoreRoundTripTest, ATableOfManyColumnsAndMostlyNullRowsLoadsBackUnchanged) {
  // Exactly as many columns as FieldDefs accepts; one more raises (see TableStoreLimitTest).
  constexpr int Columns = static_cast<int>(MaximumFieldCount);
  // TableStoreLimitTest shows the table accepts exactly FreeTableCells / MaximumFieldCount rows of
  // this many columns; one row fewer stays below that limit.
  constexpr int Rows = static_cast<int>(FreeTableCells / MaximumFieldCount) - 1;
  TTemporaryDirectory directory;
  TTableStore table;
  for (int column = 0; column < Columns; ++column) table.FieldDefs().Add("C" + std::to_string(column), ftString, 8, false);
  table.CreateDataSet();
  std::vector<TTextRow> rows(Rows, TTextRow(Columns));
  for (int row = 0; row < Rows; ++row) {
    table.Insert();
    // Each row sets one column, spread with a stride of 37 (row 1 sets column 37 % Columns), so
    // every row is almost all nulls.
    const int column = (row * 37) % Columns;
    rows[row][column] = std::to_string(row);
    table.FieldByName("C" + std::to_string(column)).SetAsString(*rows[row][column]);
    table.Post();
  }
  const std::string fileName = directory.File("services.xml");
  table.SaveToFile(fileName, dfXMLUTF8);

  TTableStore loaded;
  loaded.LoadFromFile(fileName);
  ASSERT_EQ(loaded.FieldDefs().Count(), Columns);
  // The last column checks that loading keeps every definition in order, with its name and width,
  // up to the limit.
  EXPECT_EQ(loaded.FieldDefs()[Columns - 1], (TFieldDef{"C" + std::to_string(Columns - 1), ftString, 8, false}));
  EXPECT_EQ(ReadAllRows(loaded), rows);
}

}  // namespace
}  // namespace zelkor
