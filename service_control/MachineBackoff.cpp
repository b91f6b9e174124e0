// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineBackoff.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

// Set only by TScopedMachineBackoff; while non-null, CurrentMachineBackoff returns it instead of
// the process-wide one.
TMachineBackoff* OverrideBackoff = nullptr;

}  // namespace

TMachineBackoff::TMachineBackoff(TClock clock) : FClock(std::move(clock)) {}

bool TMachineBackoff::MayTry(const std::string& machine) const {
  if (machine.empty()) return true;
  // A left-alone machine stays refused until Forget or Answered removes it.
  if (FLeftAlone.contains(machine)) return false;
  const auto pause = FPauses.find(machine);
  return pause == FPauses.end() || FClock() >= pause->second.Until;
}

void TMachineBackoff::Failed(const std::string& machine) {
  if (machine.empty()) return;
  const auto now = FClock();
  const auto [pause, first] = FPauses.try_emplace(machine, TPause{FirstPause, now});
  // Only a machine's first entry into FPauses is reported; later failures keep it in the map and
  // add nothing.
  if (first) FNewlyPaused.insert(machine);
  // The length grows only when the earlier pause had run out: 30 s, then 60, 120 and 240, where it
  // stays; a failure inside a pause keeps its length.
  if (!first && now >= pause->second.Until) pause->second.Length = std::min(pause->second.Length * 2, LongestPause);
  pause->second.Until = now + pause->second.Length;
}

void TMachineBackoff::Answered(const std::string& machine) { Forget(machine); }

void TMachineBackoff::Forget(const std::string& machine) {
  FPauses.erase(machine);
  FLeftAlone.erase(machine);
  FNewlyPaused.erase(machine);
}

std::vector<std::string> TMachineBackoff::TakeNewlyPaused() {
  std::vector<std::string> taken(FNewlyPaused.begin(), FNewlyPaused.end());
  FNewlyPaused.clear();
  return taken;
}

void TMachineBackoff::LeaveAlone(const std::string& machine) {
  if (!machine.empty()) FLeftAlone.insert(machine);
}

TMachineBackoff& CurrentMachineBackoff() {
  if (OverrideBackoff != nullptr) return *OverrideBackoff;
  static std::optional<TMachineBackoff> Backoff;
  static std::uint64_t Generation = 0;
  // A changed manager generation replaces the back-off with a fresh one, dropping every pause and
  // left-alone machine.
  if (!Backoff || Generation != ServiceManagerGeneration()) {
    Backoff.emplace();
    Generation = ServiceManagerGeneration();
  }
  return *Backoff;
}

TScopedMachineBackoff::TScopedMachineBackoff(TMachineBackoff& backoff) : FPrevious(OverrideBackoff) {
  OverrideBackoff = &backoff;
}

// Restores whatever was in place before, so nested scopes unwind in order.
TScopedMachineBackoff::~TScopedMachineBackoff() { OverrideBackoff = FPrevious; }

}  // namespace zelkor
