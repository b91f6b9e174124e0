// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes, as a Windows server's answers, to the backend's reading of them: decoded by
// Samba exactly as the connection decodes an answer (SvcctlReplies.h), then read as the backend
// reads it (SvcctlWire.h). The first byte picks the call: EnumServicesStatusW (the rest holds the
// answers to the listing's pages, split at PageMark, the last answering every further page),
// QueryServiceConfigW (asked with no room, then with the most), or QueryServiceStatus. Besides
// crashes, overruns and unbounded memory it checks that what is read stays within the bounds.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/svcctl/SvcctlReplies.h"
#include "platform/svcctl/SvcctlWire.h"

namespace {

using namespace zelkor;
using namespace zelkor::svcctl;

constexpr std::string_view PageMark = "ZSMPAGE";

std::vector<std::string_view> Pages(std::string_view bytes) {
  std::vector<std::string_view> pages;
  for (std::size_t at = bytes.find(PageMark); at != std::string_view::npos; at = bytes.find(PageMark)) {
    pages.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + PageMark.size());
  }
  pages.push_back(bytes);
  return pages;
}

void Listing(std::string_view bytes) {
  const std::vector<std::string_view> pages = Pages(bytes);
  std::size_t asked = 0;
  policy_handle manager{};
  const auto listing = ReadListing(manager, SERVICE_TYPE_WIN32, SERVICE_STATE_ALL,
                                   [&](svcctl_EnumServicesStatusW& call, void* memory) {
                                     const std::string_view page = pages[std::min(asked++, pages.size() - 1)];
                                     return DecodeReply(NDR_SVCCTL_ENUMSERVICESSTATUSW, &call, memory,
                                                        reinterpret_cast<const std::uint8_t*>(page.data()),
                                                        page.size());
                                   });
  if (asked > static_cast<std::size_t>(MaxWirePages)) __builtin_trap();
  if (!listing) return;
  if (listing->size() > MaxListedServices) __builtin_trap();
  std::size_t bytesRead = 0;
  for (const TEnumEntry& entry : *listing) {
    if (entry.ServiceName.empty()) __builtin_trap();
    bytesRead += EntryBytes + entry.ServiceName.size() + entry.DisplayName.size();
  }
  if (bytesRead > MaxListingBytes) __builtin_trap();
}

void Config(const std::uint8_t* data, std::size_t size) {
  for (const std::uint32_t offered : {0u, MaxConfigBuffer}) {
    const TTallocOwner memory(talloc_new(nullptr));
    policy_handle service{};
    svcctl_QueryServiceConfigW call{};
    call.in.handle = &service;
    call.in.offered = offered;
    if (!DecodeReply(NDR_SVCCTL_QUERYSERVICECONFIGW, &call, memory.get(), data, size)) continue;
    const auto path = ReadConfigPath(call);
    if (path && path->size() > MaxPathBytes) __builtin_trap();
    const auto room = ConfigRoomNeeded(call);
    if (room && *room > MaxConfigBuffer) __builtin_trap();
  }
}

void Status(const std::uint8_t* data, std::size_t size) {
  const TTallocOwner memory(talloc_new(nullptr));
  policy_handle service{};
  svcctl_QueryServiceStatus call{};
  call.in.handle = &service;
  if (DecodeReply(NDR_SVCCTL_QUERYSERVICESTATUS, &call, memory.get(), data, size)) ReadServiceState(call);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t call = data[0];
  ++data;
  --size;
  switch (call % 3) {
    case 0:
      Listing(std::string_view(reinterpret_cast<const char*>(data), size));
      break;
    case 1:
      Config(data, size);
      break;
    default:
      Status(data, size);
      break;
  }
  return 0;
}
