// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One value of a D-Bus message as a small tree: what the systemd calls send and answer (texts,
// object paths, signatures, numbers, arrays, structs, variants) without a type for each call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

struct TDBusValue {
  // The single complete type of this value: "s", "as", "(ssssssouso)", "v", ...
  std::string Signature;
  // y b n q i u x t h: the value's bits, widened (signed types sign-extended); d: the IEEE bits.
  std::uint64_t Number = 0;
  // s o g
  std::string Text;
  // An array's entries, a struct's or dict entry's fields, a variant's one value.
  std::vector<TDBusValue> Items;

  // Values of one type each, for the arguments of calls and for tests.
  static TDBusValue Of(char type, std::uint64_t number);
  static TDBusValue String(std::string text);
  static TDBusValue ObjectPath(std::string path);
  static TDBusValue SignatureValue(std::string signature);
  static TDBusValue Boolean(bool value);
  static TDBusValue Uint32(std::uint32_t value);
  static TDBusValue Uint64(std::uint64_t value);
  static TDBusValue Int32(std::int32_t value);
  // entries must each be of elementSignature.
  static TDBusValue Array(std::string elementSignature, std::vector<TDBusValue> entries);
  static TDBusValue StringArray(const std::vector<std::string>& texts);
  static TDBusValue Struct(std::vector<TDBusValue> fields);
  static TDBusValue Variant(TDBusValue value);

  char Type() const { return Signature.empty() ? '\0' : Signature.front(); }
  bool operator==(const TDBusValue&) const = default;
};

// The length of the single complete type at the start of signature, 0 when there is none or it
// breaks the rules of D-Bus signatures (nesting depth, dict entries outside arrays, empty structs).
std::size_t CompleteTypeLength(std::string_view signature);

// Whether signature is a sequence of complete types of at most 255 bytes (the empty one too).
bool IsValidSignature(std::string_view signature);

// Whether path is a D-Bus object path ("/", or "/" separated non-empty [A-Za-z0-9_] elements).
bool IsValidObjectPath(std::string_view path);

}  // namespace zelkor
