// SPDX-License-Identifier: GPL-3.0-or-later
// The backend of a build for which no service manager is wired up: every machine is one that cannot
// be reached, which the service-control operations already turn into false and empty results.

#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

class TUnreachableServiceManager final : public TServiceManager {
 public:
  ScHandle OpenManager(const std::optional<std::string>&, std::uint32_t) override { return NoScHandle; }
  ScHandle OpenServiceHandle(ScHandle, const std::string&, std::uint32_t) override { return NoScHandle; }
  std::optional<std::uint32_t> QueryCurrentState(ScHandle) override { return std::nullopt; }
  bool RequestStart(ScHandle) override { return false; }
  bool RequestControl(ScHandle, std::uint32_t) override { return false; }
  std::optional<TEnumPage> Enumerate(ScHandle, std::uint32_t, std::uint32_t, std::uint32_t,
                                     std::uint32_t) override {
    return std::nullopt;
  }
  bool QueryConfig(ScHandle, std::uint32_t, std::uint32_t&, std::string&) override { return false; }
  void Close(ScHandle) override {}
};

}  // namespace

std::unique_ptr<TServiceManager> CreatePlatformServiceManager() {
  return std::make_unique<TUnreachableServiceManager>();
}

}  // namespace zelkor
