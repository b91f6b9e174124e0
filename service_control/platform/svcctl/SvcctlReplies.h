// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The svcctl calls whose replies carry more than a status, how they are asked, and what this program
// takes from the replies.
//
// Every connection has Samba decode a reply into memory of Samba's own (DCERPC_NDR_REF_ALLOC):
// Samba's generated decoding of a sized array copies it, at the length the reply claims, into
// whatever buffer the call holds and compares that length with the one asked only afterwards, so a
// buffer of the caller's would be overrun by a server that claims more. With its own allocation
// every out part of a call is replaced by Samba's, under the call's memory: the parts are read from
// the call after the answer, never from variables of the caller's.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ServiceManager.h"
#include "platform/svcctl/SambaHeaders.h"
#include "platform/svcctl/SvcctlWire.h"

namespace zelkor::svcctl {

// The connection's flag, and the flag Samba's decoder then works under.
inline constexpr std::uint32_t ReplyConnectionFlags = DCERPC_NDR_REF_ALLOC;
inline constexpr std::uint32_t ReplyDecodeFlags = LIBNDR_FLAG_REF_ALLOC;

// Decodes the bytes of an answer to the call of the svcctl table opnum into call, its out parts
// allocated under memory, as the connection does with an answer that came back: for a test or a
// fuzzer standing in for a server. False when Samba refuses the bytes.
bool DecodeReply(std::uint32_t opnum, void* call, void* memory, const std::uint8_t* data, std::size_t size);

// The most wire pages one listing follows.
inline constexpr int MaxWirePages = 64;

// One page of EnumServicesStatusW, resuming at resume (which must outlive the call).
void AskEnumPage(svcctl_EnumServicesStatusW& call, policy_handle& manager, std::uint32_t type,
                 std::uint32_t state, std::uint32_t& resume);

// A listing put together from the pages of the wire, under the bounds of SvcctlWire.h, and across
// pages under MaxListingBytes.
class TListingPages {
 public:
  enum class TNext { Done, NextPage, Failed };
  // Takes one answered page: Done after the last, NextPage when the server has more (resuming at
  // Resume()), Failed when the reply is malformed or beyond a bound, or the server has more but
  // gives nothing or does not move its resume handle on.
  TNext Take(const svcctl_EnumServicesStatusW& call);
  std::uint32_t Resume() const { return FResume; }
  std::vector<TEnumEntry> Listing() && { return std::move(FListing); }

 private:
  std::vector<TEnumEntry> FListing;
  std::uint32_t FResume = 0;
  std::size_t FBytesLeft = MaxListingBytes;
};

// Sends one asked page and waits for its answer, with memory for its out parts: false when no
// answer came back.
using TPageCall = std::function<bool(svcctl_EnumServicesStatusW& call, void* memory)>;

// Every service of the machine, following the server's pages; nothing when a call fails or a reply
// is malformed or beyond a bound.
std::optional<std::vector<TEnumEntry>> ReadListing(policy_handle& manager, std::uint32_t type, std::uint32_t state,
                                                   const TPageCall& callPage);

// What an answered QueryServiceConfigW says: the binary path (empty when the server gives none);
// nothing when the call failed, or the path is longer than MaxPathBytes.
std::optional<std::string> ReadConfigPath(const svcctl_QueryServiceConfigW& call);
// The room an answered QueryServiceConfigW asks for, bounded by MaxConfigBuffer; nothing unless the
// server answered that the room offered was too small.
std::optional<std::uint32_t> ConfigRoomNeeded(const svcctl_QueryServiceConfigW& call);
// The current state of an answered QueryServiceStatus; nothing when the call failed.
std::optional<std::uint32_t> ReadServiceState(const svcctl_QueryServiceStatus& call);
// The handle an answered OpenSCManagerW or OpenServiceW gives; nothing when the call failed.
std::optional<policy_handle> ReadOpenedHandle(WERROR result, const policy_handle* handle);

}  // namespace zelkor::svcctl
