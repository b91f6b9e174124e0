// SPDX-License-Identifier: GPL-3.0-or-later
// The manager of the Linux build: Windows machines over their own protocol, every other machine
// (this one, ssh hosts) through systemd.
#include "platform/RoutedServiceManager.h"
#include "platform/svcctl/SvcctlServiceManager.h"
#include "platform/systemd/SystemdServiceManager.h"

namespace zelkor {

std::unique_ptr<TServiceManager> CreatePlatformServiceManager() {
  return std::make_unique<TRoutedServiceManager>(TMachineRouteKind::WindowsMachine, CreateSvcctlServiceManager(),
                                                 std::make_unique<TSystemdServiceManager>());
}

}  // namespace zelkor
