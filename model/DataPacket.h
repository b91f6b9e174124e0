// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The contents of a services table as the file carries it: column definitions and rows of single-byte
// text. Shared by the table store, the packet writer and the packet reader.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AnsiText.h"

namespace zelkor {

// The only column type: single-byte text of at most Size bytes, "string" in the file.
enum TFieldType { ftString };

struct TFieldDef {
  std::string Name;  // ASCII
  TFieldType DataType = ftString;
  int Size = 0;  // width in bytes of the ANSI text
  bool Required = false;

  friend bool operator==(const TFieldDef&, const TFieldDef&) = default;
};

// A column's value in one row: no value (null) is distinct from the empty text.
using TFieldValue = std::optional<TAnsiString>;
// One value per column, in column order.
using TRow = std::vector<TFieldValue>;

// What a table may hold. The table store refuses to grow beyond these and loading refuses a packet
// beyond them, so that every table that can be built can also be saved and loaded back.

// The widest text column.
inline constexpr int MaximumFieldWidth = 8192;

// The most values (rows times columns, nulls included). A null costs a slot in memory but no byte in
// the file, so without this a small file of many columns and empty rows could ask for any amount of
// memory. The figure lies above what the largest file the reader takes can hold with values in every
// cell (five bytes a cell at the least: ` A=""`), so it only ever stops mostly-null tables; those
// take at most 16 Mi slots, some 700 MB.
inline constexpr std::size_t MaximumTableCells = std::size_t{1} << 24;

// What one row counts against MaximumTableCells: a row of a table without columns still takes memory.
constexpr std::size_t RowCells(std::size_t columns) { return columns == 0 ? 1 : columns; }

// The most columns: far beyond the three of the services table, it keeps a file of thousands of
// columns from making every row a large block of empty slots.
inline constexpr std::size_t MaximumFieldCount = 1024;

// The most attributes one tag of a file may carry: a row's values and a few besides. A tag's
// attributes are held at once while it is read.
inline constexpr std::size_t MaximumTagAttributes = MaximumFieldCount + 64;

// A value slot takes some 40 bytes in memory whether it holds text or null, while a null takes no
// byte in the file. So beyond a free allowance a table may hold only as many slots as a quarter of
// the bytes its rows take in the file, counted from the rows themselves so that a table and its saved
// file always agree: memory then stays within a small multiple of the file's size.
inline constexpr std::size_t FreeTableCells = std::size_t{1} << 16;

// The fewest bytes the row takes in a saved file: "<ROW", "/>" and, per value, a blank, the name,
// '=', two quotes and at least one byte per stored byte. A file's own row is never shorter.
std::size_t RowFileBytes(const std::vector<TFieldDef>& fields, const TRow& row);

// Whether cells slots are paid for by rows taking fileBytes bytes (RowFileBytes summed).
constexpr bool CellsWithinFileBytes(std::size_t cells, std::size_t fileBytes) {
  return cells <= FreeTableCells + fileBytes / 4;
}

// A column name is written as a row attribute's name, so only a name that can stand there unchanged
// gives a table that loads back as it was.
constexpr bool IsUsableFieldName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '&' || c == '=' ||
        c == '/') {
      return false;
    }
  }
  return true;
}

struct TDataPacket {
  std::vector<TFieldDef> Fields;
  std::vector<TRow> Rows;
};

}  // namespace zelkor
