// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataPacketWriter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zelkor {
namespace {

constexpr std::string_view Header =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
constexpr std::string_view MetadataEnd = "</FIELDS><PARAMS/></METADATA><ROWDATA>";
constexpr std::string_view Trailer = "</ROWDATA></DATAPACKET>";

// The reference written in place of a byte, or empty when the byte is written as it stands. The
// numeric forms keep the file on one line and the backslash away from readers that treat it specially.
constexpr std::array<std::string_view, 256> MakeReferences() {
  std::array<std::string_view, 256> references{};
  references['\t'] = "&#009;";
  references['\n'] = "&#010;";
  references['\r'] = "&#013;";
  references['"'] = "&quot;";
  references['&'] = "&amp;";
  references['\''] = "&apos;";
  references['<'] = "&lt;";
  references['>'] = "&gt;";
  references['\\'] = "&#092;";
  return references;
}

constexpr std::array<std::string_view, 256> References = MakeReferences();

void AppendEncodedBytes(std::string& out, std::string_view utf8) {
  std::size_t runStart = 0;
  for (std::size_t index = 0; index < utf8.size(); ++index) {
    const std::string_view reference = References[static_cast<unsigned char>(utf8[index])];
    if (reference.empty()) continue;
    out.append(utf8, runStart, index - runStart);
    out += reference;
    runStart = index + 1;
  }
  out.append(utf8, runStart, utf8.size() - runStart);
}

void AppendEncodedValue(std::string& out, const TAnsiString& value) {
  // Most values are plain ASCII, which is the same in both encodings.
  const bool ascii = std::all_of(value.begin(), value.end(), [](char byte) { return (byte & 0x80) == 0; });
  if (ascii) {
    AppendEncodedBytes(out, value);
  } else {
    AppendEncodedBytes(out, Utf8FromAnsi(value));
  }
}

}  // namespace

std::string WriteDataPacket(const std::vector<TFieldDef>& fields, const std::vector<TRow>& rows) {
  std::string out;
  // Reserved from what the table holds, not from its shape: a null costs nothing in the file.
  std::size_t estimate = Header.size() + MetadataEnd.size() + Trailer.size() + fields.size() * 64 + rows.size() * 6;
  for (const TRow& row : rows) {
    for (std::size_t column = 0; column < fields.size() && column < row.size(); ++column) {
      if (row[column]) estimate += fields[column].Name.size() + 4 + row[column]->size();
    }
  }
  out.reserve(estimate);
  out += Header;
  for (const TFieldDef& field : fields) {
    out += "<FIELD attrname=\"";
    out += field.Name;
    out += "\" fieldtype=\"string\" WIDTH=\"";
    out += std::to_string(field.Size);
    out += "\"/>";
  }
  out += MetadataEnd;
  for (const TRow& row : rows) {
    out += "<ROW";
    for (std::size_t column = 0; column < fields.size() && column < row.size(); ++column) {
      if (!row[column]) continue;  // null: no attribute at all
      out += ' ';
      out += fields[column].Name;
      out += "=\"";
      AppendEncodedValue(out, *row[column]);
      out += '"';
    }
    out += "/>";
  }
  out += Trailer;
  return out;
}

}  // namespace zelkor
