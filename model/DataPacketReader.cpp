// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataPacketReader.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ZelkorError.h"

namespace zelkor {
namespace {

constexpr const char* MissingPacket = "Missing data provider or data packet";
constexpr const char* Mismatch = "Mismatch in datapacket.";
constexpr const char* NoMetadata = "Datapacket contains no meta data.";
constexpr const char* InvalidFieldType = "Invalid field type.";

// Every fault in the reader ends here. The exception leaves ReadDataPacket, so no partial packet
// is ever returned.
[[noreturn]] void Fail(const char* message) { throw TZelkorError(message); }

// Blank means any byte from 0x01 to 0x20. NUL is not blank.
bool IsBlank(char byte) { return byte >= 0x01 && byte <= 0x20; }

// Case is folded for ASCII letters only, by shifting a-z up to A-Z, so "Encoding" matches
// "ENCODING". Other bytes must be equal.
bool SameAsciiIgnoringCase(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t index = 0; index < left.size(); ++index) {
    char a = left[index];
    char b = right[index];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 32);
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 32);
    if (a != b) return false;
  }
  return true;
}

// Valid UTF-8 made only of one- to three-byte sequences (no overlong forms, no surrogates).
bool IsUtf8OfAtMostThreeBytes(std::string_view text) {
  std::size_t position = 0;
  const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
  while (position < text.size()) {
    const unsigned char lead = byte(position);
    if (lead < 0x80) {
      ++position;
      continue;
    }
    // Lead bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) are refused here,
    // as are leads 0xF0 and above, which begin four-byte forms.
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else {
      return false;
    }
    if (position + length > text.size()) return false;
    for (std::size_t index = 1; index < length; ++index) {
      if ((byte(position + index) & 0xC0) != 0x80) return false;
    }
    if (length == 3) {
      const unsigned char second = byte(position + 1);
      // A lead of E0 with a second byte below A0 encodes a value two bytes could hold. A lead of
      // ED with a second byte of A0 or above falls in the surrogate range.
      if (lead == 0xE0 && second < 0xA0) return false;   // overlong
      if (lead == 0xED && second >= 0xA0) return false;  // surrogate
    }
    position += length;
  }
  return true;
}

// Its views point into the packet text, and each NextTag call overwrites it. A pointer taken from
// Attribute therefore lasts only until the next tag is read.
struct TTag {
  enum TKind { EndOfText, Start, End } Kind = EndOfText;
  std::string_view Name;
  bool SelfClosing = false;
  std::vector<std::pair<std::string_view, std::string_view>> Attributes;  // raw values

  // A case-sensitive linear search. When a name is repeated, the first occurrence wins.
  const std::string_view* Attribute(std::string_view name) const {
    for (const auto& attribute : Attributes) {
      if (attribute.first == name) return &attribute.second;
    }
    return nullptr;
  }
};

// A single forward pass over one text: FPosition only advances, and FTag holds the tag last read.
// The section readers each expect FTag to hold a given tag on entry, so they must run in document
// order.
class TPacketReader {
 public:
  explicit TPacketReader(std::string_view bytes) : FText(bytes) {}

  TDataPacket Read() {
    if (FText.empty()) Fail(MissingPacket);
    // A UTF-8 byte-order mark is skipped and alone decides the encoding; the rest of the text is
    // not checked.
    if (FText.substr(0, 3) == "\xEF\xBB\xBF") {
      FPosition = 3;
      FUtf8 = true;
    }
    while (FPosition < FText.size() && IsBlank(FText[FPosition])) ++FPosition;
    if (FPosition >= FText.size() || FText[FPosition] != '<') Fail(Mismatch);
    // Without a mark, the text counts as UTF-8 only if its declaration names UTF-8 and the whole
    // text is valid UTF-8 of one to three bytes per character. Otherwise the bytes are kept as
    // ANSI as they stand.
    if (!FUtf8) FUtf8 = DeclaresUtf8() && IsUtf8OfAtMostThreeBytes(FText);

    NextTag();
    if (FTag.Kind != TTag::Start) Fail(Mismatch);
    // With a root, only the end of the text may follow the root's end tag. Without one, the first
    // element must already be METADATA.
    if (FTag.Name == "DATAPACKET") {
      if (FTag.SelfClosing) Fail(NoMetadata);
      NextTag();
      ReadBody("DATAPACKET");
      NextTag();
      if (FTag.Kind != TTag::EndOfText) Fail(Mismatch);
    } else {
      ReadBody({});
    }
    return std::move(FPacket);
  }

 private:
  // Whether the declaration at the start names UTF-8 as the encoding.
  bool DeclaresUtf8() const {
    const std::string_view rest = FText.substr(FPosition);
    // The sixth byte must be a blank or '?', so a processing instruction such as "<?xmlfoo" is not
    // taken for a declaration.
    if (rest.size() < 6 || rest.substr(0, 5) != "<?xml" || !(IsBlank(rest[5]) || rest[5] == '?')) return false;
    const std::size_t end = rest.find("?>");
    if (end == std::string_view::npos) return false;
    std::string_view declaration = rest.substr(5, end - 5);
    // Walks the name="value" pairs in order, and the first malformed pair ends the search with
    // false. For example, ` version="1.0" encoding='utf-8'` returns true at its second pair.
    while (!declaration.empty()) {
      while (!declaration.empty() && IsBlank(declaration.front())) declaration.remove_prefix(1);
      const std::size_t equals = declaration.find('=');
      if (equals == std::string_view::npos) return false;
      std::string_view name = declaration.substr(0, equals);
      while (!name.empty() && IsBlank(name.back())) name.remove_suffix(1);
      declaration.remove_prefix(equals + 1);
      while (!declaration.empty() && IsBlank(declaration.front())) declaration.remove_prefix(1);
      if (declaration.empty() || (declaration.front() != '"' && declaration.front() != '\'')) return false;
      const char quote = declaration.front();
      const std::size_t close = declaration.find(quote, 1);
      if (close == std::string_view::npos) return false;
      const std::string_view value = declaration.substr(1, close - 1);
      if (SameAsciiIgnoringCase(name, "encoding")) return SameAsciiIgnoringCase(value, "UTF-8");
      declaration.remove_prefix(close + 1);
    }
    return false;
  }

  // The packet's sections after the root's start tag (or from the first element when there is no
  // root), up to the root's end tag (or the end of the text). FTag holds the first tag on entry.
  void ReadBody(std::string_view rootName) {
    // The order of these checks picks the message. A root that closes at once, or ROWDATA coming
    // first, reports missing metadata; anything else is a mismatch.
    if (FTag.Kind == TTag::End && FTag.Name == rootName && !rootName.empty()) Fail(NoMetadata);
    if (FTag.Kind != TTag::Start) Fail(rootName.empty() || FTag.Kind == TTag::End ? Mismatch : NoMetadata);
    if (FTag.Name == "ROWDATA") Fail(NoMetadata);
    if (FTag.Name != "METADATA" || FTag.SelfClosing) Fail(Mismatch);
    ReadMetadata();
    for (;;) {
      NextTag();
      if (FTag.Kind == TTag::EndOfText) {
        if (!rootName.empty()) Fail(Mismatch);
        return;
      }
      if (FTag.Kind == TTag::End) {
        if (FTag.Name != rootName) Fail(Mismatch);
        return;
      }
      // A self-closing ROWDATA holds no rows. Several ROWDATA sections add their rows in turn, and
      // any other element is skipped together with its content.
      if (FTag.Name == "ROWDATA") {
        if (!FTag.SelfClosing) ReadRows();
      } else {
        SkipElement();
      }
    }
  }

  void ReadMetadata() {
    NextTag();
    // FIELDS must be the first child of METADATA.
    if (FTag.Kind != TTag::Start || FTag.Name != "FIELDS") Fail(Mismatch);
    if (!FTag.SelfClosing) {
      for (;;) {
        NextTag();
        if (FTag.Kind == TTag::EndOfText) Fail(Mismatch);
        if (FTag.Kind == TTag::End) {
          if (FTag.Name != "FIELDS") Fail(Mismatch);
          break;
        }
        // Only the start tag's attributes define a field. SkipElement then passes over any content
        // the FIELD has and over every other child.
        if (FTag.Name == "FIELD") AddField();
        SkipElement();
      }
    }
    // PARAMS and anything else the section may carry are of no use to this table.
    for (;;) {
      NextTag();
      if (FTag.Kind == TTag::EndOfText) Fail(Mismatch);
      if (FTag.Kind == TTag::End) {
        if (FTag.Name != "METADATA") Fail(Mismatch);
        return;
      }
      SkipElement();
    }
  }

  void AddField() {
    TFieldDef field;
    const std::string_view* name = FTag.Attribute("attrname");
    // "tagname" is used only when "attrname" is missing or empty.
    if (name == nullptr || name->empty()) name = FTag.Attribute("tagname");
    if (name == nullptr || !IsUsableFieldName(*name)) Fail(Mismatch);
    // Rows could not tell two columns of one name apart.
    if (!FFieldNames.insert(*name).second) Fail(Mismatch);
    // Checked after the duplicate test, so the 1025th distinct name fails here.
    if (FPacket.Fields.size() >= MaximumFieldCount) Fail(Mismatch);
    field.Name = std::string(*name);
    const std::string_view* type = FTag.Attribute("fieldtype");
    if (type == nullptr || *type != "string") Fail(InvalidFieldType);
    const std::string_view* width = FTag.Attribute("WIDTH");
    // A missing, non-numeric, too long or too wide WIDTH yields 0, which is refused just below.
    field.Size = width == nullptr ? 0 : ParseWidth(*width);
    if (field.Size < 1) Fail(InvalidFieldType);
    FPacket.Fields.push_back(std::move(field));
  }

  static int ParseWidth(std::string_view digits) {
    // At most five digits (99999) cannot overflow an int before the range check. For example,
    // "08192" gives 8192 and "8193" gives 0.
    if (digits.empty() || digits.size() > 5) return 0;
    int width = 0;
    for (const char digit : digits) {
      if (digit < '0' || digit > '9') return 0;
      width = width * 10 + (digit - '0');
    }
    return width <= MaximumFieldWidth ? width : 0;
  }

  void ReadRows() {
    for (;;) {
      NextTag();
      if (FTag.Kind == TTag::EndOfText) Fail(Mismatch);
      if (FTag.Kind == TTag::End) {
        if (FTag.Name != "ROWDATA") Fail(Mismatch);
        return;
      }
      if (FTag.Name == "ROW") AddRow();
      SkipElement();
    }
  }

  void AddRow() {
    const std::vector<TFieldDef>& fields = FPacket.Fields;
    // Counted before the row is allocated. A table without columns still costs one cell per row.
    FCells += RowCells(fields.size());
    if (FCells > MaximumTableCells) Fail(Mismatch);
    TRow row(fields.size());
    // A row of very many attributes in a table of very many columns is looked up by hashing, so
    // that no file takes time growing with the square of its size.
    std::unordered_map<std::string_view, std::string_view> byName;
    // For example, 100 columns by 41 attributes is 4100, so the map is used, while 64 by 64 is
    // 4096, so the list is searched. insert keeps the first of repeated names, just as Attribute
    // does.
    const bool hashed = fields.size() * FTag.Attributes.size() > 4096;
    if (hashed) byName.insert(FTag.Attributes.begin(), FTag.Attributes.end());
    for (std::size_t column = 0; column < fields.size(); ++column) {
      const std::string_view* raw = nullptr;
      if (hashed) {
        const auto found = byName.find(fields[column].Name);
        if (found != byName.end()) raw = &found->second;
      } else {
        raw = FTag.Attribute(fields[column].Name);
      }
      // Attributes that name no column are ignored.
      if (raw == nullptr) continue;  // null
      TAnsiString value = DecodeValue(*raw);
      // Values are cut to the column width after decoding: width 3 with "abcd" keeps "abc".
      if (value.size() > static_cast<std::size_t>(fields[column].Size)) value.resize(fields[column].Size);
      row[column] = std::move(value);
    }
    // Counted from the stored row rather than from the file's text, so a packet loaded here and a
    // table saved later are measured the same way.
    FRowFileBytes += RowFileBytes(fields, row);
    FPacket.Rows.push_back(std::move(row));
    // For example, with 1000 columns and all-null rows of 6 bytes each, n rows need 1000n <= 65536
    // + 1.5n, so the 66th row fails.
    if (!CellsWithinFileBytes(FCells, FRowFileBytes)) Fail(Mismatch);
  }

  // Named references give their character, numeric ones one byte of their value modulo 256, and
  // any other "&" stays. Literal text of a UTF-8 packet is converted to the ANSI code page.
  TAnsiString DecodeValue(std::string_view raw) const {
    TAnsiString value;
    value.reserve(raw.size());
    std::size_t runStart = 0;
    // Each literal run between references is converted on its own. A reference's byte is appended
    // as it is and never passes through AnsiFromUtf8.
    const auto flushRun = [&](std::size_t end) {
      const std::string_view run = raw.substr(runStart, end - runStart);
      if (FUtf8) {
        value += AnsiFromUtf8(run);
      } else {
        value += run;
      }
    };
    std::size_t position = 0;
    while ((position = raw.find('&', position)) != std::string_view::npos) {
      char byte = 0;
      const std::size_t length = ReferenceAt(raw.substr(position), byte);
      // An '&' that starts no recognised reference stays in the run as literal text.
      if (length == 0) {
        ++position;
        continue;
      }
      flushRun(position);
      value += byte;
      position += length;
      runStart = position;
    }
    flushRun(raw.size());
    return value;
  }

  // The length of the reference at the start of text and its byte, or 0 when it is no reference.
  static std::size_t ReferenceAt(std::string_view text, char& byte) {
    static constexpr std::pair<std::string_view, char> Named[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
    for (const auto& [reference, character] : Named) {
      if (text.substr(0, reference.size()) == reference) {
        byte = character;
        return reference.size();
      }
    }
    // A numeric reference needs at least "&#", one digit and ';'.
    if (text.size() < 4 || text[1] != '#') return 0;
    // Only a lowercase 'x' marks hexadecimal, so "&#X41;" finds no digit and stays literal.
    const bool hexadecimal = text[2] == 'x';
    std::size_t position = hexadecimal ? 3 : 2;
    const std::size_t firstDigit = position;
    unsigned value = 0;
    for (; position < text.size(); ++position) {
      const char c = text[position];
      unsigned digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<unsigned>(c - '0');
      } else if (hexadecimal && c >= 'a' && c <= 'f') {
        digit = static_cast<unsigned>(c - 'a' + 10);
      } else if (hexadecimal && c >= 'A' && c <= 'F') {
        digit = static_cast<unsigned>(c - 'A' + 10);
      } else {
        break;
      }
      // Reducing at each step keeps the value small for any number of digits: "&#300;" gives 300
      // mod 256 = 44.
      value = (value * (hexadecimal ? 16 : 10) + digit) % 256;
    }
    // A reference with no digits, or one not closed by ';', is no reference.
    if (position == firstDigit || position >= text.size() || text[position] != ';') return 0;
    byte = static_cast<char>(value);
    return position + 1;
  }

  // Skips the content of the element whose start tag FTag holds, through its matching end tag.
  void SkipElement() {
    if (FTag.Kind != TTag::Start || FTag.SelfClosing) return;
    // A stack of open names. Each end tag must close the innermost one, so "<a><b></a>" fails.
    std::vector<std::string_view> open{FTag.Name};
    while (!open.empty()) {
      NextTag();
      if (FTag.Kind == TTag::EndOfText) Fail(Mismatch);
      if (FTag.Kind == TTag::End) {
        if (FTag.Name != open.back()) Fail(Mismatch);
        open.pop_back();
      } else if (!FTag.SelfClosing) {
        open.push_back(FTag.Name);
      }
    }
  }

  void SkipBlanks() {
    while (FPosition < FText.size() && IsBlank(FText[FPosition])) ++FPosition;
  }

  // Reads the next start or end tag into FTag, passing over text, processing instructions and
  // comments.
  void NextTag() {
    // Cleared first so that an end tag or the end of text carries no attributes left from the
    // previous tag.
    FTag.Attributes.clear();
    FTag.SelfClosing = false;
    FTag.Name = {};
    for (;;) {
      FPosition = FText.find('<', FPosition);
      if (FPosition == std::string_view::npos) {
        FPosition = FText.size();
        FTag.Kind = TTag::EndOfText;
        return;
      }
      const std::string_view rest = FText.substr(FPosition);
      // Processing instructions and comments are passed over wherever they appear. Any other "<!"
      // form is refused.
      if (rest.substr(0, 2) == "<?") {
        SkipPast("?>", 2);
      } else if (rest.substr(0, 4) == "<!--") {
        SkipPast("-->", 4);
      } else if (rest.substr(0, 2) == "<!") {
        Fail(Mismatch);
      } else {
        break;
      }
    }
    ++FPosition;
    FTag.Kind = TTag::Start;
    if (FPosition < FText.size() && FText[FPosition] == '/') {
      FTag.Kind = TTag::End;
      ++FPosition;
    }
    // ReadName stops at blanks, so "</ FIELDS>" yields an empty name and fails.
    FTag.Name = ReadName();
    if (FTag.Name.empty()) Fail(Mismatch);
    if (FTag.Kind == TTag::End) {
      SkipBlanks();
      Expect('>');
      return;
    }
    for (;;) {
      SkipBlanks();
      if (FPosition >= FText.size()) Fail(Mismatch);
      if (FText[FPosition] == '>') {
        ++FPosition;
        return;
      }
      if (FText[FPosition] == '/') {
        ++FPosition;
        Expect('>');
        FTag.SelfClosing = true;
        return;
      }
      const std::string_view name = ReadName();
      if (name.empty()) Fail(Mismatch);
      SkipBlanks();
      Expect('=');
      SkipBlanks();
      if (FPosition >= FText.size() || (FText[FPosition] != '"' && FText[FPosition] != '\'')) Fail(Mismatch);
      // Checked before the attribute is stored, so one tag never holds more than
      // MaximumTagAttributes.
      if (FTag.Attributes.size() >= MaximumTagAttributes) Fail(Mismatch);
      const char quote = FText[FPosition++];
      // A value runs to the next matching quote with no escaping. Markup bytes inside it are kept
      // raw, and references are decoded later in DecodeValue.
      const std::size_t close = FText.find(quote, FPosition);
      if (close == std::string_view::npos) Fail(Mismatch);
      FTag.Attributes.emplace_back(name, FText.substr(FPosition, close - FPosition));
      FPosition = close + 1;
    }
  }

  // Returns an empty view when the current byte already ends a name. NUL ends a name too.
  std::string_view ReadName() {
    const std::size_t start = FPosition;
    while (FPosition < FText.size()) {
      const char c = FText[FPosition];
      if (IsBlank(c) || c == '/' || c == '>' || c == '=' || c == '<' || c == '"' || c == '\'' || c == '\0') break;
      ++FPosition;
    }
    return FText.substr(start, FPosition - start);
  }

  void Expect(char expected) {
    if (FPosition >= FText.size() || FText[FPosition] != expected) Fail(Mismatch);
    ++FPosition;
  }

  void SkipPast(std::string_view terminator, std::size_t openerLength) {
    // The search starts after the opener, so "<!-->" does not end inside its own opener.
    const std::size_t end = FText.find(terminator, FPosition + openerLength);
    if (end == std::string_view::npos) Fail(Mismatch);
    FPosition = end + terminator.size();
  }

  // A view of the caller's bytes, which must outlive the reader. Field names are copied into
  // std::string before the packet leaves.
  std::string_view FText;
  std::size_t FPosition = 0;
  bool FUtf8 = false;
  // The running sum of RowCells over every row so far. It is checked against MaximumTableCells
  // and, with FRowFileBytes, against CellsWithinFileBytes.
  std::size_t FCells = 0;
  std::size_t FRowFileBytes = 0;  // RowFileBytes of the rows so far
  std::unordered_set<std::string_view> FFieldNames;  // views into FText
  TTag FTag;
  TDataPacket FPacket;
};

}  // namespace

// The reader is a temporary, and Read moves its packet out.
TDataPacket ReadDataPacket(std::string_view bytes) { return TPacketReader(bytes).Read(); }

}  // namespace zelkor
