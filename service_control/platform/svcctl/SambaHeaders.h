// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Samba's published client headers, for the C++ files of this backend (they are C headers).

extern "C" {
#include <talloc.h>
#include <tevent.h>
#include <core/ntstatus.h>
#include <core/werror.h>
#include <dcerpc.h>
#include <param.h>
#include <gen_ndr/ndr_svcctl.h>
}

#include <memory>

namespace zelkor::svcctl {

struct TTallocFree {
  void operator()(void* memory) const { talloc_free(memory); }
};
// A talloc context and everything allocated under it, freed together.
using TTallocOwner = std::unique_ptr<void, TTallocFree>;

}  // namespace zelkor::svcctl
