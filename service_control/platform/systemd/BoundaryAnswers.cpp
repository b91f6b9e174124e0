// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/BoundaryAnswers.h"

#include "platform/ServiceManager.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {
namespace {

// Bytes a QUERY_SERVICE_CONFIGW of 64-bit Windows takes before its texts (nine fields, padded).
constexpr std::uint32_t FixedConfigBytes = 64;

}  // namespace

// The load state is always read. For example, a mask with both query bits reads all three facts.
unsigned FactsForAccess(std::uint32_t access) {
  unsigned facts = UnitLoadState;
  if ((access & sc::ServiceQueryStatus) != 0) facts |= UnitActiveState;
  if ((access & sc::ServiceQueryConfig) != 0) facts |= UnitExecStart;
  return facts;
}

bool IsUnknownUnit(std::string_view loadState) { return loadState == "not-found"; }

std::optional<std::uint32_t> ServiceStateOf(const TUnitReading& reading) {
  if (!reading.ActiveState || !reading.SubState) return std::nullopt;
  return ServiceStateOfUnit(*reading.ActiveState, *reading.SubState, reading.JobType);
}

// The path's UTF-8 byte count bounds its UTF-16 units, and the terminator is counted. For example,
// an 8-byte path needs 64 + 2 × 9 = 82 bytes.
std::uint32_t ConfigBytesNeeded(const std::string& binaryPath) {
  return FixedConfigBytes + 2 * static_cast<std::uint32_t>(binaryPath.size() + 1);
}

TManagerTrouble JobRefusalTrouble(const std::string& errorName, const std::string& errorMessage) {
  // These three bus and polkit error names are taken as a lack of rights; any other error is a
  // refusal, named by its message, or by the error name when the message is empty.
  if (errorName == "org.freedesktop.DBus.Error.AccessDenied" ||
      errorName == "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired" ||
      errorName == "org.freedesktop.PolicyKit1.Error.NotAuthorized") {
    return {TTroubleKind::AccessDenied, errorMessage};
  }
  return {TTroubleKind::Refused, errorMessage.empty() ? errorName : errorMessage};
}

}  // namespace zelkor
