#pragma once
// The contents of a services table as the file carries it: column definitions and rows of single-byte
// text. Shared by the table store, the packet writer and the packet reader.

#include <optional>
#include <string>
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

struct TDataPacket {
  std::vector<TFieldDef> Fields;
  std::vector<TRow> Rows;
};

}  // namespace zelkor
