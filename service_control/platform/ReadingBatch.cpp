// SPDX-License-Identifier: GPL-3.0-or-later
#include <exception>
#include <thread>
#include <utility>

#include "platform/ScopedScHandle.h"
#include "platform/ServiceManager.h"
#include "platform/SingleReadings.h"

namespace zelkor {
namespace {

// Reads nothing until it is finished: the default of a backend that cannot send ahead.
class TDeferredReadings final : public TPendingReadings {
 public:
  TDeferredReadings(TServiceManager& manager, std::optional<std::string> machine, TReadingRequest request)
      : FManager(manager), FMachine(std::move(machine)), FRequest(std::move(request)) {}
  TReadingAnswer Finish() override { return ReadOneByOne(FManager, FMachine, FRequest); }

 private:
  TServiceManager& FManager;
  std::optional<std::string> FMachine;
  TReadingRequest FRequest;
};

// Reads on a worker from the start; a failure raised there is raised again by Finish. A batch
// dropped unfinished still waits for its worker, which uses the manager and the request.
class TWorkerReadings final : public TPendingReadings {
 public:
  TWorkerReadings(TServiceManager& manager, std::optional<std::string> machine, TReadingRequest request)
      : FMachine(std::move(machine)), FRequest(std::move(request)) {
    FWorker = std::thread([this, &manager] {
      try {
        FAnswer = ReadOneByOne(manager, FMachine, FRequest);
      } catch (...) {
        FFailure = std::current_exception();
      }
    });
  }
  ~TWorkerReadings() override {
    if (FWorker.joinable()) FWorker.join();
  }
  TWorkerReadings(const TWorkerReadings&) = delete;
  TWorkerReadings& operator=(const TWorkerReadings&) = delete;

  TReadingAnswer Finish() override {
    if (FWorker.joinable()) FWorker.join();
    if (FFailure) std::rethrow_exception(FFailure);
    return std::move(FAnswer);
  }

 private:
  std::optional<std::string> FMachine;
  TReadingRequest FRequest;
  TReadingAnswer FAnswer;
  std::exception_ptr FFailure;
  std::thread FWorker;  // started in the constructor's body, once everything it touches exists
};

}  // namespace

std::optional<std::uint32_t> ReadCurrentState(TServiceManager& platform, ScHandle manager,
                                              const std::string& serviceName) {
  const TScopedScHandle service(platform, platform.OpenServiceHandle(manager, serviceName, sc::ServiceQueryStatus));
  if (!service) return std::nullopt;
  return platform.QueryCurrentState(service.Get());
}

std::string ReadExePath(TServiceManager& platform, ScHandle manager, const std::string& serviceName) {
  const TScopedScHandle service(platform, platform.OpenServiceHandle(manager, serviceName, sc::ServiceQueryConfig));
  if (!service) return {};

  // Size probe first; its failure for want of a buffer is the normal case. A probe that reports no
  // size leads to a second call with no room, which fails and leaves the path empty.
  std::uint32_t bytesNeeded = 0;
  std::string binaryPathName;
  platform.QueryConfig(service.Get(), 0, bytesNeeded, binaryPathName);
  std::uint32_t secondBytesNeeded = 0;
  binaryPathName.clear();
  if (!platform.QueryConfig(service.Get(), bytesNeeded, secondBytesNeeded, binaryPathName)) return {};
  return binaryPathName;
}

// One manager connection for the whole batch; the states come before the paths, as a refresh that
// asks service by service would ask them.
TReadingAnswer ReadOneByOne(TServiceManager& manager, const std::optional<std::string>& machine,
                            const TReadingRequest& request) {
  TReadingAnswer answer;
  TakeManagerTrouble();  // what an earlier operation of this thread left says nothing of this one
  const TScopedScHandle managerHandle(manager, manager.OpenManager(machine, sc::ManagerConnect));
  if (!managerHandle) {
    answer.Trouble = TakeManagerTrouble();
    return answer;
  }
  answer.Reached = true;
  answer.States.reserve(request.StateNames.size());
  for (const std::string& name : request.StateNames) {
    answer.States.push_back(ReadCurrentState(manager, managerHandle.Get(), name));
    answer.StateTroubles.push_back(TakeManagerTrouble());
  }
  answer.Paths.reserve(request.PathNames.size());
  for (const std::string& name : request.PathNames) {
    answer.Paths.push_back(ReadExePath(manager, managerHandle.Get(), name));
  }
  return answer;
}

std::unique_ptr<TPendingReadings> TServiceManager::BeginReadings(const std::optional<std::string>& machine,
                                                                 TReadingRequest request) {
  return std::make_unique<TDeferredReadings>(*this, machine, std::move(request));
}

void TServiceManager::WatchServices(const std::vector<TWatchedService>&) {}

std::vector<TPushDescriptor> TServiceManager::PushDescriptors() { return {}; }

std::vector<TPushedState> TServiceManager::TakePushedStates() { return {}; }

std::unique_ptr<TPendingReadings> BeginReadingsOnWorker(TServiceManager& manager,
                                                        const std::optional<std::string>& machine,
                                                        TReadingRequest request) {
  return std::make_unique<TWorkerReadings>(manager, machine, std::move(request));
}

}  // namespace zelkor
