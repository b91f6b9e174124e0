// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the user is told when a machine or its manager did not do what was asked: the sign-in
// dialog's reason line, a row's tooltip, the tray icon's count and the notification of a refused
// start or stop. The toolkits only show these texts.

#include <optional>
#include <string>

#include "platform/ManagerTrouble.h"
#include "platform/WindowsLogon.h"

namespace zelkor {

// NTSTATUS values of the refusals told in plain words.
namespace ntstatus {
inline constexpr std::uint32_t NoSuchUser = 0xC0000064;
inline constexpr std::uint32_t WrongPassword = 0xC000006A;
inline constexpr std::uint32_t LogonFailure = 0xC000006D;
inline constexpr std::uint32_t AccountRestriction = 0xC000006E;
inline constexpr std::uint32_t PasswordExpired = 0xC0000071;
inline constexpr std::uint32_t LogonTypeNotGranted = 0xC000015B;
inline constexpr std::uint32_t PasswordMustChange = 0xC0000224;
inline constexpr std::uint32_t AccountLockedOut = 0xC0000234;
}  // namespace ntstatus

// Why a server refused a logon, in plain words; a status without them by its own name (or its
// number, when it came without one).
std::string SignInReasonText(const TLogonRefusal& refusal);

// What a main-list row's tooltip is made of. More may join later; the text comes from one place.
struct TRowTooltipFacts {
  // Why its state could not be read at the last refresh that asked it; nothing: it was read.
  std::optional<TManagerTrouble> Unread;
};
// The line a row's tooltip adds under its state word (RowTooltipText): why its state is not what it
// seems, or "" for a row read as it is.
std::string RowTroubleText(const TRowTooltipFacts& facts);

// The line the tray icon's tooltip adds under the title: how many services cannot be read ("" for
// none).
std::string UnreadCountText(int unread);
// The tray icon's whole tooltip: its first line (the title with the counts, TrayTooltipText), and
// the note on a line of its own, together at most TrayTooltipMaxLength characters (the first line
// gives way to the note).
std::string TrayTooltipWithNote(const std::string& firstLine, const std::string& note);

// The notification of a start or stop from the tray that the manager refused:
// "Print Spooler on \\server was not stopped: access denied".
std::string RefusedRequestText(const std::string& display, const std::string& machine, bool starting,
                               const TManagerTrouble& refusal);

// The notification's entry for a machine whose pause began: "cannot be reached" only for one that
// did not answer.
std::string MachineTroubleText(const std::string& machine, const std::optional<TManagerTrouble>& trouble);

}  // namespace zelkor
