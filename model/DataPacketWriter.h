#pragma once
// The exact bytes of a services table saved as a UTF-8 XML data packet, all on one line.

#include <string>

#include "DataPacket.h"

namespace zelkor {

std::string WriteDataPacket(const TDataPacket& packet);

}  // namespace zelkor
