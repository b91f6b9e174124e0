// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The manager's answers as the program's own D-Bus client hands them over (values of the
// signatures of SystemdCalls.h, already checked), read into the structs the sd-bus backend reads
// them into, within the same bounds (ReplyBounds.h). TooLong: the caller drops the connection.

#include <optional>
#include <string>
#include <vector>

#include "dbus/DBusValue.h"
#include "platform/systemd/ReplyBounds.h"
#include "platform/systemd/ServiceUnitMerge.h"
#include "platform/systemd/UnitFacts.h"

namespace zelkor {

// A ListUnitsByNames answer. Entries is empty unless Read.
TReplyText ReadListedUnits(const std::vector<TDBusValue>& body, std::vector<TListedUnitEntry>& entries);
// A ListUnits(ByPatterns) answer. Units is empty unless Read.
TReplyText ReadLoadedUnits(const std::vector<TDBusValue>& body, std::vector<TLoadedUnit>& units);
// A ListUnitFiles(ByPatterns) answer. Files is empty unless Read.
TReplyText ReadUnitFiles(const std::vector<TDBusValue>& body, std::vector<TUnitFile>& files);
// A Properties.Get answer of one text.
TReplyText ReadTextProperty(const std::vector<TDBusValue>& body, std::string& text);
// A Properties.Get answer of ExecStart: its first command's arguments (an empty vector when the
// unit has none); argv is set only when Read.
TReplyText ReadFirstCommand(const std::vector<TDBusValue>& body, std::optional<std::vector<std::string>>& argv);

}  // namespace zelkor
