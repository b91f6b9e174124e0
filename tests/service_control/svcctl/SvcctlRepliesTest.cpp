// SPDX-License-Identifier: GPL-3.0-or-later
// What the backend of Windows machines takes from a server's replies, decoded exactly as its
// connection decodes them: a reply that claims more than was offered, a server that pages its
// listing by resume handle, and the bound on what a listing takes once read. The stand-in server
// here answers at the NDR level (smbd answers every listing in one reply and ignores resume handles).

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CaseNames.h"
#include "SvcctlReplyPush.h"
#include "platform/svcctl/SvcctlReplies.h"
#include "platform/svcctl/SvcctlWire.h"

namespace zelkor::testing {
namespace {

using zelkor::testing::PrintTo;
using svcctl::DecodeReply;
using svcctl::ReadListing;
using TNames = std::vector<std::pair<std::u16string, std::u16string>>;

TNames NumberedServices(std::size_t count, std::size_t nameUnits = 8) {
  TNames names;
  for (std::size_t index = 0; index < count; ++index) {
    std::u16string name(nameUnits, u'x');
    const std::string number = std::to_string(index);
    for (std::size_t at = 0; at < number.size() && at < name.size(); ++at) name[at] = static_cast<char16_t>(number[at]);
    names.emplace_back(name, u"D" + name.substr(1));
  }
  return names;
}

std::vector<std::string> KeyNames(const std::vector<TEnumEntry>& entries) {
  std::vector<std::string> names;
  for (const TEnumEntry& entry : entries) names.push_back(entry.ServiceName);
  return names;
}

std::vector<std::string> KeyNames(const TNames& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(std::string(entry.first.begin(), entry.first.end()));
  return names;
}

// A server that pages its listing by resume handle, as Windows does: the handle it gives is the
// index of the next service, and it serves PerPage services a page. Each answer is decoded into the
// backend's call as the connection decodes it.
struct TPagingServer {
  TNames Services;
  std::size_t PerPage = 2;
  bool ShareNames = false;
  bool MovesOn = true;
  std::size_t Pages = 0;

  bool operator()(svcctl_EnumServicesStatusW& call, void* memory) {
    ++Pages;
    const std::size_t from = call.in.resume_handle == nullptr ? 0 : *call.in.resume_handle;
    const std::size_t to = std::min(Services.size(), from + PerPage);
    const TNames page(Services.begin() + static_cast<std::ptrdiff_t>(std::min(from, to)),
                      Services.begin() + static_cast<std::ptrdiff_t>(to));
    const bool more = to < Services.size();
    const std::vector<std::uint8_t> reply =
        EnumReply(EnumBuffer(page, ShareNames), call.in.offered, static_cast<std::uint32_t>(page.size()),
                  static_cast<std::uint32_t>(MovesOn ? to : from), more ? WERR_MORE_DATA : WERR_OK);
    return DecodeReply(NDR_SVCCTL_ENUMSERVICESSTATUSW, &call, memory, reply.data(), reply.size());
  }
};

std::optional<std::vector<TEnumEntry>> ListFrom(TPagingServer& server) {
  policy_handle manager{};
  return ReadListing(manager, SERVICE_TYPE_WIN32, SERVICE_STATE_ALL,
                     [&server](svcctl_EnumServicesStatusW& call, void* memory) { return server(call, memory); });
}

// Samba's decoding copies the array at the length the reply claims before it compares that with
// the length offered: decoded into memory of Samba's own, a reply claiming more than the 256 KiB
// offered overruns nothing (AddressSanitizer watches the sanitizer build) and is refused.
TEST(SvcctlReplies, AListingReplyLongerThanOfferedOverrunsNothingAndIsRefused) {
  const TNames services = NumberedServices(3);
  for (const std::uint32_t claimed : {svcctl::MaxEnumBuffer + 4096, svcctl::MaxEnumBuffer * 4}) {
    SCOPED_TRACE(claimed);
    const std::vector<std::uint8_t> reply = EnumReply(EnumBuffer(services), claimed, 3, std::nullopt, WERR_OK);
    policy_handle manager{};
    std::size_t pages = 0;
    const auto listing = ReadListing(manager, SERVICE_TYPE_WIN32, SERVICE_STATE_ALL,
                                     [&](svcctl_EnumServicesStatusW& call, void* memory) {
                                       ++pages;
                                       return DecodeReply(NDR_SVCCTL_ENUMSERVICESSTATUSW, &call, memory, reply.data(),
                                                          reply.size());
                                     });
    EXPECT_FALSE(listing.has_value()) << listing->size() << " services listed";
    EXPECT_EQ(pages, 1u);
  }
  // The same reply at the length offered is read.
  const std::vector<std::uint8_t> fitting =
      EnumReply(EnumBuffer(services), svcctl::MaxEnumBuffer, 3, std::nullopt, WERR_OK);
  policy_handle manager{};
  const auto listing = ReadListing(manager, SERVICE_TYPE_WIN32, SERVICE_STATE_ALL,
                                   [&](svcctl_EnumServicesStatusW& call, void* memory) {
                                     return DecodeReply(NDR_SVCCTL_ENUMSERVICESSTATUSW, &call, memory, fitting.data(),
                                                        fitting.size());
                                   });
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(KeyNames(*listing), KeyNames(services));
}

struct TPagingCase {
  const char* Name;
  std::size_t Services;
  std::size_t PerPage;
  std::size_t NameUnits;
  bool ShareNames;
  bool MovesOn;
  bool Listed;  // the whole listing, in the server's order; otherwise nothing
  std::size_t Pages;
};

class SvcctlListingPages : public ::testing::TestWithParam<TPagingCase> {};

TEST_P(SvcctlListingPages, FollowTheServersResumeHandleWithinTheBounds) {
  const TPagingCase& given = GetParam();
  TPagingServer server{NumberedServices(given.Services, given.NameUnits), given.PerPage, given.ShareNames,
                       given.MovesOn};
  const auto listing = ListFrom(server);
  EXPECT_EQ(server.Pages, given.Pages);
  if (!given.Listed) {
    EXPECT_FALSE(listing.has_value()) << listing->size() << " services listed";
    return;
  }
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(KeyNames(*listing), KeyNames(server.Services));
}

// A page of 256 KiB holds some 7 250 records that all point at one service's names of 256
// characters: each such record reads as 576 bytes (with 64-byte entries), so a listing passes
// MaxListingBytes (16 MiB) on its fifth page, where nine pages would read into 65 000 entries and 37 MB.
constexpr std::size_t SharedPerPage = (svcctl::MaxEnumBuffer - 1100) / 36;

INSTANTIATE_TEST_SUITE_P(
    Servers, SvcctlListingPages,
    ::testing::Values(
        TPagingCase{"OnePage", 5, 10, 8, false, true, true, 1},
        TPagingCase{"ThreePagesByResumeHandle", 5, 2, 8, false, true, true, 3},
        TPagingCase{"ManyPagesOfOne", 40, 1, 8, false, true, true, 40},
        TPagingCase{"ResumeHandleThatDoesNotMove", 5, 2, 8, false, false, false, 1},
        TPagingCase{"MorePagesThanFollowed", 65, 1, 8, false, true, false, svcctl::MaxWirePages},
        TPagingCase{"LongDistinctNamesOverNinePages", 9 * 200, 200, 256, false, true, true, 9},
        TPagingCase{"OneLongNameSharedByEveryRecord", 9 * SharedPerPage, SharedPerPage, 256, true, true, false, 5}),
    [](const auto& info) { return std::string(info.param.Name); });

// What the reading of the other replies takes, decoded as the connection decodes them.
TEST(SvcctlReplies, ConfigAndStatusRepliesAreReadFromSambasAllocation) {
  const svcctl::TTallocOwner memory(talloc_new(nullptr));
  // QueryServiceConfigW, encoded by Samba as a server sends it.
  QUERY_SERVICE_CONFIG config{};
  config.executablepath = "C:\\Windows\\System32\\spoolsv.exe";
  config.displayname = "Print Spooler";
  std::uint32_t needed = 120;
  svcctl_QueryServiceConfigW sent{};
  sent.out.query = &config;
  sent.out.needed = &needed;
  sent.out.result = WERR_OK;
  ndr_push* push = ndr_push_init_ctx(memory.get());
  ASSERT_TRUE(NDR_ERR_CODE_IS_SUCCESS(ndr_table_svcctl.calls[NDR_SVCCTL_QUERYSERVICECONFIGW].ndr_push(push, NDR_OUT, &sent)));
  const DATA_BLOB configBytes = ndr_push_blob(push);
  svcctl_QueryServiceConfigW asked{};
  asked.in.offered = svcctl::MaxConfigBuffer;
  ASSERT_TRUE(DecodeReply(NDR_SVCCTL_QUERYSERVICECONFIGW, &asked, memory.get(), configBytes.data, configBytes.length));
  EXPECT_EQ(svcctl::ReadConfigPath(asked), std::optional<std::string>("C:\\Windows\\System32\\spoolsv.exe"));
  EXPECT_EQ(svcctl::ConfigRoomNeeded(asked), std::nullopt);

  sent.out.result = WERR_INSUFFICIENT_BUFFER;
  needed = 100000;
  push = ndr_push_init_ctx(memory.get());
  ASSERT_TRUE(NDR_ERR_CODE_IS_SUCCESS(ndr_table_svcctl.calls[NDR_SVCCTL_QUERYSERVICECONFIGW].ndr_push(push, NDR_OUT, &sent)));
  const DATA_BLOB tooSmall = ndr_push_blob(push);
  asked = {};
  // The protocol bounds the room asked for: beyond it, the reply is refused whole.
  EXPECT_FALSE(DecodeReply(NDR_SVCCTL_QUERYSERVICECONFIGW, &asked, memory.get(), tooSmall.data, tooSmall.length));

  // QueryServiceStatus.
  SERVICE_STATUS status{};
  status.state = SVCCTL_STOP_PENDING;
  svcctl_QueryServiceStatus statusSent{};
  statusSent.out.service_status = &status;
  statusSent.out.result = WERR_OK;
  push = ndr_push_init_ctx(memory.get());
  ASSERT_TRUE(NDR_ERR_CODE_IS_SUCCESS(
      ndr_table_svcctl.calls[NDR_SVCCTL_QUERYSERVICESTATUS].ndr_push(push, NDR_OUT, &statusSent)));
  const DATA_BLOB statusBytes = ndr_push_blob(push);
  svcctl_QueryServiceStatus statusAsked{};
  ASSERT_TRUE(DecodeReply(NDR_SVCCTL_QUERYSERVICESTATUS, &statusAsked, memory.get(), statusBytes.data,
                          statusBytes.length));
  EXPECT_EQ(svcctl::ReadServiceState(statusAsked), std::optional<std::uint32_t>(SVCCTL_STOP_PENDING));
  // A reply cut short is refused.
  EXPECT_FALSE(DecodeReply(NDR_SVCCTL_QUERYSERVICESTATUS, &statusAsked, memory.get(), statusBytes.data,
                           statusBytes.length - 1));
}

}  // namespace
}  // namespace zelkor::testing
