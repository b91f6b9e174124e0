// SPDX-License-Identifier: GPL-3.0-or-later
// The manager of the Windows build: Linux machines (ssh hosts) through Windows' own ssh to their
// systemd, every other machine, this one included, through the Service Control Manager.
#include "platform/RoutedServiceManager.h"
#include "platform/bridge/BridgedSystemd.h"
#include "platform/win32/SshBridgeStream.h"
#include "platform/win32/Win32ServiceManager.h"

namespace zelkor {

std::unique_ptr<TServiceManager> CreatePlatformServiceManager() {
  return std::make_unique<TRoutedServiceManager>(TMachineRouteKind::SshHost,
                                                 CreateBridgedSystemdServiceManager(&win32::OpenSshBridge),
                                                 std::make_unique<TWin32ServiceManager>());
}

}  // namespace zelkor
