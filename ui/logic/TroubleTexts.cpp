// SPDX-License-Identifier: GPL-3.0-or-later
#include "TroubleTexts.h"

#include <cstdio>

#include "ErrorReportText.h"

namespace zelkor {
namespace {

// A UTF-8 continuation byte has the form 10xxxxxx. For example, 0xA9 & 0xC0 is 0x80, while an
// ASCII or lead byte masks to something else.
bool ContinuesCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Counts characters, not bytes, by counting every byte that is not a continuation byte: "é" (0xC3
// 0xA9) counts as 1.
int CharacterCount(const std::string& text) {
  int count = 0;
  for (const char byte : text)
    if (!ContinuesCharacter(byte)) ++count;
  return count;
}

// An empty detail leaves the text bare ("Cannot be reached"), with no dangling colon.
std::string WithWords(const std::string& text, const std::string& words) {
  return words.empty() ? text : text + ": " + words;
}

}  // namespace

// Statuses without their own sentence fall through to the name given, then to nothing for status
// 0, then to the status in hex.
std::string SignInReasonText(const TLogonRefusal& refusal) {
  switch (refusal.Status) {
    case ntstatus::NoSuchUser:
    case ntstatus::WrongPassword:
    case ntstatus::LogonFailure:
      return "The user name or password is incorrect.";
    case ntstatus::AccountLockedOut:
      return "The account is locked.";
    case ntstatus::PasswordExpired:
    case ntstatus::PasswordMustChange:
      return "The password has expired.";
    case ntstatus::LogonTypeNotGranted:
    case ntstatus::AccountRestriction:
      return "This machine does not accept this kind of sign-in.";
    default:
      break;
  }
  if (!refusal.StatusName.empty()) return refusal.StatusName;
  // With status 0 and no name, the result is "", so RowTroubleText shows just "Sign-in refused".
  if (refusal.Status == 0) return {};
  char number[16];
  // Eight hex digits, zero-padded and uppercase: 42 gives "0x0000002A".
  std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(refusal.Status));
  return number;
}

std::string RowTroubleText(const TRowTooltipFacts& facts) {
  if (!facts.Unread) return {};
  const TManagerTrouble& trouble = *facts.Unread;
  switch (trouble.Kind) {
    case TTroubleKind::Unreached:
      return WithWords("Cannot be reached", trouble.Detail);
    case TTroubleKind::NotSignedIn:
      return "Not signed in";
    case TTroubleKind::SignInRefused:
      // The trouble's Detail stands in as the status name for any status that has no plain-words
      // sentence.
      return WithWords("Sign-in refused", SignInReasonText({trouble.Status, trouble.Detail}));
    case TTroubleKind::AccessDenied:
      return "Access denied";
    case TTroubleKind::Refused:
      return WithWords("Cannot be read", trouble.Detail);
  }
  // Reached only for a Kind outside the listed enumerators.
  return {};
}

std::string UnreadCountText(int unread) {
  if (unread <= 0) return {};
  // 1 gives "1 service cannot be read", 3 gives "3 services cannot be read".
  return std::to_string(unread) + (unread == 1 ? " service cannot be read" : " services cannot be read");
}

std::string TrayTooltipWithNote(const std::string& title, const std::string& note) {
  if (note.empty()) return TrayTooltip(title);
  const std::string line = TrayTooltip(note);
  // The note is kept whole; the title gets what is left after the note's characters and one more
  // for the newline between them. If nothing is left, the title is dropped.
  const int room = TrayTooltipMaxLength - CharacterCount(line) - 1;
  if (room <= 0) return line;
  // The title cut to the room left, on a character boundary.
  std::size_t end = 0;
  // Continuation bytes are stepped over, so the loop stops only on the lead byte of character
  // room+1 and never splits a character. For title "Ab" with room 1, it stops at 'b' and keeps
  // "A".
  for (int characters = 0; end < title.size(); ++end) {
    if (ContinuesCharacter(title[end])) continue;
    if (characters == room) break;
    ++characters;
  }
  return title.substr(0, end) + "\n" + line;
}

std::string RefusedRequestText(const std::string& display, const std::string& machine, bool starting,
                               const TManagerTrouble& refusal) {
  const std::string service = machine.empty() ? display : display + " on " + machine;
  // Access denied always reads "access denied", whatever the detail; any other kind uses its
  // detail, or "refused" if that is empty.
  std::string reason = refusal.Kind == TTroubleKind::AccessDenied ? "access denied" : refusal.Detail;
  if (reason.empty()) reason = "refused";
  return service + (starting ? " was not started: " : " was not stopped: ") + reason;
}

std::string MachineTroubleText(const std::string& machine, const std::optional<TManagerTrouble>& trouble) {
  if (trouble) {
    switch (trouble->Kind) {
      case TTroubleKind::NotSignedIn:
      case TTroubleKind::SignInRefused:
        return machine + " refused the sign-in";
      case TTroubleKind::AccessDenied:
        return machine + " refused access";
      case TTroubleKind::Unreached:
      case TTroubleKind::Refused:
        break;
    }
  }
  // No trouble at all, Unreached and Refused all end here.
  return machine + " cannot be reached";
}

}  // namespace zelkor
