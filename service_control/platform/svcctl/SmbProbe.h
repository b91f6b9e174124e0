// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a server answers SMB at all, told within a bound of the program's own. Samba's connect
// waits a whole minute for a server that accepts the connection and then says nothing, and holds
// its caller (the program's windows) all that time; this probe tells such a server, a name that
// does not resolve and a port where nothing listens in a few seconds, before any logon is offered.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zelkor::svcctl {

// Whether server (a name or an address) answers an SMB2 NEGOTIATE on port 445 within `within`.
bool SmbServerAnswers(const std::string& server, std::chrono::milliseconds within);

// The probe's request: an SMB2 NEGOTIATE offering dialects 2.0.2 and 2.1, in its NetBIOS session
// frame.
std::vector<std::uint8_t> SmbNegotiateRequest();

// Whether the first bytes a server sent back are the start of an SMB answer (SMB2, or SMB1 from an
// old server): a frame header, then the protocol's signature.
bool IsSmbAnswer(const std::uint8_t* bytes, std::size_t size);

}  // namespace zelkor::svcctl
