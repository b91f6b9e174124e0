// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Why a service manager did not do what it was asked: a machine that did not answer, one that would
// not take the user's sign-in, an account without the right, or a request the manager turned down.
// The boundary's operations keep their plain answers (a handle or none, true or false); a backend
// notes the reason of a failure beside them, on the thread that called it, and whoever called the
// operation takes it right after. The words of a peer (ssh's last lines, a status's name, a system
// message) travel as they came; which text the user reads is the windows' rules' choice.

#include <cstdint>
#include <optional>
#include <string>

namespace zelkor {

enum class TTroubleKind : std::uint8_t {
  Unreached,      // the machine did not answer, or its connection broke
  NotSignedIn,    // a Windows machine was offered no logon it took, and none was refused
  SignInRefused,  // a Windows machine refused the logon offered
  AccessDenied,   // the account may not do it
  Refused,        // the manager turned the request down for another reason
};

struct TManagerTrouble {
  TTroubleKind Kind = TTroubleKind::Unreached;
  // The peer's own words, bounded; may be empty.
  std::string Detail{};
  // The NTSTATUS of a refused sign-in (0: none known).
  std::uint32_t Status = 0;

  friend bool operator==(const TManagerTrouble&, const TManagerTrouble&) = default;
};

// The most bytes of a peer's words a trouble keeps.
inline constexpr std::size_t MaxTroubleDetail = 400;

// Notes why the operation under way on this thread failed; a later note of the same operation
// replaces it. The detail is cut to MaxTroubleDetail bytes.
void NoteManagerTrouble(TTroubleKind kind, std::string detail = {}, std::uint32_t status = 0);
// The reason noted on this thread since the last take, which it forgets.
std::optional<TManagerTrouble> TakeManagerTrouble();

// The last `lines` non-empty lines of a peer's text, without trailing blanks, joined by "; " and cut
// to MaxTroubleDetail bytes (whole UTF-8 characters).
std::string LastWords(const std::string& text, int lines);

}  // namespace zelkor
