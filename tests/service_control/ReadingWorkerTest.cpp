// SPDX-License-Identifier: GPL-3.0-or-later
// A backend that reads each remote machine on a worker of its own: the machines are asked at the
// same time, the local one on the caller's thread, and every answer lands on its own question.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MachineBackoff.h"
#include "ServiceUtils.h"
#include "platform/ServiceManager.h"

namespace zelkor {
namespace {

// A manager whose remote machines each hold their connection until every remote machine is
// connecting: read one after the other, the first would wait in vain. Safe to call from several
// threads. Every service runs, and its path names its machine and itself.
class TRendezvousManager final : public TServiceManager {
 public:
  explicit TRendezvousManager(std::vector<std::string> remoteMachines) : FRemote(std::move(remoteMachines)) {}

  // A remote machine that raises when asked, and one that cannot be reached (neither takes part in
  // the rendezvous).
  std::string RaisingMachine = "raises";
  std::string UnreachableMachine = "gone";

  bool AllMet() const {
    const std::lock_guard lock(FMutex);
    return FAllMet;
  }
  // Whether a remote machine stopped waiting for the others before they all came: they were not
  // connecting at the same time.
  bool AWaitGaveUp() const {
    const std::lock_guard lock(FMutex);
    return FGaveUp;
  }
  std::thread::id LocalReaderThread() const {
    const std::lock_guard lock(FMutex);
    return FLocalReader;
  }
  std::size_t OpenHandleCount() const {
    const std::lock_guard lock(FMutex);
    return FOpen.size();
  }

  ScHandle OpenManager(const std::optional<std::string>& machine, std::uint32_t) override {
    const std::string name = machine.value_or("");
    if (name == RaisingMachine) throw std::runtime_error("exhausted");
    if (name == UnreachableMachine) return NoScHandle;
    std::unique_lock lock(FMutex);
    if (name.empty()) {
      FLocalReader = std::this_thread::get_id();
    } else {
      ++FArrived;
      if (FArrived == FRemote.size()) FAllMet = true;
      FChanged.notify_all();
      // Bounded, so that reading one after the other fails the test instead of hanging it. Once
      // one wait gave up, the others give up at once: the test has failed already.
      if (!FChanged.wait_for(lock, std::chrono::seconds(20), [this] { return FAllMet || FGaveUp; })) {
        FGaveUp = true;
        FChanged.notify_all();
      }
    }
    return Remember(name + "/");
  }
  ScHandle OpenServiceHandle(ScHandle manager, const std::string& serviceName, std::uint32_t) override {
    const std::lock_guard lock(FMutex);
    const auto found = FOpen.find(manager);
    if (found == FOpen.end()) return NoScHandle;
    return Remember(found->second + serviceName);
  }
  std::optional<std::uint32_t> QueryCurrentState(ScHandle) override { return sc::StateRunning; }
  bool RequestStart(ScHandle) override { return false; }
  bool RequestControl(ScHandle, std::uint32_t) override { return false; }
  std::optional<TEnumPage> Enumerate(ScHandle, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    return std::nullopt;
  }
  bool QueryConfig(ScHandle service, std::uint32_t bufferSize, std::uint32_t& bytesNeeded,
                   std::string& binaryPathName) override {
    const std::lock_guard lock(FMutex);
    const std::string path = "/bin/" + FOpen.at(service);
    if (bufferSize < path.size()) {
      bytesNeeded = static_cast<std::uint32_t>(path.size());
      return false;
    }
    binaryPathName = path;
    return true;
  }
  void Close(ScHandle handle) override {
    const std::lock_guard lock(FMutex);
    FOpen.erase(handle);
  }
  std::unique_ptr<TPendingReadings> BeginReadings(const std::optional<std::string>& machine,
                                                  TReadingRequest request) override {
    if (machine && !machine->empty()) return BeginReadingsOnWorker(*this, machine, std::move(request));
    return TServiceManager::BeginReadings(machine, std::move(request));
  }

 private:
  ScHandle Remember(const std::string& what) {
    FOpen.emplace(++FLastHandle, what);
    return FLastHandle;
  }

  const std::vector<std::string> FRemote;
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::size_t FArrived = 0;
  bool FAllMet = false;
  bool FGaveUp = false;
  std::thread::id FLocalReader;
  std::map<ScHandle, std::string> FOpen;
  ScHandle FLastHandle = 0;
};

TEST(ReadingWorkerTest, RemoteMachinesAreReadAtTheSameTimeAndTheLocalOneOnTheCallersThread) {
  TRendezvousManager manager({"m1", "m2", "m3"});
  const TScopedServiceManager inPlace(manager);
  TMachineBackoff backoff;
  const TScopedMachineBackoff backoffInPlace(backoff);

  std::vector<TReadingQuestion> questions;
  for (const std::string machine : {"", "m1", "raises", "m2", "gone", "m3"}) {
    questions.push_back({machine, "a.service", true, true});
    questions.push_back({machine, "b.service", false, true});
  }
  const std::vector<TGatheredReading> answers = GatherReadings(questions);

  EXPECT_FALSE(manager.AWaitGaveUp()) << "the remote machines were not connecting at the same time";
  EXPECT_TRUE(manager.AllMet());
  EXPECT_EQ(manager.LocalReaderThread(), std::this_thread::get_id());
  EXPECT_EQ(manager.OpenHandleCount(), 0u);
  ASSERT_EQ(answers.size(), questions.size());
  for (std::size_t index = 0; index < questions.size(); ++index) {
    const TReadingQuestion& question = questions[index];
    SCOPED_TRACE(question.Machine + " " + question.ServiceName);
    if (question.Machine == "raises") {
      // Left to the single readings, which report the failure their own way.
      EXPECT_FALSE(answers[index].Running);
      EXPECT_FALSE(answers[index].ExePath);
      continue;
    }
    const bool reached = question.Machine != "gone";
    EXPECT_EQ(answers[index].Running, question.State ? std::optional<bool>(reached) : std::nullopt);
    EXPECT_EQ(answers[index].ExePath, reached ? "/bin/" + question.Machine + "/" + question.ServiceName : "");
  }
  EXPECT_FALSE(backoff.MayTry("gone"));
  EXPECT_TRUE(backoff.MayTry("m1"));
}

}  // namespace
}  // namespace zelkor
