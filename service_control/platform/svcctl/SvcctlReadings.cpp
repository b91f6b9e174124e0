// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SvcctlReadings.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/svcctl/SambaHeaders.h"
#include "platform/svcctl/SambaRuntime.h"
#include "platform/svcctl/SvcctlConnection.h"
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
      FClose.out.handle = &FClosed;
      Send(TStep::CloseManager, NDR_SVCCTL_CLOSESERVICEHANDLE, &FClose);
      return;
    }
    FOpen = {};
    FOpen.in.scmanager_handle = &FManager;
    FOpen.in.ServiceName = ServiceName().c_str();
    FOpen.in.access_mask = AsksState() ? sc::ServiceQueryStatus : sc::ServiceQueryConfig;
    FOpen.out.handle = &FService;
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
    FConfig = {};
    FNeeded = 0;
    FConfigCall = {};
    FConfigCall.in.handle = &FService;
    FConfigCall.in.offered = offered;
    FConfigCall.out.query = &FConfig;
    FConfigCall.out.needed = &FNeeded;
    Send(offered == 0 ? TStep::ConfigSize : TStep::ConfigRead, NDR_SVCCTL_QUERYSERVICECONFIGW, &FConfigCall);
  }

  void CloseService() {
    FClose = {};
    FClose.in.handle = &FService;
    FClose.out.handle = &FClosed;
    Send(TStep::CloseService, NDR_SVCCTL_CLOSESERVICEHANDLE, &FClose);
  }

  void NextQuestion() {
    ++FQuestion;
    StartQuestion();
  }

  // What the answer of the current step says, and the next step's call.
  void Take() {
    switch (FStep) {
      case TStep::OpenService:
        if (!W_ERROR_IS_OK(FOpen.out.result)) return NextQuestion();
        if (AsksState()) {
          FStatus = {};
          FQuery = {};
          FQuery.in.handle = &FService;
          FQuery.out.service_status = &FStatus;
          return Send(TStep::QueryState, NDR_SVCCTL_QUERYSERVICESTATUS, &FQuery);
        }
        return QueryConfig(0);
      case TStep::QueryState:
        if (W_ERROR_IS_OK(FQuery.out.result)) FAnswer.States[FQuestion] = static_cast<std::uint32_t>(FStatus.state);
        return CloseService();
      case TStep::ConfigSize:
        // A size probe's want of room is the usual answer; a server that gives the whole
        // configuration at once is taken as well.
        if (W_ERROR_EQUAL(FConfigCall.out.result, WERR_INSUFFICIENT_BUFFER) && FNeeded > 0) {
          return QueryConfig(std::min(FNeeded, MaxConfigBuffer));
        }
        [[fallthrough]];
      case TStep::ConfigRead:
        if (W_ERROR_IS_OK(FConfigCall.out.result) && FConfig.executablepath != nullptr) {
          const std::string path = FConfig.executablepath;
          if (path.size() <= MaxPathBytes) FAnswer.Paths[FQuestion - FRequest.StateNames.size()] = path;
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
  // The calls under way and what they write to: kept here, since the answer comes later.
  policy_handle FService{};
  policy_handle FClosed{};
  svcctl_OpenServiceW FOpen{};
  svcctl_QueryServiceStatus FQuery{};
  SERVICE_STATUS FStatus{};
  svcctl_QueryServiceConfigW FConfigCall{};
  QUERY_SERVICE_CONFIG FConfig{};
  std::uint32_t FNeeded = 0;
  svcctl_CloseServiceHandle FClose{};
};

}  // namespace

std::unique_ptr<TPendingReadings> BeginConnectionReadings(std::shared_ptr<TSvcctlConnection> connection,
                                                          const policy_handle& manager, TReadingRequest request) {
  return std::make_unique<TConnectionReadings>(std::move(connection), manager, std::move(request));
}

}  // namespace zelkor::svcctl
