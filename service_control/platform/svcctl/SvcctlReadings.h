// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One machine's readings of a refresh, under way on the machine's connection while the program
// begins the other machines' batches: the calls go one after the other on this connection, from
// the one event loop that every connection shares, so several machines are read at once on the one
// thread. Finish runs that loop until this machine's last answer.

#include <memory>

#include "platform/ServiceManager.h"

struct policy_handle;

namespace zelkor::svcctl {

class TSvcctlConnection;

// Reads the request on an open manager handle, which the batch then owns and closes. A batch dropped
// unfinished gives up its connection, which may still get the answer of its last call.
std::unique_ptr<TPendingReadings> BeginConnectionReadings(std::shared_ptr<TSvcctlConnection> connection,
                                                          const policy_handle& manager, TReadingRequest request);

}  // namespace zelkor::svcctl
