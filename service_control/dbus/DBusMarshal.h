// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The D-Bus wire format of values: written little-endian, read in either byte order. The reader
// trusts nothing it reads: every length is checked against what is left and against the bounds of
// ReplyBounds.h before anything is allocated, padding must be zero, texts must end where they say.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dbus/DBusValue.h"

namespace zelkor {

class TDBusWriter {
 public:
  // Offsets are aligned as if the first byte written stood at an offset of the message that is a
  // multiple of 8 (a message's start, its body's).
  void Put(const TDBusValue& value);
  void PutByte(std::uint8_t value) { FBytes.push_back(value); }
  void PutUint32(std::uint32_t value);
  void PutText(std::string_view text);       // s, o
  void PutSignature(std::string_view text);  // g
  void Align(std::size_t alignment);
  std::size_t Size() const { return FBytes.size(); }
  void PatchUint32(std::size_t offset, std::uint32_t value);
  std::vector<std::uint8_t>& Bytes() { return FBytes; }

 private:
  void PutNumber(std::uint64_t value, std::size_t bytes);
  std::vector<std::uint8_t> FBytes;
};

enum class TDBusReadFault {
  None,
  Malformed,    // not what the signature says, bad padding, a length past the end, ...
  BeyondBound,  // within the rules of D-Bus but beyond the program's own bounds
};

class TDBusReader {
 public:
  // data's first byte stands at an offset of the message that is a multiple of 8. values bounds
  // how many values (of any nesting) the reader may make before it refuses the message.
  TDBusReader(std::span<const std::uint8_t> data, bool bigEndian, std::size_t values);

  // Reads one value of the single complete type signature.
  bool Read(std::string_view signature, TDBusValue& value);
  // Reads values of each complete type of signature, which must use every byte up to the end.
  bool ReadAll(std::string_view signature, std::vector<TDBusValue>& values);

  bool ReadByte(std::uint8_t& value);
  bool ReadUint32(std::uint32_t& value);
  bool Skip(std::size_t alignment);  // zero padding up to alignment
  std::size_t Position() const { return FPosition; }
  void SetEnd(std::size_t end) { FEnd = end; }
  TDBusReadFault Fault() const { return FFault; }

 private:
  bool ReadValue(std::string_view signature, int depth, TDBusValue& value);
  bool ReadNumber(std::size_t bytes, std::uint64_t& value);
  bool ReadText(TDBusValue& value, char type);
  bool Fail(TDBusReadFault fault);
  bool CountValue();

  std::span<const std::uint8_t> FData;
  bool FBigEndian;
  std::size_t FPosition = 0;
  std::size_t FEnd;
  std::size_t FValuesLeft;
  TDBusReadFault FFault = TDBusReadFault::None;
};

// The alignment of values of type (the first character of a signature).
std::size_t DBusAlignment(char type);

}  // namespace zelkor
