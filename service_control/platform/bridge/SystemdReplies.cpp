// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/bridge/SystemdReplies.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/systemd/ExecPath.h"

namespace zelkor {
namespace {

// The one value of a body, when it is of this signature.
const TDBusValue* OnlyValue(const std::vector<TDBusValue>& body, std::string_view signature) {
  // Gives nullptr for an empty body, a body with more than one value, or any other signature.
  if (body.size() != 1 || body.front().Signature != signature) return nullptr;
  return &body.front();
}

// The value a variant body holds, when it is of this signature.
const TDBusValue* VariantValue(const std::vector<TDBusValue>& body, std::string_view signature) {
  // A property reply is one variant, and that variant must hold exactly one item of the wanted
  // signature.
  const TDBusValue* variant = OnlyValue(body, "v");
  if (variant == nullptr || variant->Items.size() != 1 || variant->Items.front().Signature != signature) return nullptr;
  return &variant->Items.front();
}

TReplyText Bounded(const TDBusValue& value, std::size_t limit, std::string& text) {
  // Over the limit gives TooLong and leaves text untouched; text of exactly limit bytes is read.
  if (value.Text.size() > limit) return TReplyText::TooLong;
  text = value.Text;
  return TReplyText::Read;
}

// One struct entry of texts and numbers: its texts, in order, go to texts (nullptr: checked
// against its bound, not kept).
TReplyText ReadEntry(const TDBusValue& entry, std::initializer_list<std::string*> texts) {
  // next moves through texts in step with the 's' and 'o' fields only; number fields are skipped
  // without using up a slot.
  auto next = texts.begin();
  for (const TDBusValue& field : entry.Items) {
    if (field.Type() != 's' && field.Type() != 'o') continue;
    std::string ignored;
    // Fields with a nullptr slot, or past the end of texts, are still checked against the bound
    // through a throwaway string.
    std::string* text = next != texts.end() && *next != nullptr ? *next : &ignored;
    if (next != texts.end()) ++next;
    if (Bounded(field, MaximumReplyTextBytes, *text) != TReplyText::Read) return TReplyText::TooLong;
  }
  return TReplyText::Read;
}

template <typename TEntry, typename TRead>
TReplyText ReadList(const std::vector<TDBusValue>& body, std::string_view signature, std::vector<TEntry>& entries,
                    TRead read) {
  entries.clear();
  const TDBusValue* list = OnlyValue(body, signature);
  if (list == nullptr) return TReplyText::Malformed;
  // The item count is checked before any entry is read, so an oversized list is turned down
  // without copying anything.
  if (list->Items.size() > MaximumListedUnits) return TReplyText::TooLong;
  for (const TDBusValue& item : list->Items) {
    TEntry entry;
    // One bad entry empties the whole list: callers never see part of a list.
    if (read(item, entry) != TReplyText::Read) {
      entries.clear();
      return TReplyText::TooLong;
    }
    entries.push_back(std::move(entry));
  }
  return TReplyText::Read;
}

}  // namespace

TReplyText ReadListedUnits(const std::vector<TDBusValue>& body, std::vector<TListedUnitEntry>& entries) {
  return ReadList(body, "a(ssssssouso)", entries, [](const TDBusValue& item, TListedUnitEntry& entry) {
    // The nine slots match the nine text and path fields of each struct. The second field is
    // bounded but not kept here, unlike in ReadLoadedUnits.
    return ReadEntry(item, {&entry.Name, nullptr, &entry.LoadState, &entry.ActiveState, &entry.SubState, nullptr,
                            nullptr, &entry.JobType, nullptr});
  });
}

TReplyText ReadLoadedUnits(const std::vector<TDBusValue>& body, std::vector<TLoadedUnit>& units) {
  return ReadList(body, "a(ssssssouso)", units, [](const TDBusValue& item, TLoadedUnit& unit) {
    return ReadEntry(item, {&unit.Name, &unit.Description, &unit.LoadState, &unit.ActiveState, &unit.SubState,
                            nullptr, nullptr, &unit.JobType, nullptr});
  });
}

TReplyText ReadUnitFiles(const std::vector<TDBusValue>& body, std::vector<TUnitFile>& files) {
  return ReadList(body, "a(ss)", files,
                  [](const TDBusValue& item, TUnitFile& file) { return ReadEntry(item, {&file.Path, &file.State}); });
}

TReplyText ReadTextProperty(const std::vector<TDBusValue>& body, std::string& text) {
  const TDBusValue* value = VariantValue(body, "s");
  if (value == nullptr) return TReplyText::Malformed;
  return Bounded(*value, MaximumReplyTextBytes, text);
}

TReplyText ReadFirstCommand(const std::vector<TDBusValue>& body, std::optional<std::vector<std::string>>& argv) {
  argv.reset();
  const TDBusValue* commands = VariantValue(body, "a(sasbttttuii)");
  if (commands == nullptr) return TReplyText::Malformed;
  std::vector<std::string> arguments;
  // An empty command array gives Read with argv set to an empty vector. A malformed body gives
  // Malformed, with argv holding no value.
  if (!commands->Items.empty()) {
    const TDBusValue& first = commands->Items.front();
    std::string program;
    // Items[0] is the first command's path and Items[1] its argument array. The path is checked
    // against the bound, and the arguments go to argv.
    if (Bounded(first.Items[0], MaximumReplyTextBytes, program) != TReplyText::Read) return TReplyText::TooLong;
    TCommandLineBound bound;
    for (const TDBusValue& argument : first.Items[1].Items) {
      // Each argument is checked against what the bound has left before it is added, so any
      // argument past the remaining room gives TooLong.
      if (argument.Text.size() > bound.Left() || !bound.Add(argument.Text)) return TReplyText::TooLong;
      arguments.push_back(argument.Text);
    }
    // The whole line is checked with Fits once every argument has been added.
    if (!bound.Fits()) return TReplyText::TooLong;
  }
  argv = std::move(arguments);
  return TReplyText::Read;
}

}  // namespace zelkor
