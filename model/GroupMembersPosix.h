// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a group lets nobody but this user in: what decides if a folder that its group may write
// is still the user's own (the usual one group per user) or shared.

#include <sys/types.h>

namespace zelkor {

// True when this process belongs to the group (as its group or a supplementary one) and no other
// account does: none is named among the group's members, and none but this user has it as its
// primary group. Root does not count, as it may write anywhere anyway. Anything that cannot be told
// for sure (the account databases fail, or are larger than is sensible to read) counts as shared.
bool GroupHoldsOnlyThisUser(gid_t group);

}  // namespace zelkor
