// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The in-memory table behind the watched services: named text columns, ordered rows of single-byte
// text, a cursor, and loading from and saving to a data packet file.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "DataPacket.h"

namespace zelkor {

enum TDataPacketFormat { dfXMLUTF8 };

// Options of Locate, combined with "|".
enum TLocateOptions : unsigned { loNoOptions = 0, loCaseInsensitive = 1 };

class TTableStore;

class TFieldDefs {
 public:
  // Appends a column of text of at most size bytes (1 to MaximumFieldWidth), only while the table is
  // closed. The name must be able to stand as an attribute name in the file (IsUsableFieldName).
  void Add(const std::string& name, TFieldType dataType, int size, bool required);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int index) const { return FItems.at(static_cast<std::size_t>(index)); }

 private:
  friend class TTableStore;
  explicit TFieldDefs(const TTableStore& owner) : FOwner(owner) {}
  void Assign(std::vector<TFieldDef> items);
  // The column of that name, or nullptr.
  const std::size_t* Find(const std::string& name) const;

  const TTableStore& FOwner;
  std::vector<TFieldDef> FItems;
  std::unordered_map<std::string, std::size_t> FIndex;  // name -> position in FItems
};

// One column of the table, seen through the current row (or the row being inserted).
class TField {
 public:
  const std::string& FieldName() const;
  bool IsNull() const;
  // The value as UTF-8: empty for null.
  std::string AsString() const;
  // Converts to the ANSI code page, keeps at most the column's width in bytes, drops the trailing
  // spaces of what is left; an empty text is stored as empty, not null. Only between Insert and Post.
  void SetAsString(const std::string& value);

 private:
  friend class TTableStore;
  TField(TTableStore& table, std::size_t column) : FTable(table), FColumn(column) {}

  TTableStore& FTable;
  std::size_t FColumn;
};

class TTableStore {
 public:
  TTableStore();
  TTableStore(const TTableStore&) = delete;
  TTableStore& operator=(const TTableStore&) = delete;

  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }

  // Opens an empty table with the defined columns; writes nothing.
  void CreateDataSet();
  // Replaces columns and rows by those of the file and stands on the first row. Raises TZelkorError;
  // a failed load leaves the table closed.
  void LoadFromFile(const std::string& fileName);
  // Writes the whole table, replacing the file at once so that it never holds a partial packet.
  // Raises TZelkorError "Cannot create file ..." and leaves both the table and the file unchanged.
  void SaveToFile(const std::string& fileName, TDataPacketFormat format = dfXMLUTF8) const;
  // Drops columns' rows and the cursor; nothing is written.
  void Close();

  bool Active() const { return FActive; }
  int RecordCount() const { return static_cast<int>(FRows.size()); }
  // True when the cursor stands past the last row (at once for an empty table, and when closed).
  bool Eof() const { return !FActive || FCursor >= FRows.size(); }
  void First();
  void Next();

  // Raises "Field '%s' not found" when the table has no column of that name.
  TField FieldByName(const std::string& name);

  // keyFields: column names separated by ";"; values: one text per named column. Makes the first
  // row in table order whose named columns all equal their values current. A value is compared as
  // its column would store it (converted, cut, without trailing spaces), and null equals the empty
  // text, so that a row written from a text can always be found by that text again.
  bool Locate(const std::string& keyFields, const std::vector<std::string>& values, TLocateOptions options);

  // Removes the current row; the following row becomes current.
  void Delete();
  // Begins a new row with every value null; Post adds it at the end of the table order and makes it
  // current, wherever the cursor stood. Post refuses a row that would take the table beyond
  // MaximumTableCells, or beyond the slots its rows pay for (CellsWithinFileBytes), since its file
  // could not be loaded again.
  void Insert();
  void Post();
  void Cancel();

  bool LogChanges() const { return FLogChanges; }
  // Changes are always applied to the rows at once and no log ever reaches the file; the flag is
  // kept for callers that switch it.
  void SetLogChanges(bool value) { FLogChanges = value; }

 private:
  friend class TField;

  void RequireActive() const;
  std::size_t ColumnIndex(const std::string& name) const;
  const TFieldValue& Value(std::size_t column) const;
  TAnsiString StoredForm(std::size_t column, const std::string& value) const;

  TFieldDefs FFieldDefs;
  std::vector<TRow> FRows;
  std::size_t FRowFileBytes = 0;  // RowFileBytes of FRows, summed
  std::size_t FCursor = 0;
  std::optional<TRow> FInserting;
  bool FActive = false;
  bool FLogChanges = true;
};

}  // namespace zelkor
