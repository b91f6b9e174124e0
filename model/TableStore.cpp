// SPDX-License-Identifier: GPL-3.0-or-later
#include "TableStore.h"

#include "DataPacketReader.h"
#include "DataPacketWriter.h"
#include "FileIo.h"
#include "ZelkorError.h"

namespace zelkor {
namespace {

// An empty optional with static storage, so Value can return a reference even when there is no row
// to read.
const TFieldValue NullValue;

[[noreturn]] void Fail(const std::string& message) { throw TZelkorError(message); }

// Splits on every ';' and keeps empty pieces: "Name;Host" gives "Name" and "Host", while "" or
// "a;;b" yields an empty name, which ColumnIndex then rejects.
std::vector<std::string> SplitFieldNames(const std::string& keyFields) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t separator = keyFields.find(';', start);
    names.push_back(keyFields.substr(start, separator - start));
    if (separator == std::string::npos) return names;
    start = separator + 1;
  }
}

}  // namespace

void TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
  if (FOwner.Active()) Fail("Cannot perform this operation on an open dataset");
  if (size < 1 || size > MaximumFieldWidth) Fail("Invalid field size.");
  if (FItems.size() >= MaximumFieldCount) Fail("Too many fields: at most " + std::to_string(MaximumFieldCount));
  if (!IsUsableFieldName(name)) Fail("Invalid field name '" + name + "'");
  // The index entry records FItems.size(), the position the push_back below will take; a duplicate
  // name leaves both containers unchanged.
  if (!FIndex.emplace(name, FItems.size()).second) Fail("Duplicate field name '" + name + "'");
  FItems.push_back(TFieldDef{name, dataType, size, required});
}

void TFieldDefs::Clear() {
  if (FOwner.Active()) Fail("Cannot perform this operation on an open dataset");
  FItems.clear();
  FIndex.clear();
}

// Rebuilds the name index from scratch without the open-table check; with repeated names emplace
// keeps the first, so Find returns the earliest column.
void TFieldDefs::Assign(std::vector<TFieldDef> items) {
  FItems = std::move(items);
  FIndex.clear();
  for (std::size_t index = 0; index < FItems.size(); ++index) FIndex.emplace(FItems[index].Name, index);
}

const std::size_t* TFieldDefs::Find(const std::string& name) const {
  const auto found = FIndex.find(name);
  return found == FIndex.end() ? nullptr : &found->second;
}

const std::string& TField::FieldName() const { return FTable.FFieldDefs[static_cast<int>(FColumn)].Name; }

bool TField::IsNull() const { return !FTable.Value(FColumn).has_value(); }

std::string TField::AsString() const {
  const TFieldValue& value = FTable.Value(FColumn);
  return value ? Utf8FromAnsi(*value) : std::string();
}

// Writes only into the pending row, already in stored form, so reads through Value see it before
// Post.
void TField::SetAsString(const std::string& value) {
  if (!FTable.FInserting) Fail("Dataset not in edit or insert mode");
  (*FTable.FInserting)[FColumn] = FTable.StoredForm(FColumn, value);
}

TTableStore::TTableStore() : FFieldDefs(*this) {}

void TTableStore::CreateDataSet() {
  // Close drops rows and any pending insert but keeps the column definitions, which become the new
  // table's shape.
  Close();
  FActive = true;
  FLogChanges = true;
}

void TTableStore::LoadFromFile(const std::string& fileName) {
  // Closing first means any failure below leaves the table closed with no rows.
  Close();
  std::string bytes;
  try {
    bytes = ReadWholeFile(fileName);
  } catch (const TFileSystemError& error) {
    Fail("Cannot open file \"" + ExpandFileName(fileName) + "\". " + error.what());
  }
  // If the packet cannot be read this raises before the definitions are touched, so the previous
  // columns remain.
  TDataPacket packet = ReadDataPacket(bytes);
  FFieldDefs.Assign(std::move(packet.Fields));
  FRows = std::move(packet.Rows);
  FRowFileBytes = 0;
  // The byte total is rebuilt from every loaded row; Delete and Post then keep it current for the
  // limit check in Post.
  for (const TRow& row : FRows) FRowFileBytes += RowFileBytes(FFieldDefs.FItems, row);
  FCursor = 0;
  FActive = true;
  FLogChanges = true;
}

void TTableStore::SaveToFile(const std::string& fileName, TDataPacketFormat) const {
  RequireActive();
  // The packet is built in full before the file is touched, so a failure while building it leaves
  // the file as it was.
  const std::string bytes = WriteDataPacket(FFieldDefs.FItems, FRows);
  try {
    ReplaceFileContents(fileName, bytes);
  } catch (const TFileSystemError& error) {
    Fail("Cannot create file \"" + ExpandFileName(fileName) + "\". " + error.what());
  }
}

void TTableStore::Close() {
  FRows.clear();
  FRowFileBytes = 0;
  FCursor = 0;
  FInserting.reset();
  FActive = false;
}

void TTableStore::First() {
  RequireActive();
  FCursor = 0;
}

void TTableStore::Next() {
  RequireActive();
  if (FCursor < FRows.size()) ++FCursor;
}

TField TTableStore::FieldByName(const std::string& name) { return TField(*this, ColumnIndex(name)); }

bool TTableStore::Locate(const std::string& keyFields, const std::vector<std::string>& values,
                         TLocateOptions options) {
  RequireActive();
  const std::vector<std::string> names = SplitFieldNames(keyFields);
  std::vector<std::size_t> columns;
  for (const std::string& name : names) columns.push_back(ColumnIndex(name));
  if (values.size() != columns.size()) Fail("Locate needs one value for each key field");

  std::vector<TAnsiString> wanted;
  for (std::size_t index = 0; index < columns.size(); ++index) {
    wanted.push_back(StoredForm(columns[index], values[index]));
  }
  const bool ignoreCase = (options & loCaseInsensitive) != 0;
  // Rows are scanned in table order and the first full match wins; the cursor moves only on
  // success.
  for (std::size_t row = 0; row < FRows.size(); ++row) {
    bool equal = true;
    for (std::size_t index = 0; index < columns.size() && equal; ++index) {
      const TFieldValue& stored = FRows[row][columns[index]];
      const std::string_view text = stored ? std::string_view(*stored) : std::string_view();
      // Both sides are in stored form, so "abc " searched in a width-3 column becomes "abc" and
      // matches.
      equal = ignoreCase ? AnsiSameTextIgnoringCase(text, wanted[index]) : text == wanted[index];
    }
    if (equal) {
      FCursor = row;
      return true;
    }
  }
  return false;
}

void TTableStore::Delete() {
  RequireActive();
  if (FRows.empty()) Fail("Cannot perform this operation on an empty dataset");
  if (FCursor >= FRows.size()) Fail("No current record");
  FRowFileBytes -= RowFileBytes(FFieldDefs.FItems, FRows[FCursor]);
  // The cursor index is kept, so it now names the following row; deleting the last row leaves it
  // past the end, which Eof reports.
  FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(FCursor));
}

void TTableStore::Insert() {
  RequireActive();
  // One empty optional per column; a second Insert before Post discards the earlier pending row.
  FInserting = TRow(FFieldDefs.FItems.size());
}

void TTableStore::Post() {
  RequireActive();
  if (!FInserting) Fail("Dataset not in edit or insert mode");
  // Counts the cells the table would have with the new row added, RowCells of the column count per
  // row.
  const std::size_t cells = (FRows.size() + 1) * RowCells(FFieldDefs.FItems.size());
  const std::size_t rowBytes = RowFileBytes(FFieldDefs.FItems, *FInserting);
  if (cells > MaximumTableCells || !CellsWithinFileBytes(cells, FRowFileBytes + rowBytes)) {
    Fail("Too many values in the table: at most " + std::to_string(MaximumTableCells) +
         ", and beyond " + std::to_string(FreeTableCells) + " at most one for every four bytes of its rows");
  }
  // The byte total is raised only after the limit check passes, so a refused Post changes nothing
  // and leaves the row pending.
  FRowFileBytes += rowBytes;
  FRows.push_back(std::move(*FInserting));
  FInserting.reset();
  FCursor = FRows.size() - 1;
}

void TTableStore::Cancel() { FInserting.reset(); }

void TTableStore::RequireActive() const {
  if (!FActive) Fail("Cannot perform this operation on a closed dataset");
}

std::size_t TTableStore::ColumnIndex(const std::string& name) const {
  if (const std::size_t* column = FFieldDefs.Find(name)) return *column;
  Fail("Field '" + name + "' not found");
}

const TFieldValue& TTableStore::Value(std::size_t column) const {
  // A pending insert takes priority over the cursor row, so field reads between Insert and Post
  // see the new row.
  if (FInserting) return (*FInserting)[column];
  if (!FActive || FCursor >= FRows.size()) return NullValue;
  return FRows[FCursor][column];
}

TAnsiString TTableStore::StoredForm(std::size_t column, const std::string& value) const {
  TAnsiString text = AnsiFromUtf8(value);
  const auto width = static_cast<std::size_t>(FFieldDefs.FItems[column].Size);
  // Cuts to the column width in bytes first, then strips trailing spaces: width 5 turns "ab   x"
  // into "ab   " and then "ab".
  if (text.size() > width) text.resize(width);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace zelkor
