#include "DataPacketWriter.h"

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

void AppendEncodedValue(std::string& out, const TAnsiString& value) {
  for (const char byte : Utf8FromAnsi(value)) {
    const std::string_view reference = References[static_cast<unsigned char>(byte)];
    if (reference.empty()) {
      out += byte;
    } else {
      out += reference;
    }
  }
}

}  // namespace

std::string WriteDataPacket(const TDataPacket& packet) {
  std::string out;
  out.reserve(Header.size() + MetadataEnd.size() + Trailer.size() + packet.Fields.size() * 64 +
              packet.Rows.size() * (8 + packet.Fields.size() * 24));
  out += Header;
  for (const TFieldDef& field : packet.Fields) {
    out += "<FIELD attrname=\"";
    out += field.Name;
    out += "\" fieldtype=\"string\" WIDTH=\"";
    out += std::to_string(field.Size);
    out += "\"/>";
  }
  out += MetadataEnd;
  for (const TRow& row : packet.Rows) {
    out += "<ROW";
    for (std::size_t column = 0; column < packet.Fields.size() && column < row.size(); ++column) {
      if (!row[column]) continue;  // null: no attribute at all
      out += ' ';
      out += packet.Fields[column].Name;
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
