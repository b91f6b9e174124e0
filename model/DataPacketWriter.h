// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exact bytes of a services table saved as a UTF-8 XML data packet, all on one line.

#include <string>
#include <vector>

#include "DataPacket.h"

namespace zelkor {

std::string WriteDataPacket(const std::vector<TFieldDef>& fields, const std::vector<TRow>& rows);
inline std::string WriteDataPacket(const TDataPacket& packet) { return WriteDataPacket(packet.Fields, packet.Rows); }

}  // namespace zelkor
