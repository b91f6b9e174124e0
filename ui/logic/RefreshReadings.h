// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one refresh of the rows, the tray menu and the icon reads of the service managers, asked
// before any of them is built: per machine in one batch, every machine's batch on its way before
// any is waited on. Over a slow network a refresh then costs one round trip per machine instead of
// two per service, one service after the other.

#include <map>
#include <optional>
#include <string>

#include "Clock.h"
#include "platform/ManagerTrouble.h"

namespace zelkor {

class TService;
class TServices;

class TRefreshReadings {
 public:
  // Asks the states that the records' caches no longer hold and every record's path (the path is
  // read anew on every refresh). The states go into the records' caches, so the rows and the menu
  // built next read them from there. Without a collection nothing is asked.
  // The answers are stamped with the moment the refresh began (began, or now).
  explicit TRefreshReadings(TServices* services);
  TRefreshReadings(TServices* services, TDateTime began);

  // The path gathered for the record; asked now when its machine's batch could not answer it.
  std::string ExeName(const TService& service) const;

  // Whether this refresh learnt anything of the record's state: nothing when its state was not
  // asked or its machine was held back; else why it could not be read (nothing inside: it was read).
  std::optional<std::optional<TManagerTrouble>> StateNews(const TService& service) const;

 private:
  std::map<const TService*, std::string> FPaths;
  std::map<const TService*, std::optional<TManagerTrouble>> FStateNews;
};

}  // namespace zelkor
