// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/UnitChangeSignal.h"

#include <string_view>

#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {
namespace {

// Reads a variant that must hold a string into text.
TReplyText ReadStringVariant(sd_bus_message* signal, std::string& text) {
  // End means the variant held no string, which counts as Malformed. The variant is exited only
  // after a successful read.
  if (sd_bus_message_enter_container(signal, 'v', "s") <= 0) return TReplyText::Malformed;
  const TReplyText read = ReadBoundedText(signal, 's', MaximumReplyTextBytes, text);
  if (read == TReplyText::End) return TReplyText::Malformed;
  if (read != TReplyText::Read) return read;
  return sd_bus_message_exit_container(signal) < 0 ? TReplyText::Malformed : TReplyText::Read;
}

// Reads the Job property's variant, "(uo)": a job's number and object, "/" when there is none.
TReplyText ReadJobVariant(sd_bus_message* signal, bool& queued) {
  // Only the object path decides queued: "/" means no job. The job number is read just to move
  // past it.
  if (sd_bus_message_enter_container(signal, 'v', "(uo)") <= 0) return TReplyText::Malformed;
  std::uint32_t id = 0;
  std::string path;
  if (sd_bus_message_enter_container(signal, 'r', "uo") <= 0) return TReplyText::Malformed;
  if (sd_bus_message_read_basic(signal, 'u', &id) <= 0) return TReplyText::Malformed;
  const TReplyText read = ReadBoundedText(signal, 'o', MaximumReplyTextBytes, path);
  if (read == TReplyText::End) return TReplyText::Malformed;
  if (read != TReplyText::Read) return read;
  if (sd_bus_message_exit_container(signal) < 0 || sd_bus_message_exit_container(signal) < 0) {
    return TReplyText::Malformed;
  }
  queued = path != "/";
  return TReplyText::Read;
}

}  // namespace

// The message is rewound first, so it parses from its first argument even if it was read before. A
// signal for another interface gives End, which is not Malformed: it carries nothing for units.
// The entry after MaximumSignalEntries gives TooLong. Properties other than the three are skipped.
TReplyText ParseUnitPropertiesChanged(sd_bus_message* signal, TUnitChange& change) {
  change = {};
  if (signal == nullptr) return TReplyText::Malformed;
  if (sd_bus_message_rewind(signal, 1) < 0) return TReplyText::Malformed;
  std::string interface;
  const TReplyText readInterface = ReadBoundedText(signal, 's', MaximumReplyTextBytes, interface);
  if (readInterface == TReplyText::End) return TReplyText::Malformed;
  if (readInterface != TReplyText::Read) return readInterface;
  if (interface != systemd::UnitInterface) return TReplyText::End;

  if (sd_bus_message_enter_container(signal, 'a', "{sv}") <= 0) return TReplyText::Malformed;
  for (std::size_t entries = 0;; ++entries) {
    const int entered = sd_bus_message_enter_container(signal, 'e', "sv");
    if (entered < 0) return TReplyText::Malformed;
    if (entered == 0) break;
    if (entries == MaximumSignalEntries) return TReplyText::TooLong;
    std::string name;
    const TReplyText readName = ReadBoundedText(signal, 's', MaximumReplyTextBytes, name);
    if (readName == TReplyText::End) return TReplyText::Malformed;
    if (readName != TReplyText::Read) return readName;
    TReplyText readValue = TReplyText::Read;
    if (name == "ActiveState") {
      readValue = ReadStringVariant(signal, change.ActiveState.emplace());
    } else if (name == "SubState") {
      readValue = ReadStringVariant(signal, change.SubState.emplace());
    } else if (name == "Job") {
      readValue = ReadJobVariant(signal, change.JobQueued);
    } else if (sd_bus_message_skip(signal, "v") < 0) {
      readValue = TReplyText::Malformed;
    }
    if (readValue != TReplyText::Read) return readValue;
    if (sd_bus_message_exit_container(signal) < 0) return TReplyText::Malformed;
  }
  if (sd_bus_message_exit_container(signal) < 0) return TReplyText::Malformed;
  // The invalidated properties' names ("as") are not needed: systemd sends the states with values.
  return TReplyText::Read;
}

// Both states must be present, since a signal carries only the properties that changed. A queued
// job on an active or reloading unit gives no state.
std::optional<std::uint32_t> ServiceStateOfChange(const TUnitChange& change) {
  if (!change.ActiveState || !change.SubState) return std::nullopt;
  const std::string_view active = *change.ActiveState;
  if (change.JobQueued && (active == "active" || active == "reloading")) return std::nullopt;
  // A job queued for an inactive unit can only make it start pending, which reads as stopped as
  // much as inactive does.
  return ServiceStateOfUnit(*change.ActiveState, *change.SubState);
}

}  // namespace zelkor
