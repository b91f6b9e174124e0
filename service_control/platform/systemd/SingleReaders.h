// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a refresh's batch leaves to the single readings (ReadingPlan.h), read through the boundary's
// own operations on the machine, as a question about one service would read it: by either systemd
// backend, whatever carries its calls.

#include <optional>
#include <string>

#include "platform/ScopedScHandle.h"
#include "platform/ServiceManager.h"
#include "platform/SingleReadings.h"
#include "platform/systemd/ReadingPlan.h"

namespace zelkor {

// The readers share one manager handle, opened when first needed and held by singles, which must
// outlive them.
inline TReadingPlan::TSingleReaders SingleReadersOn(TServiceManager& manager, const std::optional<std::string>& machine,
                                                    std::optional<TScopedScHandle>& singles) {
  const auto singleManager = [&manager, machine, &singles]() -> ScHandle {
    if (!singles) singles.emplace(manager, manager.OpenManager(machine, sc::ManagerConnect));
    return singles->Get();
  };
  TReadingPlan::TSingleReaders readers;
  readers.State = [&manager, singleManager](const std::string& name) -> std::optional<std::uint32_t> {
    const ScHandle handle = singleManager();
    if (handle == NoScHandle) return std::nullopt;
    return ReadCurrentState(manager, handle, name);
  };
  readers.Path = [&manager, singleManager](const std::string& name) -> std::string {
    const ScHandle handle = singleManager();
    if (handle == NoScHandle) return {};
    return ReadExePath(manager, handle, name);
  };
  return readers;
}

}  // namespace zelkor
