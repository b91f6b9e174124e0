// SPDX-License-Identifier: GPL-3.0-or-later
// The table's cursor, search and editing, as the watched-service collection relies on them.

#include "TableStore.h"
#include "TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelkorError.h"

namespace zelkor {
namespace {

// Each test starts with the three services columns, an open empty table and change logging off, as
// in the save tests.
class TableStoreTest : public ::testing::Test {
 protected:
  TableStoreTest() {
    Table.FieldDefs().Add("MACHINE", ftString, 200, false);
    Table.FieldDefs().Add("SERVICENAME", ftString, 200, false);
    Table.FieldDefs().Add("SERVICEDESCRIPTION", ftString, 400, false);
    Table.CreateDataSet();
    Table.SetLogChanges(false);
  }

  // Posts a complete row; the description defaults to "d" because some tests only care about the
  // other two columns.
  void Append(const std::string& machine, const std::string& name, const std::string& description = "d") {
    Table.Insert();
    Table.FieldByName("MACHINE").SetAsString(machine);
    Table.FieldByName("SERVICENAME").SetAsString(name);
    Table.FieldByName("SERVICEDESCRIPTION").SetAsString(description);
    Table.Post();
  }

  // AsString of the current row; a null column, or the cursor at Eof, reads as "".
  std::string Current(const char* column) { return Table.FieldByName(column).AsString(); }

  // Rewinds with First and leaves the cursor at Eof.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (Table.First(); !Table.Eof(); Table.Next()) names.push_back(Current("SERVICENAME"));
    return names;
  }

  // The column list is separated by semicolons and matched against the values in order, ignoring
  // case.
  bool Locate(const std::string& machine, const std::string& name) {
    return Table.Locate("MACHINE;SERVICENAME", {machine, name}, loCaseInsensitive);
  }

  TTableStore Table;
};

// Reading a column of the empty, created table at Eof gives "" rather than raising.
TEST_F(TableStoreTest, ANewTableIsClosedAndACreatedOneEmptyAndPastItsEnd) {
  TTableStore fresh;
  EXPECT_FALSE(fresh.Active());
  EXPECT_EQ(fresh.FieldDefs().Count(), 0);
  EXPECT_TRUE(Table.Active());
  EXPECT_TRUE(Table.Eof());
  EXPECT_EQ(Table.RecordCount(), 0);
  EXPECT_EQ(Current("MACHINE"), "");
}

// First moved the cursor to A, yet the posted row goes last and the cursor then stands on it, so
// one Next reaches Eof.
TEST_F(TableStoreTest, PostAppendsAtTheEndWhereverTheCursorStood) {
  Append("", "A");
  Append("", "B");
  Table.First();
  Append("", "C");
  EXPECT_EQ(Current("SERVICENAME"), "C");
  EXPECT_FALSE(Table.Eof());
  Table.Next();
  EXPECT_TRUE(Table.Eof());
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
}

// "   " is stored as "" because trailing spaces are dropped, but it is still not null; only a
// column never written is null.
TEST_F(TableStoreTest, AnUnwrittenColumnIsNullAndAnEmptyTextIsNot) {
  Table.Insert();
  Table.FieldByName("MACHINE").SetAsString("");
  Table.FieldByName("SERVICENAME").SetAsString("   ");
  Table.Post();
  EXPECT_FALSE(Table.FieldByName("MACHINE").IsNull());
  EXPECT_FALSE(Table.FieldByName("SERVICENAME").IsNull());
  EXPECT_EQ(Current("SERVICENAME"), "");
  EXPECT_TRUE(Table.FieldByName("SERVICEDESCRIPTION").IsNull());
  EXPECT_EQ(Current("SERVICEDESCRIPTION"), "");
}

// The search goes in row order from the first row and returns the earliest match. Case folding
// covers non-ASCII letters too, and prefixes or longer texts do not match. With loNoOptions,
// "spooler" matches neither "Spooler" nor "SPOOLER".
TEST_F(TableStoreTest, LocateFindsTheFirstWholeTextMatchIgnoringTheCaseOfEveryLetter) {
  Append("", "Spooler", "first");
  Append("SRV01", "W32Time");
  Append("", "SPOOLER", "second");
  Append("", "\xC3\x89t\xC3\xA9");  // Été

  EXPECT_TRUE(Locate("", "spooler"));
  EXPECT_EQ(Current("SERVICEDESCRIPTION"), "first");
  EXPECT_TRUE(Locate("srv01", "w32time"));
  EXPECT_EQ(Current("MACHINE"), "SRV01");
  EXPECT_TRUE(Locate("", "\xC3\xA9T\xC3\x89"));  // éTÉ
  EXPECT_EQ(Current("SERVICENAME"), "\xC3\x89t\xC3\xA9");

  Table.First();
  EXPECT_FALSE(Locate("", "Spool"));
  EXPECT_FALSE(Locate("SRV01", "Spooler"));
  EXPECT_FALSE(Locate("", "Spoolers"));
  EXPECT_EQ(Current("SERVICEDESCRIPTION"), "first") << "a failed search leaves the cursor";
  EXPECT_FALSE(Table.Locate("MACHINE;SERVICENAME", {"", "spooler"}, loNoOptions));
}

// The searched value is cut to the width and loses trailing spaces first: 200 N plus more is cut
// to 200 N and matches 200 n, and "  " becomes "", which matches the empty MACHINE.
TEST_F(TableStoreTest, LocateComparesTheValueAsTheColumnWouldStoreIt) {
  Append("SRV01", std::string(200, 'n'));
  Append("", "Trailing");
  EXPECT_TRUE(Locate("srv01", std::string(200, 'N') + "beyond the width"));
  EXPECT_TRUE(Locate("  ", "Trailing  "));
}

TEST_F(TableStoreTest, LocateTakesANullColumnForTheEmptyText) {
  Table.Insert();
  Table.FieldByName("SERVICENAME").SetAsString("Spooler");
  Table.Post();
  EXPECT_TRUE(Locate("", "Spooler"));
}

// After Delete the cursor moves to the row that followed; deleting the last row leaves it at Eof.
TEST_F(TableStoreTest, DeleteRemovesTheCurrentRowAndTheOthersCloseUp) {
  Append("", "A");
  Append("", "B");
  Append("", "C");
  ASSERT_TRUE(Locate("", "B"));
  Table.Delete();
  EXPECT_EQ(Current("SERVICENAME"), "C");
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C"}));
  ASSERT_TRUE(Locate("", "C"));
  Table.Delete();
  EXPECT_TRUE(Table.Eof());
  EXPECT_EQ(Names(), (std::vector<std::string>{"A"}));
}

TEST_F(TableStoreTest, MisuseRaisesInsteadOfCorruptingTheTable) {
  // Gives the TZelkorError text, or "no error" when the action throws nothing.
  const auto message = [](auto&& action) {
    try {
      action();
    } catch (const TZelkorError& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { Table.FieldByName("NOTHERE"); }), "Field 'NOTHERE' not found");
  EXPECT_EQ(message([&] { Table.Locate("MACHINE;NAME", {"", ""}, loCaseInsensitive); }), "Field 'NAME' not found");
  EXPECT_EQ(message([&] { Table.FieldByName("MACHINE").SetAsString("x"); }), "Dataset not in edit or insert mode");
  EXPECT_EQ(message([&] { Table.Delete(); }), "Cannot perform this operation on an empty dataset");
  EXPECT_EQ(message([&] { Table.FieldDefs().Add("X", ftString, 1, false); }),
            "Cannot perform this operation on an open dataset");
  TTableStore closed;
  EXPECT_EQ(message([&] { closed.Insert(); }), "Cannot perform this operation on a closed dataset");
  // A closed table still checks each definition as it is added: the width must be between 1 and
  // MaximumFieldWidth, and the name must be non-empty without spaces and not already used.
  EXPECT_EQ(message([&] { closed.FieldDefs().Add("A", ftString, 0, false); }), "Invalid field size.");
  // A column the file could not carry back: wider than loading takes, or a name that cannot stand as
  // an attribute name.
  EXPECT_EQ(message([&] { closed.FieldDefs().Add("A", ftString, MaximumFieldWidth + 1, false); }), "Invalid field size.");
  EXPECT_EQ(message([&] { closed.FieldDefs().Add("A B", ftString, 1, false); }), "Invalid field name 'A B'");
  EXPECT_EQ(message([&] { closed.FieldDefs().Add("", ftString, 1, false); }), "Invalid field name ''");
  closed.FieldDefs().Add("A", ftString, 1, false);
  EXPECT_EQ(message([&] { closed.FieldDefs().Add("A", ftString, 1, false); }), "Duplicate field name 'A'");
}

// The table refuses to grow into one whose file loading would refuse: more columns than a table may
// have, or null slots beyond what its rows' bytes pay for. What it holds saves and loads back.
TEST(TableStoreLimitTest, RefusesToGrowBeyondWhatItsFileCouldCarryBack) {
  TTableStore table;
  for (std::size_t column = 0; column < MaximumFieldCount; ++column) {
    table.FieldDefs().Add("C" + std::to_string(column), ftString, 8, false);
  }
  try {
    table.FieldDefs().Add("ONEMORE", ftString, 8, false);
    ADD_FAILURE() << "added";
  } catch (const TZelkorError& error) {
    EXPECT_EQ(std::string(error.what()), "Too many fields: at most " + std::to_string(MaximumFieldCount));
  }
  table.CreateDataSet();
  int posted = 0;
  try {
    // Each Insert and Post adds an all-null row that costs MaximumFieldCount null slots, so the
    // limit is expected well before 1000. Had it not come, posted would end at 1000 and the check
    // below would fail.
    for (; posted < 1000; ++posted) {
      table.Insert();
      table.Post();
    }
  } catch (const TZelkorError& error) {
    // Cancel is called on the row whose Post was refused before the table is saved.
    table.Cancel();
    // Only the first 27 characters are fixed; the rest of the message is not checked here.
    EXPECT_EQ(std::string(error.what()).substr(0, 27), "Too many values in the tabl");
  }
  // Posted counts only accepted rows: exactly FreeTableCells / MaximumFieldCount all-null rows of
  // MaximumFieldCount columns.
  EXPECT_EQ(posted, static_cast<int>(FreeTableCells / MaximumFieldCount));

  testing::TTemporaryDirectory directory;
  table.SaveToFile(directory.File("services.xml"), dfXMLUTF8);
  TTableStore loaded;
  loaded.LoadFromFile(directory.File("services.xml"));
  // The file holds every accepted row, and loading takes all of them back, so the table's limit
  // stays within what loading accepts.
  EXPECT_EQ(loaded.RecordCount(), posted);
}

}  // namespace
}  // namespace zelkor
