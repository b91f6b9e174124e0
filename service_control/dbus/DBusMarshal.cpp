// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbus/DBusMarshal.h"

#include <cstring>
#include <string>

#include "platform/systemd/ReplyBounds.h"

namespace zelkor {
namespace {

// Nesting of containers and variants together (D-Bus allows 32 arrays in 32 structs).
constexpr int MaximumValueDepth = 64;
// D-Bus's own bound on an array's bytes.
constexpr std::uint32_t MaximumArrayBytes = 64u * 1024 * 1024;

// The byte width of each fixed-size type, 0 for every other type; Put and ReadValue use that 0 to
// choose their other branches.
std::size_t NumberBytes(char type) {
  switch (type) {
    case 'y': return 1;
    case 'n': case 'q': return 2;
    case 'b': case 'i': case 'u': case 'h': return 4;
    case 'x': case 't': case 'd': return 8;
    default: return 0;
  }
}

}  // namespace

// Signatures and variants start with a one-byte length (1), texts and arrays with a four-byte
// length (4), and structs and dict entries on 8. An unknown type aligns to 1.
std::size_t DBusAlignment(char type) {
  switch (type) {
    case 'y': case 'g': case 'v': return 1;
    case 'n': case 'q': return 2;
    case 'b': case 'i': case 'u': case 'h': case 's': case 'o': case 'a': return 4;
    case 'x': case 't': case 'd': case '(': case '{': return 8;
    default: return 1;
  }
}

// Alignment is counted from the first byte the writer holds, and padding is zero bytes.
void TDBusWriter::Align(std::size_t alignment) {
  while (FBytes.size() % alignment != 0) FBytes.push_back(0);
}

// Little-endian, low byte first, after aligning to its own width; for example, 0x0102 in two bytes
// is 02 01.
void TDBusWriter::PutNumber(std::uint64_t value, std::size_t bytes) {
  Align(bytes);
  for (std::size_t index = 0; index < bytes; ++index) FBytes.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
}

void TDBusWriter::PutUint32(std::uint32_t value) { PutNumber(value, 4); }

// Overwrites four bytes already written, little-endian and without alignment, to fill in an array
// length once it is known.
void TDBusWriter::PatchUint32(std::size_t offset, std::uint32_t value) {
  for (std::size_t index = 0; index < 4; ++index) FBytes[offset + index] = static_cast<std::uint8_t>(value >> (8 * index));
}

// The length counts the text without its trailing nul; for example, "ab" is 02 00 00 00 61 62 00.
void TDBusWriter::PutText(std::string_view text) {
  PutUint32(static_cast<std::uint32_t>(text.size()));
  FBytes.insert(FBytes.end(), text.begin(), text.end());
  FBytes.push_back(0);
}

// A one-byte length with no alignment, as a signature is laid out.
void TDBusWriter::PutSignature(std::string_view text) {
  FBytes.push_back(static_cast<std::uint8_t>(text.size()));
  FBytes.insert(FBytes.end(), text.begin(), text.end());
  FBytes.push_back(0);
}

void TDBusWriter::Put(const TDBusValue& value) {
  const char type = value.Type();
  if (const std::size_t bytes = NumberBytes(type); bytes != 0) {
    PutNumber(value.Number, bytes);
  } else if (type == 's' || type == 'o') {
    PutText(value.Text);
  } else if (type == 'g') {
    PutSignature(value.Text);
  } else if (type == 'a') {
    // A placeholder length, patched once the elements are written. The length counts from after
    // the padding to the element's alignment, so that padding is not included.
    PutUint32(0);
    const std::size_t lengthAt = FBytes.size() - 4;
    // Signature[1] is the first character of the element type, which decides the padding even when
    // the array is empty.
    Align(DBusAlignment(value.Signature[1]));
    const std::size_t start = FBytes.size();
    for (const TDBusValue& entry : value.Items) Put(entry);
    PatchUint32(lengthAt, static_cast<std::uint32_t>(FBytes.size() - start));
  } else if (type == '(' || type == '{') {
    Align(8);
    for (const TDBusValue& field : value.Items) Put(field);
  } else if (type == 'v' && !value.Items.empty()) {
    PutSignature(value.Items.front().Signature);
    Put(value.Items.front());
  }
}

// FEnd is the current limit, which narrows inside an array. values is the total number of values
// this reader may produce.
TDBusReader::TDBusReader(std::span<const std::uint8_t> data, bool bigEndian, std::size_t values)
    : FData(data), FBigEndian(bigEndian), FEnd(data.size()), FValuesLeft(values) {}

// The first fault is kept; later failures only give false.
bool TDBusReader::Fail(TDBusReadFault fault) {
  if (FFault == TDBusReadFault::None) FFault = fault;
  return false;
}

// Every value spends one unit of the budget, each container and variant included; with none left,
// the message counts as beyond the bounds.
bool TDBusReader::CountValue() {
  if (FValuesLeft == 0) return Fail(TDBusReadFault::BeyondBound);
  --FValuesLeft;
  return true;
}

// Padding must stay inside the current limit and be zero bytes; anything else is malformed.
bool TDBusReader::Skip(std::size_t alignment) {
  while (FPosition % alignment != 0) {
    if (FPosition >= FEnd) return Fail(TDBusReadFault::Malformed);
    if (FData[FPosition++] != 0) return Fail(TDBusReadFault::Malformed);
  }
  return true;
}

// Aligns to the number's own width, then assembles it in the message's byte order; 00 01 reads as
// 1 big-endian, and 01 00 reads as 1 little-endian.
bool TDBusReader::ReadNumber(std::size_t bytes, std::uint64_t& value) {
  if (!Skip(bytes)) return false;
  if (FEnd - FPosition < bytes) return Fail(TDBusReadFault::Malformed);
  value = 0;
  for (std::size_t index = 0; index < bytes; ++index) {
    const std::uint64_t byte = FData[FPosition + index];
    value |= FBigEndian ? byte << (8 * (bytes - 1 - index)) : byte << (8 * index);
  }
  FPosition += bytes;
  return true;
}

bool TDBusReader::ReadByte(std::uint8_t& value) {
  std::uint64_t number = 0;
  if (!ReadNumber(1, number)) return false;
  value = static_cast<std::uint8_t>(number);
  return true;
}

bool TDBusReader::ReadUint32(std::uint32_t& value) {
  std::uint64_t number = 0;
  if (!ReadNumber(4, number)) return false;
  value = static_cast<std::uint32_t>(number);
  return true;
}

// A signature's length is one byte; a string's or object path's is four. The text must be followed
// by a nul, contain none itself, and pass the path or signature check for its type.
bool TDBusReader::ReadText(TDBusValue& value, char type) {
  std::uint64_t length = 0;
  if (type == 'g') {
    if (!ReadNumber(1, length)) return false;
  } else if (!ReadNumber(4, length)) {
    return false;
  }
  // The largest text a reply may hold is a whole command line's (one argument may be all of it).
  if (length > MaximumCommandLineBytes) return Fail(TDBusReadFault::BeyondBound);
  // The + 1 makes room for the trailing nul.
  if (FEnd - FPosition < length + 1) return Fail(TDBusReadFault::Malformed);
  const auto* first = reinterpret_cast<const char*>(FData.data() + FPosition);
  const std::string_view text(first, static_cast<std::size_t>(length));
  if (first[length] != '\0' || text.find('\0') != std::string_view::npos) return Fail(TDBusReadFault::Malformed);
  if (type == 'o' && !IsValidObjectPath(text)) return Fail(TDBusReadFault::Malformed);
  if (type == 'g' && !IsValidSignature(text)) return Fail(TDBusReadFault::Malformed);
  value.Text.assign(text);
  FPosition += static_cast<std::size_t>(length) + 1;
  return true;
}

bool TDBusReader::ReadValue(std::string_view signature, int depth, TDBusValue& value) {
  if (depth > MaximumValueDepth) return Fail(TDBusReadFault::Malformed);
  if (!CountValue()) return false;
  const char type = signature.front();
  value.Signature.assign(signature);
  if (const std::size_t bytes = NumberBytes(type); bytes != 0) {
    if (!ReadNumber(bytes, value.Number)) return false;
    // A boolean may only be 0 or 1.
    if (type == 'b' && value.Number > 1) return Fail(TDBusReadFault::Malformed);
    // Widen signed types, so that a value reads the same from either byte order.
    if (type == 'n') value.Number = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(value.Number)));
    if (type == 'i') value.Number = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(value.Number)));
    return true;
  }
  if (type == 's' || type == 'o' || type == 'g') return ReadText(value, type);
  if (type == 'v') {
    TDBusValue inner;
    if (!ReadText(inner, 'g')) return false;
    // The variant's signature must be exactly one complete type; "ii" or an empty one is
    // malformed.
    if (inner.Text.empty() || CompleteTypeLength(inner.Text) != inner.Text.size()) return Fail(TDBusReadFault::Malformed);
    const std::string innerSignature = inner.Text;
    value.Items.emplace_back();
    return ReadValue(innerSignature, depth + 1, value.Items.back());
  }
  if (type == 'a') {
    std::uint32_t length = 0;
    if (!ReadUint32(length)) return false;
    if (length > MaximumArrayBytes) return Fail(TDBusReadFault::Malformed);
    const std::string_view element = signature.substr(1);
    // The padding to the element's alignment is skipped even for an empty array, as the writer
    // lays it out.
    if (!Skip(DBusAlignment(element.front()))) return false;
    if (FEnd - FPosition < length) return Fail(TDBusReadFault::Malformed);
    // FEnd narrows to the array's end while its elements are read, so no element can read past it,
    // and it is restored afterwards.
    const std::size_t outerEnd = FEnd;
    FEnd = FPosition + length;
    while (FPosition < FEnd) {
      // Bounds the number of elements as well as the bytes.
      if (value.Items.size() >= MaximumListedUnits) return Fail(TDBusReadFault::BeyondBound);
      value.Items.emplace_back();
      if (!ReadValue(element, depth + 1, value.Items.back())) return false;
    }
    if (FPosition != FEnd) return Fail(TDBusReadFault::Malformed);
    FEnd = outerEnd;
    return true;
  }
  if (type == '(' || type == '{') {
    if (!Skip(8)) return false;
    // Strips the parentheses or braces, then reads each complete field type in turn after 8-byte
    // alignment.
    std::string_view fields = signature.substr(1, signature.size() - 2);
    while (!fields.empty()) {
      const std::size_t length = CompleteTypeLength(fields);
      value.Items.emplace_back();
      if (!ReadValue(fields.substr(0, length), depth + 1, value.Items.back())) return false;
      fields.remove_prefix(length);
    }
    return true;
  }
  // Any type character not handled above is malformed.
  return Fail(TDBusReadFault::Malformed);
}

// The signature must be exactly one complete type. value is reset so nothing from an earlier read
// is left in it.
bool TDBusReader::Read(std::string_view signature, TDBusValue& value) {
  if (signature.empty() || CompleteTypeLength(signature) != signature.size()) return Fail(TDBusReadFault::Malformed);
  value = TDBusValue{};
  return ReadValue(signature, 0, value);
}

// Appends to values without clearing them first. The data must end exactly where the last value
// does; trailing bytes are malformed.
bool TDBusReader::ReadAll(std::string_view signature, std::vector<TDBusValue>& values) {
  if (!IsValidSignature(signature)) return Fail(TDBusReadFault::Malformed);
  while (!signature.empty()) {
    const std::size_t length = CompleteTypeLength(signature);
    values.emplace_back();
    if (!Read(signature.substr(0, length), values.back())) return false;
    signature.remove_prefix(length);
  }
  if (FPosition != FEnd) return Fail(TDBusReadFault::Malformed);
  return true;
}

}  // namespace zelkor
