// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The names under which systemd's manager answers on the bus.

namespace zelkor::systemd {

inline constexpr char Destination[] = "org.freedesktop.systemd1";
inline constexpr char ManagerPath[] = "/org/freedesktop/systemd1";
inline constexpr char ManagerInterface[] = "org.freedesktop.systemd1.Manager";
inline constexpr char UnitInterface[] = "org.freedesktop.systemd1.Unit";
inline constexpr char ServiceInterface[] = "org.freedesktop.systemd1.Service";
inline constexpr char JobInterface[] = "org.freedesktop.systemd1.Job";
inline constexpr char UnitPathPrefix[] = "/org/freedesktop/systemd1/unit";
inline constexpr char ServiceSuffix[] = ".service";

}  // namespace zelkor::systemd
