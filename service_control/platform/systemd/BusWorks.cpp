// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/BusWorks.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>

namespace zelkor {
namespace {

using TTimePoint = std::chrono::steady_clock::time_point;

// sd-bus tells its own timeouts as absolute microseconds of CLOCK_MONOTONIC, the steady clock here.
TTimePoint FromMonotonicMicroseconds(std::uint64_t microseconds) {
  return TTimePoint(std::chrono::duration_cast<TTimePoint::duration>(std::chrono::microseconds(microseconds)));
}

}  // namespace

void TBusWorks::Add(TBusWork& work) { FWorks.push_back(&work); }

void TBusWorks::Remove(TBusWork& work) { FWorks.erase(std::remove(FWorks.begin(), FWorks.end(), &work), FWorks.end()); }

bool TBusWorks::AdvanceUntilDone(TBusWork& target) {
  for (;;) {
    bool targetDone = false;
    TTimePoint wake = target.Deadline();
    std::vector<pollfd> watched;
    // A copy: a work never adds or removes works while it advances, but the list must not move
    // under the loop whatever happens.
    std::vector<TBusWork*> works = FWorks;
    if (std::find(works.begin(), works.end(), &target) == works.end()) works.push_back(&target);
    for (TBusWork* work : works) {
      const bool done = work->Advance();
      if (work == &target) targetDone = done;
      if (done) continue;
      const int fd = sd_bus_get_fd(work->Bus());
      const int events = sd_bus_get_events(work->Bus());
      if (fd < 0 || events < 0) continue;
      watched.push_back({fd, static_cast<short>(events), 0});
      std::uint64_t busTimeout = 0;
      if (sd_bus_get_timeout(work->Bus(), &busTimeout) >= 0 && busTimeout != std::numeric_limits<std::uint64_t>::max()) {
        wake = std::min(wake, FromMonotonicMicroseconds(busTimeout));
      }
    }
    if (targetDone) return true;
    const TTimePoint now = std::chrono::steady_clock::now();
    if (now >= target.Deadline()) return false;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::max(wake - now, TTimePoint::duration::zero()));
    const int timeout = static_cast<int>(std::min<std::int64_t>(left.count(), std::numeric_limits<int>::max()));
    if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) return false;
  }
}

}  // namespace zelkor
