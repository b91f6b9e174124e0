// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixed bytes around the rows of a saved services table, as the tests expect them to the letter.

#include <string>

namespace zelkor::testing {

inline const std::string ServicesPacketHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"MACHINE\" fieldtype=\"string\" WIDTH=\"200\"/>"
    "<FIELD attrname=\"SERVICENAME\" fieldtype=\"string\" WIDTH=\"200\"/>"
    "<FIELD attrname=\"SERVICEDESCRIPTION\" fieldtype=\"string\" WIDTH=\"400\"/>"
    "</FIELDS><PARAMS/></METADATA><ROWDATA>";
inline const std::string ServicesPacketTail = "</ROWDATA></DATAPACKET>";

}  // namespace zelkor::testing
