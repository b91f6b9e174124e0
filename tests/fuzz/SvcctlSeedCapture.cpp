// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the seed corpus of zsm_svcctl_reply_fuzzer from a real server's answers: run against the
// svcctl tier's smbd by scripts/capture-svcctl-fuzz-seeds.sh. Each answer, as the backend's
// connection decoded it, is encoded again by the same Samba NDR code that smbd answers with, behind
// the fuzzer's byte that picks the call.
//   zsm_svcctl_seed_capture SERVER USER PASSWORD DIRECTORY SERVICE...

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/svcctl/SambaRuntime.h"
#include "platform/svcctl/SvcctlConnection.h"
#include "platform/svcctl/SvcctlReplies.h"

namespace {

using namespace zelkor;
using namespace zelkor::svcctl;

// Set once from the fourth argument before any Write; every seed file is created inside it, named
// after its call.
std::string GDirectory;

// Encodes the answer's out half with the svcctl table's push function for opnum, the same encoder
// smbd answers with, and writes it behind the selector byte. Returns false when encoding or
// writing fails; the blob lives in memory, which is freed only after it is written.
bool Write(const std::string& name, std::uint8_t call, std::uint32_t opnum, void* answered) {
  const TTallocOwner memory(talloc_new(nullptr));
  ndr_push* push = ndr_push_init_ctx(memory.get());
  if (push == nullptr || !NDR_ERR_CODE_IS_SUCCESS(ndr_table_svcctl.calls[opnum].ndr_push(push, NDR_OUT, answered))) {
    std::fprintf(stderr, "cannot encode %s\n", name.c_str());
    return false;
  }
  const DATA_BLOB blob = ndr_push_blob(push);
  std::ofstream out(GDirectory + "/" + name, std::ios::binary);
  // The fuzzer reads this selector as data[0] % 3: 0 is the listing, 1 the configuration, 2 the
  // status.
  out.put(static_cast<char>(call));
  out.write(reinterpret_cast<const char*>(blob.data), static_cast<std::streamsize>(blob.length));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  // Four arguments with no service are accepted, and then only the three listing seeds are
  // written.
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s SERVER USER PASSWORD DIRECTORY SERVICE...\n", argv[0]);
    return 2;
  }
  GDirectory = argv[4];
  const TSambaScope scope;
  const auto opened = TSvcctlConnection::Open(argv[1], TWindowsLogon{"", argv[2], argv[3]});
  if (!opened.Connection) {
    std::fprintf(stderr, "cannot connect to %s\n", argv[1]);
    return 1;
  }
  TSvcctlConnection& connection = *opened.Connection;
  const TTallocOwner memory(talloc_new(nullptr));
  svcctl_OpenSCManagerW open{};
  open.in.access_mask = SC_RIGHT_MGR_CONNECT | SC_RIGHT_MGR_ENUMERATE_SERVICE;
  // Every later call needs this manager handle, so a refusal ends the run with 1 before any file
  // is written.
  if (!connection.Call(NDR_SVCCTL_OPENSCMANAGERW, &open, memory.get()) || !W_ERROR_IS_OK(open.out.result)) return 1;
  policy_handle manager = *open.out.handle;
  bool written = true;

  // Each state gives one listing seed holding the first page alone (resume 0); the fuzzer answers
  // every further page with that last part.
  const std::pair<const char*, std::uint32_t> states[] = {{"all", SERVICE_STATE_ALL}, {"active", SERVICE_STATE_ACTIVE},
                                                         {"inactive", SERVICE_STATE_INACTIVE}};
  for (const auto& [stateName, state] : states) {
    std::uint32_t resume = 0;
    svcctl_EnumServicesStatusW list{};
    AskEnumPage(list, manager, SERVICE_TYPE_WIN32, state, resume);
    if (!connection.Call(NDR_SVCCTL_ENUMSERVICESSTATUSW, &list, memory.get())) return 1;
    // Write comes before && written so that a failed file does not stop the later ones from being
    // written.
    written = Write(std::string("listing-") + stateName, 0, NDR_SVCCTL_ENUMSERVICESSTATUSW, &list) && written;
  }

  for (int at = 5; at < argc; ++at) {
    const std::string name = argv[at];
    svcctl_OpenServiceW service{};
    service.in.scmanager_handle = &manager;
    service.in.ServiceName = argv[at];
    service.in.access_mask = SC_RIGHT_SVC_QUERY_CONFIG | SC_RIGHT_SVC_QUERY_STATUS;
    // A service that cannot be opened stops the run with 1, leaving the seeds already written on
    // disk.
    if (!connection.Call(NDR_SVCCTL_OPENSERVICEW, &service, memory.get()) || !W_ERROR_IS_OK(service.out.result)) {
      std::fprintf(stderr, "cannot open %s\n", argv[at]);
      return 1;
    }
    policy_handle handle = *service.out.handle;
    svcctl_QueryServiceStatus status{};
    status.in.handle = &handle;
    if (!connection.Call(NDR_SVCCTL_QUERYSERVICESTATUS, &status, memory.get())) return 1;
    written = Write("status-" + name, 2, NDR_SVCCTL_QUERYSERVICESTATUS, &status) && written;
    // The size probe, then the configuration at the room the server asked for.
    std::uint32_t offered = 0;
    // If the probe's answer names no room, offered stays 0 and the read step repeats the probe.
    for (const char* step : {"size", "read"}) {
      svcctl_QueryServiceConfigW config{};
      config.in.handle = &handle;
      config.in.offered = offered;
      if (!connection.Call(NDR_SVCCTL_QUERYSERVICECONFIGW, &config, memory.get())) return 1;
      written = Write("config-" + name + "-" + step, 1, NDR_SVCCTL_QUERYSERVICECONFIGW, &config) && written;
      if (const auto room = ConfigRoomNeeded(config)) offered = *room;
    }
  }
  // Exits with 1 when any file failed, even though every call succeeded.
  return written ? 0 : 1;
}
