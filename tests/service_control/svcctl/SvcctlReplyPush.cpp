// SPDX-License-Identifier: GPL-3.0-or-later
#include "SvcctlReplyPush.h"

#include <stdexcept>

namespace zelkor::testing {
namespace {

// Writes value little-endian into the four bytes starting at at, so 0x01020304 becomes 04 03 02
// 01; it only overwrites, so at + 4 must already lie within bytes, which holds for the record area
// sized up front in EnumBuffer.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int shift = 0; shift < 4; ++shift) bytes[at + shift] = static_cast<std::uint8_t>(value >> (8 * shift));
}

// Appends text as UTF-16LE followed by a two-byte zero terminator and returns the offset where it
// begins, counted from the start of the buffer, which is what a record stores; u"ab" appended to a
// 108-byte buffer adds 6 bytes and returns 108.
std::uint32_t PutText(std::vector<std::uint8_t>& bytes, const std::u16string& text) {
  const auto offset = static_cast<std::uint32_t>(bytes.size());
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return offset;
}

}  // namespace

std::vector<std::uint8_t> EnumBuffer(const std::vector<std::pair<std::u16string, std::u16string>>& entries,
                                     bool shareNames) {
  // The records fill the first 36 bytes per entry, so every name lands after them: with three
  // entries the first name starts at offset 108.
  std::vector<std::uint8_t> bytes(36 * entries.size());
  std::uint32_t sharedName = 0;
  std::uint32_t sharedDisplay = 0;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // With shareNames only the first entry's two strings are written, and every later record
    // reuses their offsets, so each further record costs 36 bytes and no text.
    if (!shareNames || index == 0) {
      sharedName = PutText(bytes, entries[index].first);
      sharedDisplay = PutText(bytes, entries[index].second);
    }
    // Only the first 16 bytes of each record are set; the remaining 20 stay zero from the vector's
    // construction.
    PutU32(bytes, 36 * index, sharedName);
    PutU32(bytes, 36 * index + 4, sharedDisplay);
    PutU32(bytes, 36 * index + 8, SERVICE_TYPE_WIN32_OWN_PROCESS);
    PutU32(bytes, 36 * index + 12, SVCCTL_RUNNING);
  }
  return bytes;
}

std::vector<std::uint8_t> EnumReply(std::vector<std::uint8_t> buffer, std::uint32_t wireLength, std::uint32_t returned,
                                    std::optional<std::uint32_t> resume, WERROR result) {
  // Pads with zeros when wireLength is larger and cuts the buffer when it is smaller, so the
  // encoded array always carries exactly wireLength bytes.
  buffer.resize(wireLength);
  const svcctl::TTallocOwner memory(talloc_new(nullptr));
  std::uint32_t needed = 0;
  std::uint32_t nextResume = resume.value_or(0);
  svcctl_EnumServicesStatusW reply{};
  reply.in.offered = wireLength;
  reply.out.service = buffer.data();
  reply.out.needed = &needed;
  reply.out.services_returned = &returned;
  // Without a resume value the reply carries no handle at all; nextResume is a local, so it lives
  // until the push below has read it.
  reply.out.resume_handle = resume ? &nextResume : nullptr;
  reply.out.result = result;
  ndr_push* push = ndr_push_init_ctx(memory.get());
  if (push == nullptr ||
      !NDR_ERR_CODE_IS_SUCCESS(ndr_table_svcctl.calls[NDR_SVCCTL_ENUMSERVICESSTATUSW].ndr_push(push, NDR_OUT, &reply))) {
    throw std::runtime_error("Samba did not encode the reply");
  }
  const DATA_BLOB blob = ndr_push_blob(push);
  // The bytes are copied out while memory, which holds the push and its blob, is still in scope.
  return std::vector<std::uint8_t>(blob.data, blob.data + blob.length);
}

}  // namespace zelkor::testing
