// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The service-manager boundary on a Windows machine ("\\server"), over the Service Control Manager's
// own remote protocol (DCE-RPC svcctl on the SMB named pipe), through Samba's client libraries.
//
// The boundary has the Windows manager's meaning, so the calls map one to one: the access masks go
// to the server as asked, the states and the binary path come back as the server gives them. What
// differs:
// - One connection per server, kept and reused (see SvcctlConnection.h); it signs in with the logon
//   that the keeper of the user's sign-ins gives (WindowsLogon.h), or with the user's Kerberos
//   ticket, and tells the keeper how the server answered. A refused connection is not kept, so the
//   next attempt asks the keeper again.
// - Enumerate lists the whole machine on its first page (following the server's own pages, if it
//   makes any) and cuts the caller's pages from that one listing, so pages fit together whatever the
//   server's paging, and a server that does not page at all (Samba's) still pages.
// - BeginReadings reads one machine after the other, in Finish (the default): each call is bounded.

#include <memory>

#include "platform/ServiceManager.h"

namespace zelkor {

std::unique_ptr<TServiceManager> CreateSvcctlServiceManager();

}  // namespace zelkor
