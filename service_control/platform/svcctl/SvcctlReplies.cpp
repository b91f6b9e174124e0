// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SvcctlReplies.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/svcctl/SvcctlWire.h"

namespace zelkor::svcctl {

bool DecodeReply(std::uint32_t opnum, void* call, void* memory, const std::uint8_t* data, std::size_t size) {
  if (opnum >= ndr_table_svcctl.num_calls) return false;
  TTallocOwner decoding(talloc_new(nullptr));
  if (!decoding) return false;
  DATA_BLOB blob{const_cast<std::uint8_t*>(data), size};
  ndr_pull* pull = ndr_pull_init_blob(&blob, decoding.get());
  if (pull == nullptr) return false;
  // As the connection's binding handle sets its decoder up for an answer in little-endian order.
  pull->flags = ReplyDecodeFlags;
  pull->current_mem_ctx = memory;
  return NDR_ERR_CODE_IS_SUCCESS(ndr_table_svcctl.calls[opnum].ndr_pull(pull, NDR_OUT, call));
}

void AskEnumPage(svcctl_EnumServicesStatusW& call, policy_handle& manager, std::uint32_t type,
                 std::uint32_t state, std::uint32_t& resume) {
  call = {};
  call.in.handle = &manager;
  call.in.type = type;
  call.in.state = static_cast<svcctl_ServiceState>(state);
  call.in.offered = MaxEnumBuffer;
  call.in.resume_handle = &resume;
}

TListingPages::TNext TListingPages::Take(const svcctl_EnumServicesStatusW& call) {
  const bool moreData = W_ERROR_EQUAL(call.out.result, WERR_MORE_DATA);
  if (!W_ERROR_IS_OK(call.out.result) && !moreData) return TNext::Failed;
  if (call.out.service == nullptr || call.out.services_returned == nullptr) return TNext::Failed;
  // The buffer as Samba allocated it, never more than was offered.
  const std::size_t size = std::min<std::size_t>(talloc_get_size(call.out.service), call.in.offered);
  std::optional<std::vector<TEnumEntry>> entries =
      ReadEnumBuffer(call.out.service, size, *call.out.services_returned, FBytesLeft);
  if (!entries || FListing.size() + entries->size() > MaxListedServices) return TNext::Failed;
  const bool gaveNothing = entries->empty();
  FListing.insert(FListing.end(), std::make_move_iterator(entries->begin()), std::make_move_iterator(entries->end()));
  if (!moreData) return TNext::Done;
  // A server that has more but gives nothing, or does not move on, cannot be listed whole.
  if (gaveNothing || call.out.resume_handle == nullptr || *call.out.resume_handle == FResume) return TNext::Failed;
  FResume = *call.out.resume_handle;
  return TNext::NextPage;
}

std::optional<std::vector<TEnumEntry>> ReadListing(policy_handle& manager, std::uint32_t type, std::uint32_t state,
                                                   const TPageCall& callPage) {
  TListingPages pages;
  for (int page = 0; page < MaxWirePages; ++page) {
    // The page's answer lives in its memory until it has been taken.
    const TTallocOwner memory(talloc_new(nullptr));
    if (!memory) return std::nullopt;
    std::uint32_t resume = pages.Resume();
    svcctl_EnumServicesStatusW call{};
    AskEnumPage(call, manager, type, state, resume);
    if (!callPage(call, memory.get())) return std::nullopt;
    switch (pages.Take(call)) {
      case TListingPages::TNext::Done:
        return std::move(pages).Listing();
      case TListingPages::TNext::Failed:
        return std::nullopt;
      case TListingPages::TNext::NextPage:
        break;
    }
  }
  return std::nullopt;
}

std::optional<std::string> ReadConfigPath(const svcctl_QueryServiceConfigW& call) {
  if (!W_ERROR_IS_OK(call.out.result) || call.out.query == nullptr) return std::nullopt;
  const char* path = call.out.query->executablepath;
  std::string text = path == nullptr ? std::string() : std::string(path);
  if (text.size() > MaxPathBytes) return std::nullopt;
  return text;
}

std::optional<std::uint32_t> ConfigRoomNeeded(const svcctl_QueryServiceConfigW& call) {
  if (!W_ERROR_EQUAL(call.out.result, WERR_INSUFFICIENT_BUFFER) || call.out.needed == nullptr) return std::nullopt;
  return std::min(*call.out.needed, MaxConfigBuffer);
}

std::optional<std::uint32_t> ReadServiceState(const svcctl_QueryServiceStatus& call) {
  if (!W_ERROR_IS_OK(call.out.result) || call.out.service_status == nullptr) return std::nullopt;
  // The state is a C enumeration that Samba fills with whatever number the server sent; read as
  // the enumeration in C++, a number outside its values would be undefined: its bytes are read.
  const auto& state = call.out.service_status->state;
  static_assert(sizeof state == sizeof(std::uint32_t));
  std::uint32_t number = 0;
  std::memcpy(&number, &state, sizeof number);
  return number;
}

std::optional<policy_handle> ReadOpenedHandle(WERROR result, const policy_handle* handle) {
  if (!W_ERROR_IS_OK(result) || handle == nullptr) return std::nullopt;
  return *handle;
}

}  // namespace zelkor::svcctl
