// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/ServiceUnitListing.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>

#include "platform/systemd/BusCallBatch.h"
#include "platform/systemd/ReplyLimits.h"
#include "platform/systemd/SdBusCalls.h"
#include "platform/systemd/SystemdCalls.h"
#include "platform/systemd/SystemdNames.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitNames.h"

namespace zelkor {
namespace {

// ListUnitsByPatterns or ListUnitFilesByPatterns (SystemdCalls.h).
TSdBusMessagePtr NewServiceListCall(TBusConnection& connection, const char* method) {
  return NewSdBusCall(connection.Bus(), systemd::ServiceListCall(method));
}

// OverBound is kept apart from Malformed because it drops the connection, while a malformed reply
// only reads as refused.
enum class TParse { Ok, End, Malformed, OverBound };

TParse ParseOf(TReplyText text) {
  switch (text) {
    case TReplyText::Read:
      return TParse::Ok;
    case TReplyText::End:
      return TParse::End;
    case TReplyText::TooLong:
      return TParse::OverBound;
    case TReplyText::Malformed:
      break;
  }
  // A value the switch does not name falls through to Malformed.
  return TParse::Malformed;
}

// Reads one struct entry of the given contents (texts and unsigned numbers only); its texts, in
// order, go to texts (nullptr: checked against its bound, not kept).
TParse ReadEntry(sd_bus_message* reply, const char* contents, std::initializer_list<std::string*> texts) {
  // 0 from sd-bus means the array holds no more structs.
  const int entered = sd_bus_message_enter_container(reply, SD_BUS_TYPE_STRUCT, contents);
  if (entered == 0) return TParse::End;
  if (entered < 0) return TParse::Malformed;
  auto next = texts.begin();
  std::string ignored;
  for (const char* type = contents; *type != '\0'; ++type) {
    // Numbers are read and dropped, since no entry keeps one; a missing or unreadable number makes
    // the entry Malformed.
    if (*type == 'u') {
      std::uint32_t number = 0;
      if (sd_bus_message_read_basic(reply, 'u', &number) <= 0) return TParse::Malformed;
      continue;
    }
    // Texts beyond the given pointers, and nullptr slots, go to ignored but are still bounded, so
    // an oversized one refuses the reply. In "ssssssouso" the nine pointers take nine texts: the
    // sixth "s" and both "o" go to ignored, and the "s" after "u" is JobType.
    std::string* text = next != texts.end() && *next != nullptr ? *next : &ignored;
    if (next != texts.end()) ++next;
    const TParse read = ParseOf(ReadBoundedText(reply, *type, MaximumReplyTextBytes, *text));
    // End in the middle of a struct means a field is missing, so it reads as Malformed.
    if (read != TParse::Ok) return read == TParse::End ? TParse::Malformed : read;
  }
  return sd_bus_message_exit_container(reply) < 0 ? TParse::Malformed : TParse::Ok;
}

TParse ParseLoadedUnits(sd_bus_message* reply, std::vector<TLoadedUnit>& units) {
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssssssouso)") < 0) return TParse::Malformed;
  for (;;) {
    TLoadedUnit unit;
    const TParse entry = ReadEntry(reply, "ssssssouso",
                                   {&unit.Name, &unit.Description, &unit.LoadState, &unit.ActiveState, &unit.SubState,
                                    nullptr, nullptr, &unit.JobType, nullptr});
    if (entry == TParse::End) return TParse::Ok;
    if (entry != TParse::Ok) return entry;
    // Checked before the push, so at most MaximumListedUnits entries are kept and one more makes
    // the whole reply OverBound.
    if (units.size() >= MaximumListedUnits) return TParse::OverBound;
    units.push_back(std::move(unit));
  }
}

TParse ParseUnitFiles(sd_bus_message* reply, std::vector<TUnitFile>& files) {
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ss)") < 0) return TParse::Malformed;
  for (;;) {
    TUnitFile file;
    const TParse entry = ReadEntry(reply, "ss", {&file.Path, &file.State});
    if (entry == TParse::End) return TParse::Ok;
    if (entry != TParse::Ok) return entry;
    if (files.size() >= MaximumListedUnits) return TParse::OverBound;
    files.push_back(std::move(file));
  }
}

}  // namespace

// Two batches run in order: both lists are sent together and awaited, parsed and merged, then one
// Get of Description per unloaded unit is sent together and awaited. units is cleared first, so
// every failure leaves it empty.
TBusOutcome FetchServiceUnits(TBusConnection& connection, std::vector<TServiceUnit>& units) {
  units.clear();
  std::vector<TLoadedUnit> loaded;
  std::vector<TUnitFile> files;
  {
    TBusCallBatch lists(connection);
    const std::size_t unitsCall = lists.Send(NewServiceListCall(connection, "ListUnitsByPatterns"));
    const std::size_t filesCall = lists.Send(NewServiceListCall(connection, "ListUnitFilesByPatterns"));
    const TBusOutcome outcome = lists.Wait(BusCallTimeout);
    if (outcome != TBusOutcome::Ok) return outcome;
    // Without the unit list there is no listing, while a missing file list is tolerated below.
    if (lists.Reply(unitsCall) == nullptr) return TBusOutcome::Refused;
    const TParse loadedParse = ParseLoadedUnits(lists.Reply(unitsCall), loaded);
    // Drop gives the outcome returned, ConnectionLost, for any reply beyond a bound.
    if (loadedParse == TParse::OverBound) return connection.Drop();
    if (loadedParse != TParse::Ok) return TBusOutcome::Refused;
    // A manager that will not list its unit files still lists what it has loaded.
    if (lists.Reply(filesCall) != nullptr) {
      const TParse filesParse = ParseUnitFiles(lists.Reply(filesCall), files);
      if (filesParse == TParse::OverBound) return connection.Drop();
      // A malformed file list is set aside and the loaded units are listed alone.
      if (filesParse != TParse::Ok) files.clear();
    }
  }
  units = MergeServiceUnits(loaded, files);
  // Each list holds at most MaximumListedUnits, but the merge can hold up to twice that, so the
  // bound is checked again.
  if (units.size() > MaximumListedUnits) {
    units.clear();
    return connection.Drop();
  }

  TBusCallBatch descriptions(connection);
  std::vector<std::pair<std::size_t, std::size_t>> asked;  // unit index, call index
  for (const std::size_t index : UnitsToDescribe(units)) {
    const std::string path = UnitObjectPath(units[index].Name);
    asked.emplace_back(index, descriptions.SendGetProperty(path.c_str(), systemd::UnitInterface, "Description"));
  }
  // With every unit loaded nothing is asked, and nothing is awaited.
  if (asked.empty()) return TBusOutcome::Ok;
  const TBusOutcome outcome = descriptions.Wait(BusCallTimeout);
  // Only a lost connection ends the listing; other outcomes still use whatever replies the batch
  // holds.
  if (outcome == TBusOutcome::ConnectionLost) return outcome;
  for (const auto& [unitIndex, callIndex] : asked) {
    sd_bus_message* reply = descriptions.Reply(callIndex);
    // A Get reply carries the property as a variant; a unit with no reply, or one not holding a
    // text, keeps an empty description.
    if (reply == nullptr || sd_bus_message_enter_container(reply, SD_BUS_TYPE_VARIANT, "s") <= 0) continue;
    std::string description;
    const TReplyText read = ReadBoundedText(reply, 's', MaximumReplyTextBytes, description);
    // A single over-long description drops the connection and throws away the whole listing.
    if (read == TReplyText::TooLong) {
      units.clear();
      return connection.Drop();
    }
    if (read == TReplyText::Read) units[unitIndex].Description = std::move(description);
  }
  return TBusOutcome::Ok;
}

}  // namespace zelkor
