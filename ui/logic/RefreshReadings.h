// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one refresh of the rows, the tray menu and the icon reads of the service managers, asked
// before any of them is built: per machine in one batch, every machine's batch on its way before
// any is waited on. Over a slow network a refresh then costs one round trip per machine instead of
// two per service, one service after the other.

#include <map>
#include <string>

#include "Clock.h"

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

 private:
  std::map<const TService*, std::string> FPaths;
};

}  // namespace zelkor
