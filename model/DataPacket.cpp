// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataPacket.h"

namespace zelkor {

// Counts six bytes for "<ROW/>" and, per non-null value, four more plus the name and stored bytes.
// For example, name "A" with value "xy" adds 7. Columns past the end of either vector are not
// counted.
std::size_t RowFileBytes(const std::vector<TFieldDef>& fields, const TRow& row) {
  std::size_t bytes = 6;  // <ROW/>
  for (std::size_t column = 0; column < row.size() && column < fields.size(); ++column) {
    if (row[column]) bytes += 4 + fields[column].Name.size() + row[column]->size();
  }
  return bytes;
}

}  // namespace zelkor
