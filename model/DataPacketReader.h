// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a services table from the bytes of a data packet file. Beyond the one-line form that saving
// writes it takes what such files hold after passing through other hands: a byte-order mark, leading
// blanks, an optional declaration, further processing instructions and comments, line breaks and
// indentation, no DATAPACKET root, "tagname" for "attrname", rows lacking attributes, numeric
// references, and text in the ANSI code page. Faults raise TZelkorError with the user's message.

#include <string_view>

#include "DataPacket.h"

namespace zelkor {

TDataPacket ReadDataPacket(std::string_view bytes);

}  // namespace zelkor
