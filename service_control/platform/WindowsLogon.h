// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the backend of Windows machines ("\\server") asks of whoever keeps the user's sign-ins, and
// what it tells them back. The backend never asks the user anything itself: it takes the logon it is
// given (or, without one, the user's Kerberos ticket) and reports how the server answered. The
// program's windows decide when the user is asked (only on the user's own actions) and where a logon
// is kept (the desktop's keyring, never a file of the program's).

#include <cstdint>
#include <optional>
#include <string>

namespace zelkor {

struct TWindowsLogon {
  std::string Domain;  // empty: an account of the server's own
  std::string User;
  std::string Password;

  friend bool operator==(const TWindowsLogon&, const TWindowsLogon&) = default;
};

enum class TLogonOutcome {
  Accepted,  // the server took the logon (or the ticket)
  Refused,   // the server refused it, or there was neither a logon nor a ticket to offer
};

// Why a server refused: its NTSTATUS and that status's name ("NT_STATUS_LOGON_FAILURE"); 0 and ""
// when nothing was offered to it.
struct TLogonRefusal {
  std::uint32_t Status = 0;
  std::string StatusName;

  friend bool operator==(const TLogonRefusal&, const TLogonRefusal&) = default;
};

class TWindowsLogonKeeper {
 public:
  virtual ~TWindowsLogonKeeper() = default;
  // The logon to offer a server, named as after the two backslashes ("server" of "\\server"), or
  // nothing: then only a Kerberos ticket is offered. Asked on the thread that calls the manager, when
  // a connection to the server is made.
  virtual std::optional<TWindowsLogon> LogonFor(const std::string& server) = 0;
  // How the server answered a connection's logon, and why when it refused. Not called when the
  // server could not be reached.
  virtual void LogonAnswered(const std::string& server, TLogonOutcome outcome, const TLogonRefusal& refusal) = 0;
};

// The keeper the Windows-machine backend asks; with none in place only Kerberos tickets are offered.
// The keeper outlives its use: whoever puts one in place takes it away before it ends.
void SetWindowsLogonKeeper(TWindowsLogonKeeper* keeper);
TWindowsLogonKeeper* CurrentWindowsLogonKeeper();

}  // namespace zelkor
