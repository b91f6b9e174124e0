// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbus/DBusMessage.h"

#include <string_view>

#include "platform/systemd/ReplyBounds.h"

namespace zelkor {
namespace {

// Header field codes as D-Bus numbers them; each field travels as one (yv) struct: this code byte,
// then its value inside a variant.
enum THeaderField : std::uint8_t {
  FieldPath = 1,
  FieldInterface = 2,
  FieldMember = 3,
  FieldErrorName = 4,
  FieldReplySerial = 5,
  FieldDestination = 6,
  FieldSender = 7,
  FieldSignature = 8,
  FieldUnixFds = 9,
};

// The protocol version byte at offset 3; DBusMessageSize refuses any other.
constexpr std::uint8_t ProtocolVersion = 1;

// Values one message may make: every unit of a listing at the largest with its fields, and room to
// spare for its header.
constexpr std::size_t MaximumMessageValues = MaximumListedUnits * 16;

// One entry of the a(yv) header field array: the code as a byte and the value wrapped in a
// variant.
void PutField(TDBusWriter& writer, std::uint8_t code, const TDBusValue& value) {
  writer.Put(TDBusValue::Struct({TDBusValue::Of('y', code), TDBusValue::Variant(value)}));
}

// Assembles four bytes at offset in the given byte order, with no bounds check: callers must hold
// at least offset + 4 bytes. Bytes 01 00 00 00 give 1 little-endian and 0x01000000 big-endian.
std::uint32_t ReadUint32At(std::span<const std::uint8_t> bytes, std::size_t offset, bool bigEndian) {
  std::uint32_t value = 0;
  for (std::size_t index = 0; index < 4; ++index) {
    const std::uint32_t byte = bytes[offset + index];
    value |= bigEndian ? byte << (8 * (3 - index)) : byte << (8 * index);
  }
  return value;
}

}  // namespace

// The body is marshalled first, in its own writer starting at offset 0, because its length goes
// into the fixed header; that start is right because the header is padded to 8 before the body is
// appended.
std::vector<std::uint8_t> EncodeDBusMessage(const TDBusMessage& message) {
  TDBusWriter body;
  for (const TDBusValue& value : message.Body) body.Put(value);
  std::string signature = message.BodySignature;
  // Without an explicit BodySignature the signature is the values' own signatures joined, e.g.
  // String and Uint32 give "su".
  if (signature.empty()) {
    for (const TDBusValue& value : message.Body) signature += value.Signature;
  }

  TDBusWriter writer;
  // 'l' marks little-endian, the only order TDBusWriter writes.
  writer.PutByte('l');
  writer.PutByte(static_cast<std::uint8_t>(message.Type));
  writer.PutByte(message.Flags);
  writer.PutByte(ProtocolVersion);
  writer.PutUint32(static_cast<std::uint32_t>(body.Size()));
  writer.PutUint32(message.Serial);
  // Placeholder for the field array's length, patched once the fields are written.
  writer.PutUint32(0);
  const std::size_t fieldsStart = writer.Size();
  // Fields are written only when set; ReplySerial 0 stands for none.
  if (!message.Path.empty()) PutField(writer, FieldPath, TDBusValue::ObjectPath(message.Path));
  if (!message.Interface.empty()) PutField(writer, FieldInterface, TDBusValue::String(message.Interface));
  if (!message.Member.empty()) PutField(writer, FieldMember, TDBusValue::String(message.Member));
  if (!message.ErrorName.empty()) PutField(writer, FieldErrorName, TDBusValue::String(message.ErrorName));
  if (message.ReplySerial != 0) PutField(writer, FieldReplySerial, TDBusValue::Uint32(message.ReplySerial));
  if (!message.Destination.empty()) PutField(writer, FieldDestination, TDBusValue::String(message.Destination));
  if (!message.Sender.empty()) PutField(writer, FieldSender, TDBusValue::String(message.Sender));
  if (!signature.empty()) PutField(writer, FieldSignature, TDBusValue::SignatureValue(signature));
  // The length covers the fields only, not the padding that follows: fields of 0x6D bytes from
  // offset 16 patch 0x6D at offset 12, then Align pads 125 up to 128.
  writer.PatchUint32(fieldsStart - 4, static_cast<std::uint32_t>(writer.Size() - fieldsStart));
  writer.Align(8);
  std::vector<std::uint8_t>& bytes = writer.Bytes();
  bytes.insert(bytes.end(), body.Bytes().begin(), body.Bytes().end());
  // Bytes() returns a reference, so the move takes the writer's vector instead of copying it.
  return std::move(bytes);
}

// Only the first 16 bytes are read. Example: field length 0x6D gives (16 + 109 + 7) / 8 * 8 = 128
// header bytes; with a 40-byte body the total is 168. The sum is 64-bit, so two 32-bit lengths
// cannot overflow it.
TDBusFrameSize DBusMessageSize(std::span<const std::uint8_t> fixedHeader) {
  if (fixedHeader.size() < DBusFixedHeaderBytes) return {TDBusReadFault::Malformed};
  const std::uint8_t order = fixedHeader[0];
  if ((order != 'l' && order != 'B') || fixedHeader[3] != ProtocolVersion) return {TDBusReadFault::Malformed};
  const bool bigEndian = order == 'B';
  const std::uint64_t bodyBytes = ReadUint32At(fixedHeader, 4, bigEndian);
  const std::uint64_t fieldBytes = ReadUint32At(fixedHeader, 12, bigEndian);
  const std::uint64_t headerBytes = (DBusFixedHeaderBytes + fieldBytes + 7) / 8 * 8;
  const std::uint64_t total = headerBytes + bodyBytes;
  if (total > MaximumReplyMessageBytes) return {TDBusReadFault::BeyondBound};
  return {TDBusReadFault::None, static_cast<std::size_t>(total)};
}

TDBusReadFault DecodeDBusMessage(std::span<const std::uint8_t> bytes, TDBusMessage& message) {
  const TDBusFrameSize size = DBusMessageSize(bytes);
  if (size.Fault != TDBusReadFault::None) return size.Fault;
  // The span must be exactly one whole message, no more and no less.
  if (size.Bytes != bytes.size()) return TDBusReadFault::Malformed;
  const bool bigEndian = bytes[0] == 'B';
  // Reset first so absent fields keep their defaults; on a failure message may hold what was read
  // so far.
  message = TDBusMessage{};
  const std::uint8_t type = bytes[1];
  if (type < 1 || type > 4) return TDBusReadFault::Malformed;
  message.Type = static_cast<TDBusMessageType>(type);
  message.Flags = bytes[2];
  const std::size_t bodyBytes = ReadUint32At(bytes, 4, bigEndian);
  message.Serial = ReadUint32At(bytes, 8, bigEndian);
  // Serial 0 is not allowed in D-Bus.
  if (message.Serial == 0) return TDBusReadFault::Malformed;

  // Because the size is the padded header plus the body, this is the padded header's end, a
  // multiple of 8.
  const std::size_t bodyStart = bytes.size() - bodyBytes;
  // The header reader sees only header bytes, so the field array cannot reach into the body.
  TDBusReader header(bytes.first(bodyStart), bigEndian, MaximumMessageValues);
  // Past the fixed fields DBusMessageSize has checked: order, type, flags, version, body length, serial.
  std::uint8_t fixedByte = 0;
  std::uint32_t fixedNumber = 0;
  // Advances past the 12 checked bytes so the field array is read from offset 12 with its
  // alignment right; the values are discarded.
  for (int index = 0; index < 4; ++index) header.ReadByte(fixedByte);
  header.ReadUint32(fixedNumber);
  header.ReadUint32(fixedNumber);
  TDBusValue fields;
  if (!header.Read("a(yv)", fields)) return header.Fault();
  // Padding after the fields must be zero and end exactly where the body begins.
  if (!header.Skip(8) || header.Position() != bodyStart) return TDBusReadFault::Malformed;

  bool signatureSeen = false;
  // The a(yv) signature guarantees each field has a code and a variant holding one value. A
  // repeated field overwrites the earlier one.
  for (const TDBusValue& field : fields.Items) {
    const auto code = static_cast<std::uint8_t>(field.Items[0].Number);
    const TDBusValue& value = field.Items[1].Items.front();
    // The variant must hold exactly that one basic type.
    const auto expect = [&](char wanted) { return value.Signature.size() == 1 && value.Type() == wanted; };
    switch (code) {
      case FieldPath:
        if (!expect('o')) return TDBusReadFault::Malformed;
        message.Path = value.Text;
        break;
      case FieldInterface:
      case FieldMember:
      case FieldErrorName:
      case FieldDestination:
      case FieldSender:
        if (!expect('s')) return TDBusReadFault::Malformed;
        (code == FieldInterface     ? message.Interface
         : code == FieldMember      ? message.Member
         : code == FieldErrorName   ? message.ErrorName
         : code == FieldDestination ? message.Destination
                                    : message.Sender) = value.Text;
        break;
      case FieldReplySerial:
        // A reply serial of 0 would mean none, so it is refused.
        if (!expect('u') || value.Number == 0) return TDBusReadFault::Malformed;
        message.ReplySerial = static_cast<std::uint32_t>(value.Number);
        break;
      case FieldSignature:
        if (!expect('g')) return TDBusReadFault::Malformed;
        message.BodySignature = value.Text;
        signatureSeen = true;
        break;
      case FieldUnixFds:
        // No descriptors were negotiated: a message that carries some is not for this connection.
        if (!expect('u')) return TDBusReadFault::Malformed;
        if (value.Number != 0) return TDBusReadFault::Malformed;
        break;
      default:
        break;  // fields of later versions of D-Bus are ignored, as its rules ask
    }
  }
  // The fields D-Bus requires for each message type.
  switch (message.Type) {
    case TDBusMessageType::MethodCall:
      if (message.Path.empty() || message.Member.empty()) return TDBusReadFault::Malformed;
      break;
    case TDBusMessageType::MethodReturn:
      if (message.ReplySerial == 0) return TDBusReadFault::Malformed;
      break;
    case TDBusMessageType::Error:
      if (message.ReplySerial == 0 || message.ErrorName.empty()) return TDBusReadFault::Malformed;
      break;
    case TDBusMessageType::Signal:
      if (message.Path.empty() || message.Interface.empty() || message.Member.empty()) return TDBusReadFault::Malformed;
      break;
  }
  // With no signature field BodySignature stays empty, which is accepted only for an empty body.
  if (!signatureSeen && bodyBytes != 0) return TDBusReadFault::Malformed;

  TDBusReader body(bytes.subspan(bodyStart), bigEndian, MaximumMessageValues);
  // ReadAll must use every body byte, so trailing bytes fault.
  if (!body.ReadAll(message.BodySignature, message.Body)) return body.Fault();
  return TDBusReadFault::None;
}

}  // namespace zelkor
