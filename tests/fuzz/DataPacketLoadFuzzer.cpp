// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the services-file reader. Besides crashes, hangs and unbounded memory it
// checks that whatever loads saves and loads back to the same table, and holds no more value slots
// than its bytes pay for.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "DataPacketReader.h"
#include "DataPacketWriter.h"
#include "ZelkorError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelkor;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TDataPacket packet;
  try {
    packet = ReadDataPacket(bytes);
  } catch (const TZelkorError&) {
    return 0;
  }
  // Memory stays within a small multiple of the input: the slots held are paid for by its bytes.
  if (packet.Rows.size() * RowCells(packet.Fields.size()) > FreeTableCells + size / 4) __builtin_trap();
  const TDataPacket again = ReadDataPacket(WriteDataPacket(packet));
  if (again.Fields != packet.Fields || again.Rows != packet.Rows) __builtin_trap();
  return 0;
}
