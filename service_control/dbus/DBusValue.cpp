// SPDX-License-Identifier: GPL-3.0-or-later
#include "dbus/DBusValue.h"

#include <string_view>
#include <utility>

namespace zelkor {
namespace {

// The D-Bus limit on a signature's length; only IsValidSignature checks it.
constexpr std::size_t MaximumSignatureBytes = 255;
// Arrays and structs are limited separately; a dict entry counts toward both.
constexpr int MaximumContainerDepth = 32;  // of arrays, and of structs, each

// Basic types only; 'v' is not basic, so it can never be a dict key.
bool IsBasicType(char type) {
  return std::string_view("ybnqiuxtdhsog").find(type) != std::string_view::npos && type != '\0';
}

// Length of the complete type at position, or 0. Depths count the arrays and structs around it.
std::size_t TypeLength(std::string_view signature, std::size_t position, int arrays, int structs) {
  // Running off the end gives 0, e.g. "a" alone or "(s" without its ')'.
  if (position >= signature.size()) return 0;
  const char type = signature[position];
  if (IsBasicType(type) || type == 'v') return 1;
  if (type == 'a') {
    if (arrays + 1 > MaximumContainerDepth) return 0;
    // '{' is accepted only directly after 'a'; elsewhere it falls through to 0. Example "a{sv}":
    // key 's' at 2, value length 1 at 3, '}' at 4, length 5.
    if (position + 1 < signature.size() && signature[position + 1] == '{') {
      // A dict entry: a basic key and one complete value.
      const std::size_t key = position + 2;
      if (key >= signature.size() || !IsBasicType(signature[key])) return 0;
      if (structs + 1 > MaximumContainerDepth) return 0;
      const std::size_t value = TypeLength(signature, key + 1, arrays + 1, structs + 1);
      if (value == 0) return 0;
      const std::size_t close = key + 1 + value;
      if (close >= signature.size() || signature[close] != '}') return 0;
      return close + 1 - position;
    }
    // Nested arrays add one per 'a': "aas" is 1 + 2 = 3.
    const std::size_t element = TypeLength(signature, position + 1, arrays + 1, structs);
    return element == 0 ? 0 : element + 1;
  }
  if (type == '(') {
    if (structs + 1 > MaximumContainerDepth) return 0;
    std::size_t next = position + 1;
    std::size_t fields = 0;
    // Example "(su)": fields at 1 and 2, ')' at 3, length 4.
    while (next < signature.size() && signature[next] != ')') {
      const std::size_t field = TypeLength(signature, next, arrays, structs + 1);
      if (field == 0) return 0;
      next += field;
      ++fields;
    }
    // A missing ')' or an empty struct "()" is refused.
    if (next >= signature.size() || fields == 0) return 0;
    return next + 1 - position;
  }
  // Any other character, ')' and '}' included, starts no complete type.
  return 0;
}

}  // namespace

TDBusValue TDBusValue::Of(char type, std::uint64_t number) {
  TDBusValue value;
  value.Signature.assign(1, type);
  value.Number = number;
  return value;
}

namespace {
TDBusValue TextOf(char type, std::string text) {
  TDBusValue value;
  value.Signature.assign(1, type);
  value.Text = std::move(text);
  return value;
}
}  // namespace

TDBusValue TDBusValue::String(std::string text) { return TextOf('s', std::move(text)); }
TDBusValue TDBusValue::ObjectPath(std::string path) { return TextOf('o', std::move(path)); }
TDBusValue TDBusValue::SignatureValue(std::string signature) { return TextOf('g', std::move(signature)); }
// Booleans are stored as 0 or 1.
TDBusValue TDBusValue::Boolean(bool value) { return Of('b', value ? 1u : 0u); }
TDBusValue TDBusValue::Uint32(std::uint32_t value) { return Of('u', value); }
TDBusValue TDBusValue::Uint64(std::uint64_t value) { return Of('t', value); }
// Sign-extended: -1 becomes 0xFFFFFFFFFFFFFFFF.
TDBusValue TDBusValue::Int32(std::int32_t value) {
  return Of('i', static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

// Entries are not checked against elementSignature.
TDBusValue TDBusValue::Array(std::string elementSignature, std::vector<TDBusValue> entries) {
  TDBusValue array;
  array.Signature = "a" + elementSignature;
  array.Items = std::move(entries);
  return array;
}

TDBusValue TDBusValue::StringArray(const std::vector<std::string>& texts) {
  std::vector<TDBusValue> entries;
  entries.reserve(texts.size());
  for (const std::string& text : texts) entries.push_back(String(text));
  return Array("s", std::move(entries));
}

// The signature is built from the fields' own, e.g. "(su)"; no fields give "()", which
// CompleteTypeLength rejects.
TDBusValue TDBusValue::Struct(std::vector<TDBusValue> fields) {
  std::string signature = "(";
  for (const TDBusValue& field : fields) signature += field.Signature;
  signature += ')';
  TDBusValue structure;
  structure.Signature = std::move(signature);
  structure.Items = std::move(fields);
  return structure;
}

// The variant's signature is "v"; the held value keeps its own in Items[0].
TDBusValue TDBusValue::Variant(TDBusValue value) {
  TDBusValue variant;
  variant.Signature.assign(1, 'v');
  variant.Items.push_back(std::move(value));
  return variant;
}

std::size_t CompleteTypeLength(std::string_view signature) { return TypeLength(signature, 0, 0, 0); }

// Peels complete types from the front: "sa{sv}" takes 1, then 5, and is valid; the empty signature
// is valid too.
bool IsValidSignature(std::string_view signature) {
  if (signature.size() > MaximumSignatureBytes) return false;
  while (!signature.empty()) {
    const std::size_t length = CompleteTypeLength(signature);
    if (length == 0) return false;
    signature.remove_prefix(length);
  }
  return true;
}

bool IsValidObjectPath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() == 1) return true;
  // "/" alone is accepted above; any other path ending in '/' is not, and "//" inside fails in the
  // loop.
  if (path.back() == '/') return false;
  char previous = '\0';
  for (const char c : path) {
    const bool element = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!element && c != '/') return false;
    if (c == '/' && previous == '/') return false;
    previous = c;
  }
  return true;
}

}  // namespace zelkor
