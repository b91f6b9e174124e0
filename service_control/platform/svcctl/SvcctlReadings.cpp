// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SvcctlReadings.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/svcctl/SambaHeaders.h"
#include "platform/svcctl/SambaRuntime.h"
#include "platform/svcctl/SvcctlConnection.h"
#include "platform/svcctl/SvcctlReplies.h"
#include "platform/svcctl/SvcctlWire.h"

namespace zelkor::svcctl {
namespace {

class TConnectionReadings final : public TPendingReadings {
 public:
  TConnectionReadings(std::shared_ptr<TSvcctlConnection> connection, const policy_handle& manager,
                      TReadingRequest request)
      : FConnection(std::move(connection)), FManager(manager), FRequest(std::move(request)) {
    const TSambaScope scope;
    FAnswer.Reached = true;
    FAnswer.States.resize(FRequest.StateNames.size());
    FAnswer.Paths.resize(FRequest.PathNames.size());
    StartQuestion();
  }

  ~TConnectionReadings() override {
    const TSambaScope scope;
    if (FPending != nullptr) {
      FConnection->Abandon();
      talloc_free(FPending);
    }
    FCallMemory.reset();
  }

  TReadingAnswer Finish() override {
    const TSambaScope scope;
    tevent_context* events = FConnection->Events();
    while (FPending != nullptr) {
      if (tevent_loop_once(events) != 0) {
        FConnection->Abandon();
        talloc_free(FPending);
        FPending = nullptr;
      }
    }
    return std::move(FAnswer);
  }

 private:
  enum class TStep { OpenService, QueryState, ConfigSize, ConfigRead, CloseService, CloseManager };

  std::size_t QuestionCount() const { return FRequest.StateNames.size() + FRequest.PathNames.size(); }
  bool AsksState() const { return FQuestion < FRequest.StateNames.size(); }
  const std::string& ServiceName() const {
    return AsksState() ? FRequest.StateNames[FQuestion] : FRequest.PathNames[FQuestion - FRequest.StateNames.size()];
  }

  // The states first, then the paths, as single questions would ask them; then the manager closes.
  void StartQuestion() {
    if (FQuestion == QuestionCount()) {
      FClose = {};
      FClose.in.handle = &FManager;
      Send(TStep::CloseManager, NDR_SVCCTL_CLOSESERVICEHANDLE, &FClose);
      return;
    }
    FOpen = {};
    FOpen.in.scmanager_handle = &FManager;
    FOpen.in.ServiceName = ServiceName().c_str();
    FOpen.in.access_mask = AsksState() ? sc::ServiceQueryStatus : sc::ServiceQueryConfig;
    Send(TStep::OpenService, NDR_SVCCTL_OPENSERVICEW, &FOpen);
  }

  void Send(TStep step, std::uint32_t opnum, void* call) {
    FStep = step;
    FCallMemory = TTallocOwner(talloc_new(nullptr));
    FPending = FCallMemory ? FConnection->Send(opnum, call, FCallMemory.get()) : nullptr;
    if (FPending == nullptr) return;  // the connection is dead: nothing more can be asked
    tevent_req_set_callback(FPending, &TConnectionReadings::Answered, this);
  }

  static void Answered(tevent_req* call) {
    auto* self = static_cast<TConnectionReadings*>(tevent_req_callback_data_void(call));
    self->FPending = nullptr;
    // The answer lives in the call's memory until it has been taken; the next call gets its own.
    const TTallocOwner answered = std::move(self->FCallMemory);
    if (self->FConnection->Receive(call)) self->Take();
  }

  void QueryConfig(std::uint32_t offered) {
    FConfigCall = {};
    FConfigCall.in.handle = &FService;
    FConfigCall.in.offered = offered;
    Send(offered == 0 ? TStep::ConfigSize : TStep::ConfigRead, NDR_SVCCTL_QUERYSERVICECONFIGW, &FConfigCall);
  }

  void CloseService() {
    FClose = {};
    FClose.in.handle = &FService;
    Send(TStep::CloseService, NDR_SVCCTL_CLOSESERVICEHANDLE, &FClose);
  }

  void NextQuestion() {
    ++FQuestion;
    StartQuestion();
  }

  // What the answer of the current step says, and the next step's call. The answer's out parts
  // live in the call's memory, which is freed once this returns: what is kept is copied.
  void Take() {
    switch (FStep) {
      case TStep::OpenService: {
        const std::optional<policy_handle> service = ReadOpenedHandle(FOpen.out.result, FOpen.out.handle);
        if (!service) return NextQuestion();
        FService = *service;
        if (AsksState()) {
          FQuery = {};
          FQuery.in.handle = &FService;
          return Send(TStep::QueryState, NDR_SVCCTL_QUERYSERVICESTATUS, &FQuery);
        }
        return QueryConfig(0);
      }
      case TStep::QueryState:
        FAnswer.States[FQuestion] = ReadServiceState(FQuery);
        return CloseService();
      case TStep::ConfigSize: {
        // A size probe's want of room is the usual answer; a server that gives the whole
        // configuration at once is taken as well.
        const std::optional<std::uint32_t> room = ConfigRoomNeeded(FConfigCall);
        if (room && *room > 0) return QueryConfig(*room);
        [[fallthrough]];
      }
      case TStep::ConfigRead:
        if (std::optional<std::string> path = ReadConfigPath(FConfigCall)) {
          FAnswer.Paths[FQuestion - FRequest.StateNames.size()] = std::move(*path);
        }
        return CloseService();
      case TStep::CloseService:
        return NextQuestion();
      case TStep::CloseManager:
        return;
    }
  }

  std::shared_ptr<TSvcctlConnection> FConnection;
  policy_handle FManager;
  TReadingRequest FRequest;
  TReadingAnswer FAnswer;
  std::size_t FQuestion = 0;
  TStep FStep = TStep::OpenService;
  tevent_req* FPending = nullptr;
  TTallocOwner FCallMemory;
  // The calls under way, kept here since the answer comes later (its out parts in the call's
  // memory), and the handle of the service being asked about.
  policy_handle FService{};
  svcctl_OpenServiceW FOpen{};
  svcctl_QueryServiceStatus FQuery{};
  svcctl_QueryServiceConfigW FConfigCall{};
  svcctl_CloseServiceHandle FClose{};
};

}  // namespace

std::unique_ptr<TPendingReadings> BeginConnectionReadings(std::shared_ptr<TSvcctlConnection> connection,
                                                          const policy_handle& manager, TReadingRequest request) {
  return std::make_unique<TConnectionReadings>(std::move(connection), manager, std::move(request));
}

}  // namespace zelkor::svcctl
