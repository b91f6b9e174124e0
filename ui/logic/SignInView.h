// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the sign-in rules ask of a toolkit and of the desktop: a dialog that asks the user for a
// Windows machine's logon, and a keyring that remembers logons between runs. The rules live in
// TSignInKeeper.

#include <optional>
#include <string>

#include "platform/WindowsLogon.h"

namespace zelkor {

struct TSignInAnswer {
  TWindowsLogon Logon;
  bool Remember = true;  // keep it in the desktop's keyring once the machine has taken it
};

class TSignInView {
 public:
  virtual ~TSignInView() = default;
  // Asks for the logon of the machine (named as the user typed it, "\\server") in a modal dialog
  // filled in with `suggested` (its password is always empty), with the reason the machine refused
  // the last logon on a line under the fields ("" for none). Nothing: the user chose "Cancel".
  virtual std::optional<TSignInAnswer> AskSignIn(const std::string& machine, const TSignInAnswer& suggested,
                                                 const std::string& reason) = 0;
};

// What a keyring said about a server.
struct TKeyringLookup {
  bool Answered = false;  // false: it was not asked or did not answer in time; ask again later
  std::optional<TWindowsLogon> Logon;
};

// Logons kept between runs, by server ("server" of "\\server"). Every call is bounded and may run
// the toolkit's event loop while it waits; a keyring that cannot be reached finds nothing and keeps
// nothing.
class TLogonKeyring {
 public:
  virtual ~TLogonKeyring() = default;
  virtual TKeyringLookup Lookup(const std::string& server) = 0;
  // Whether the logon was kept. One that was not still serves the run; the keyring tells the user.
  virtual bool Store(const std::string& server, const TWindowsLogon& logon) = 0;
  virtual void Forget(const std::string& server) = 0;
};

}  // namespace zelkor
