// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the names of systemd's units read: which name is a service's, which a template's, and under
// which object path the manager answers for a unit.

#include <string>

namespace zelkor {

// The unit's object path, computed as systemd names its objects (every byte but an ASCII letter, or
// a digit after the first byte, written as "_" and two lowercase hex digits; the empty name as
// "_"); the manager loads an installed unit that is not loaded yet when its object is first asked
// about.
std::string UnitObjectPath(const std::string& unitName);

// "name@.service": a template, which is no service of its own until it is instantiated.
bool IsTemplateUnitName(const std::string& name);

// A service unit's name: "….service" (a template's too).
bool IsServiceUnitName(const std::string& name);

// A name a service may have as its key name: a service unit's with something before ".service".
// Any other name never matches a service.
bool IsServiceKeyName(const std::string& name);

// The names a refresh's batch asks the manager about: service key names that are no templates. Any
// other is left to the single readings, which find no service.
bool IsListableServiceName(const std::string& name);

}  // namespace zelkor
