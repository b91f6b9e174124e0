// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The logons of Windows machines kept in the desktop's keyring through the Secret Service
// (gnome-keyring, KWallet and the like), one item per server: the password is the secret, the
// server, domain and user name are its attributes. Without a keyring on the session bus nothing is
// found and nothing is kept; every call gives up after a bounded wait.

#include <chrono>
#include <optional>
#include <string>

#include "SignInView.h"

namespace zelkor {

class TSecretServiceKeyring : public TLogonKeyring {
 public:
  // The schema name the items carry, as "xdg:schema" (e.g. for `secret-tool clear`).
  static constexpr const char* SchemaName = "org.zelkor.ServiceMonitor.WindowsLogon";
  // Long enough for the desktop to ask the user to unlock the keyring.
  static constexpr std::chrono::seconds Bound{20};

  std::optional<TWindowsLogon> Lookup(const std::string& server) override;
  void Store(const std::string& server, const TWindowsLogon& logon) override;
  void Forget(const std::string& server) override;
};

}  // namespace zelkor
