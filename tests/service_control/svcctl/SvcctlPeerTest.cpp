// SPDX-License-Identifier: GPL-3.0-or-later
// The backend of Windows machines against a real Service Control Manager: Debian's smbd, which the
// svcctl tier starts in a network namespace of its own (scripts/lib/svcctl-peer.sh) and runs these
// tests inside. Outside that tier there is no such server, and every test here fails and says so:
// a tier whose server did not come up must not pass.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MachineBackoff.h"
#include "ServiceUtils.h"
#include "VectorEntryList.h"
#include "CaseNames.h"
#include "platform/ScopedScHandle.h"
#include "platform/ServiceManager.h"
#include "platform/WindowsLogon.h"

namespace zelkor::testing {
namespace {

struct TPeer {
  std::string Server;
  std::string ClosedServer;
  std::string Domain;
  TWindowsLogon Admin;
  TWindowsLogon Plain;
};

// The peer the tier describes in the environment, or nothing when a variable is missing.
std::optional<TPeer> PeerOfEnvironment() {
  const auto value = [](const char* name) {
    const char* text = std::getenv(name);
    return std::string(text == nullptr ? "" : text);
  };
  TPeer peer{value("ZSM_SVCCTL_SERVER"), value("ZSM_SVCCTL_CLOSED_SERVER"), value("ZSM_SVCCTL_DOMAIN"),
             {"", value("ZSM_SVCCTL_ADMIN_USER"), value("ZSM_SVCCTL_ADMIN_PASSWORD")},
             {"", value("ZSM_SVCCTL_PLAIN_USER"), value("ZSM_SVCCTL_PLAIN_PASSWORD")}};
  if (peer.Server.empty() || peer.ClosedServer.empty() || peer.Admin.User.empty() || peer.Plain.User.empty()) {
    return std::nullopt;
  }
  return peer;
}

// A keeper of sign-ins that gives one logon (or none) and records what it is asked and told.
class TRecordingKeeper final : public TWindowsLogonKeeper {
 public:
  std::optional<TWindowsLogon> Logon;
  std::vector<std::string> Asked;
  std::vector<std::pair<std::string, TLogonOutcome>> Answers;
  std::vector<TLogonRefusal> Refusals;

  std::optional<TWindowsLogon> LogonFor(const std::string& server) override {
    Asked.push_back(server);
    return Logon;
  }
  void LogonAnswered(const std::string& server, TLogonOutcome outcome, const TLogonRefusal& refusal) override {
    Answers.emplace_back(server, outcome);
    Refusals.push_back(refusal);
  }
};


// This process's sockets connected to port 445.
std::vector<int> ConnectionsToTheServer() {
  std::vector<int> connections;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int descriptor = std::atoi(entry.path().filename().c_str());
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
    if (peer.ss_family != AF_INET || ntohs(reinterpret_cast<sockaddr_in&>(peer).sin_port) != 445) continue;
    connections.push_back(descriptor);
  }
  return connections;
}

// Cuts this process's connections to port 445, as a network that drops them would: shuts down every
// socket of its own that is connected there. Gives how many.
int DropConnectionsToTheServer() {
  int dropped = 0;
  for (const int descriptor : ConnectionsToTheServer()) {
    if (::shutdown(descriptor, SHUT_RDWR) == 0) ++dropped;
  }
  return dropped;
}

// What the server has sent on this connection so far, whether this process has read it or not.
std::uint64_t BytesReceived(int connection) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(connection, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return info.tcpi_bytes_received;
}

class TSvcctlPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPeer = PeerOfEnvironment();
    if (!FPeer) {
      GTEST_FAIL() << "ZSM_SVCCTL_SERVER, ZSM_SVCCTL_CLOSED_SERVER, ZSM_SVCCTL_ADMIN_USER or ZSM_SVCCTL_PLAIN_USER "
                      "is not set: run these tests through scripts/tiers/svcctl.sh";
    }
    // No Kerberos ticket of the user's may stand in for a logon a test leaves out.
    setenv("KRB5CCNAME", "FILE:/nonexistent/zsm-no-ticket", 1);
    Keeper.Logon = FPeer->Admin;
    SetWindowsLogonKeeper(&Keeper);
    FManager = CreatePlatformServiceManager();
    FManagerScope.emplace(*FManager);
    FBackoffScope.emplace(Backoff);
  }
  void TearDown() override {
    if (FPeer) PutTheServerBack();
    FBackoffScope.reset();
    FManagerScope.reset();
    FManager.reset();
    SetWindowsLogonKeeper(nullptr);
  }

  std::string Machine() const { return "\\\\" + FPeer->Server; }
  const TPeer& Peer() const { return *FPeer; }
  TServiceManager& Manager() { return *FManager; }

  // The service's state as a reader sees it, through a manager of its own.
  std::optional<std::uint32_t> StateOf(const std::string& service) {
    TScopedScHandle manager(*FManager, FManager->OpenManager(Machine(), sc::ManagerConnect));
    if (!manager) return std::nullopt;
    TScopedScHandle handle(*FManager, FManager->OpenServiceHandle(manager.Get(), service, sc::ServiceQueryStatus));
    if (!handle) return std::nullopt;
    return FManager->QueryCurrentState(handle.Get());
  }

  TRecordingKeeper Keeper;
  TMachineBackoff Backoff;

 private:
  // The services' states as the server starts them, which the tests after this one, the sanitizer
  // run and the desktop's part (all on the same server) count on: put back whatever this test left,
  // so that one failure does not run on into theirs.
  void PutTheServerBack() {
    // As the administrator, on a connection of its own: the test's may carry another account.
    Keeper.Logon = FPeer->Admin;
    SetWindowsLogonKeeper(&Keeper);
    const std::unique_ptr<TServiceManager> platform = CreatePlatformServiceManager();
    TScopedScHandle manager(*platform, platform->OpenManager(Machine(), sc::ManagerConnect));
    ASSERT_TRUE(manager) << "cannot reach the server to put its services back";
    const std::pair<const char*, std::uint32_t> initial[] = {{"Spooler", sc::StateRunning},
                                                             {"WINS", sc::StateStopped}};
    for (const auto& [service, state] : initial) {
      TScopedScHandle handle(*platform, platform->OpenServiceHandle(manager.Get(), service,
                                                                    sc::ServiceQueryStatus | sc::ServiceStart |
                                                                        sc::ServiceStop));
      ASSERT_TRUE(handle) << service;
      if (platform->QueryCurrentState(handle.Get()) == state) continue;
      if (state == sc::StateRunning) {
        platform->RequestStart(handle.Get());
      } else {
        platform->RequestControl(handle.Get(), sc::ControlStop);
      }
      EXPECT_EQ(platform->QueryCurrentState(handle.Get()), state)
          << service << " was left changed and could not be put back";
    }
  }

  std::optional<TPeer> FPeer;
  std::unique_ptr<TServiceManager> FManager;
  std::optional<TScopedServiceManager> FManagerScope;
  std::optional<TScopedMachineBackoff> FBackoffScope;
};

TEST_F(TSvcctlPeerTest, ReadsTheStatesAndThePathOfTheServersServices) {
  const std::vector<TReadingQuestion> questions = {
      {Machine(), "Spooler", true, true},
      {Machine(), "RemoteRegistry", true, false},
      {Machine(), "NETLOGON", true, false},
      {Machine(), "WINS", true, false},
  };
  const std::vector<TGatheredReading> answers = GatherReadings(questions);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].Running, true);
  EXPECT_EQ(answers[1].Running, true);
  EXPECT_EQ(answers[2].Running, false);
  EXPECT_EQ(answers[3].Running, false);
  ASSERT_TRUE(answers[0].ExePath);
  EXPECT_TRUE(answers[0].ExePath->starts_with("/")) << *answers[0].ExePath;
  EXPECT_EQ(QueryServiceExePath(Machine(), "Spooler"), *answers[0].ExePath);
  EXPECT_EQ(Keeper.Asked, std::vector<std::string>{Peer().Server}) << "one connection for every reading";
}


TEST_F(TSvcctlPeerTest, BatchesOfTwoConnectionsAreUnderWayTogetherAndADroppedOneLeavesNothingBehind) {
  const std::unique_ptr<TServiceManager> other = CreatePlatformServiceManager();
  const TReadingRequest request{{"Spooler", "WINS", "ZsmNoSuchService"}, {"RemoteRegistry"}};
  const auto expectTheServersAnswer = [](const TReadingAnswer& answer) {
    EXPECT_TRUE(answer.Reached);
    EXPECT_EQ(answer.States, (std::vector<std::optional<std::uint32_t>>{sc::StateRunning, sc::StateStopped,
                                                                        std::nullopt}));
    ASSERT_EQ(answer.Paths.size(), 1u);
    EXPECT_TRUE(answer.Paths[0].starts_with("/")) << answer.Paths[0];
  };
  std::unique_ptr<TPendingReadings> first = Manager().BeginReadings(Machine(), request);
  const std::vector<int> firstConnection = ConnectionsToTheServer();
  ASSERT_EQ(firstConnection.size(), 1u) << "the first batch is connected once it began";
  const std::uint64_t firstReceived = BytesReceived(firstConnection[0]);
  std::unique_ptr<TPendingReadings> second = other->BeginReadings(Machine(), request);
  // Finished in the other order: the first batch's calls go on meanwhile (while the second connects
  // and is read), and the server answers them on its connection. (A batch that asked only when
  // finished would leave it silent until then.)
  expectTheServersAnswer(second->Finish());
  EXPECT_GT(BytesReceived(firstConnection[0]), firstReceived) << "the first batch waited for its own Finish";
  expectTheServersAnswer(first->Finish());
  // A batch dropped with a call under way gives up its connection; the next batch connects anew.
  std::unique_ptr<TPendingReadings> dropped = Manager().BeginReadings(Machine(), request);
  dropped.reset();
  expectTheServersAnswer(Manager().BeginReadings(Machine(), request)->Finish());
  EXPECT_EQ(Keeper.Asked.size(), 3u);
}

TEST_F(TSvcctlPeerTest, AnAdministratorStopsAndStartsSpooler) {
  ASSERT_EQ(StateOf("Spooler"), sc::StateRunning);
  EXPECT_TRUE(StopRunningService(Machine(), "Spooler"));
  EXPECT_EQ(StateOf("Spooler"), sc::StateStopped);
  EXPECT_FALSE(IsServiceRunning(Machine(), "Spooler"));
  EXPECT_TRUE(StartStoppedService(Machine(), "Spooler"));
  EXPECT_EQ(StateOf("Spooler"), sc::StateRunning);
  EXPECT_TRUE(IsServiceRunning(Machine(), "Spooler"));
}

TEST_F(TSvcctlPeerTest, AnAccountWithoutRightsReadsButMayNotStopOrStart) {
  Keeper.Logon = Peer().Plain;
  EXPECT_TRUE(IsServiceRunning(Machine(), "Spooler"));
  EXPECT_FALSE(StopRunningService(Machine(), "Spooler"));
  EXPECT_EQ(StateOf("Spooler"), sc::StateRunning);
  EXPECT_FALSE(StartStoppedService(Machine(), "WINS"));
  EXPECT_EQ(StateOf("WINS"), sc::StateStopped);
  // The refusal is the server's, at the open for start or stop rights; reading stays allowed.
  TScopedScHandle manager(Manager(), Manager().OpenManager(Machine(), sc::ManagerConnect));
  ASSERT_TRUE(manager);
  EXPECT_EQ(Manager().OpenServiceHandle(manager.Get(), "Spooler", sc::ServiceQueryStatus | sc::ServiceStop),
            NoScHandle);
  EXPECT_EQ(Manager().OpenServiceHandle(manager.Get(), "WINS", sc::ServiceQueryStatus | sc::ServiceStart),
            NoScHandle);
  EXPECT_EQ(TakeManagerTrouble(), (TManagerTrouble{TTroubleKind::AccessDenied, "", 0}));
  // A stop asked as the user asks it says so.
  EXPECT_EQ(RequestServiceStop(Machine(), "Spooler").Refusal, (TManagerTrouble{TTroubleKind::AccessDenied, "", 0}));
  EXPECT_FALSE(QueryServiceExePath(Machine(), "Spooler").empty());
  EXPECT_EQ(Keeper.Answers, (std::vector<std::pair<std::string, TLogonOutcome>>{
                                {Peer().Server, TLogonOutcome::Accepted}}));
}

TEST_F(TSvcctlPeerTest, AWrongPasswordIsRefusedAndTheNextAttemptAsksAgain) {
  Keeper.Logon = TWindowsLogon{"", Peer().Admin.User, Peer().Admin.Password + "-wrong"};
  EXPECT_EQ(Manager().OpenManager(Machine(), sc::ManagerConnect), NoScHandle);
  EXPECT_EQ(Manager().OpenManager(Machine(), sc::ManagerConnect), NoScHandle);
  EXPECT_EQ(Keeper.Asked.size(), 2u) << "a refused connection is not kept";
  // The server's reason reaches the keeper and the refresh, by its status.
  ASSERT_EQ(Keeper.Refusals.size(), 2u);
  EXPECT_EQ(Keeper.Refusals[1], (TLogonRefusal{0xC000006D, "NT_STATUS_LOGON_FAILURE"}));
  EXPECT_EQ(TakeManagerTrouble(), (TManagerTrouble{TTroubleKind::SignInRefused, "NT_STATUS_LOGON_FAILURE", 0xC000006D}));
  Keeper.Logon = Peer().Admin;
  TScopedScHandle manager(Manager(), Manager().OpenManager(Machine(), sc::ManagerConnect));
  EXPECT_TRUE(manager);
  EXPECT_EQ(Keeper.Answers, (std::vector<std::pair<std::string, TLogonOutcome>>{
                                {Peer().Server, TLogonOutcome::Refused},
                                {Peer().Server, TLogonOutcome::Refused},
                                {Peer().Server, TLogonOutcome::Accepted}}));
}

TEST_F(TSvcctlPeerTest, WithoutALogonOrATicketNothingIsOfferedAndItCountsAsRefused) {
  Keeper.Logon = std::nullopt;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Manager().OpenManager(Machine(), sc::ManagerConnect), NoScHandle);
  // Refused at once, not after a wait for an answer (10 s for a call, a minute for Samba's connect).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Keeper.Answers, (std::vector<std::pair<std::string, TLogonOutcome>>{
                                {Peer().Server, TLogonOutcome::Refused}}));
  // Without a keeper at all only a ticket is offered, and there is none.
  SetWindowsLogonKeeper(nullptr);
  EXPECT_FALSE(IsServiceRunning(Machine(), "RemoteRegistry"));
}

TEST_F(TSvcctlPeerTest, AnAccountOfTheServersOwnDomainIsTakenByName) {
  Keeper.Logon = TWindowsLogon{Peer().Domain, Peer().Admin.User, Peer().Admin.Password};
  EXPECT_TRUE(IsServiceRunning(Machine(), "RemoteRegistry"));
}

TEST_F(TSvcctlPeerTest, ADroppedConnectionFailsItsHandlesAndTheNextOpenConnectsAnew) {
  TScopedScHandle manager(Manager(), Manager().OpenManager(Machine(), sc::ManagerConnect));
  ASSERT_TRUE(manager);
  TScopedScHandle service(Manager(), Manager().OpenServiceHandle(manager.Get(), "Spooler", sc::ServiceQueryStatus));
  ASSERT_EQ(Manager().QueryCurrentState(service.Get()), sc::StateRunning);
  ASSERT_EQ(DropConnectionsToTheServer(), 1);
  EXPECT_EQ(Manager().QueryCurrentState(service.Get()), std::nullopt);
  EXPECT_EQ(Manager().OpenServiceHandle(manager.Get(), "Spooler", sc::ServiceQueryStatus), NoScHandle);
  // The same handles stay failed; a new manager handle is a new connection, with the logon asked again.
  EXPECT_EQ(Manager().QueryCurrentState(service.Get()), std::nullopt);
  EXPECT_EQ(StateOf("Spooler"), sc::StateRunning);
  EXPECT_EQ(Keeper.Asked.size(), 2u);
}

TEST_F(TSvcctlPeerTest, AnUnknownServiceHasNoHandleNoStateAndNoPath) {
  TScopedScHandle manager(Manager(), Manager().OpenManager(Machine(), sc::ManagerConnect));
  ASSERT_TRUE(manager);
  EXPECT_EQ(Manager().OpenServiceHandle(manager.Get(), "ZsmNoSuchService", sc::ServiceQueryStatus), NoScHandle);
  EXPECT_FALSE(IsServiceRunning(Machine(), "ZsmNoSuchService"));
  EXPECT_FALSE(StartStoppedService(Machine(), "ZsmNoSuchService"));
  EXPECT_EQ(QueryServiceExePath(Machine(), "ZsmNoSuchService"), "");
  // The machine answered: an unknown service does not pause it.
  EXPECT_TRUE(Backoff.MayTry(Machine()));
}

TEST_F(TSvcctlPeerTest, AServerWithNothingListeningPausesTheMachineWithinItsBound) {
  const std::string closed = "\\\\" + Peer().ClosedServer;
  const auto start = std::chrono::steady_clock::now();
  const std::vector<TGatheredReading> answers = GatherReadings({{closed, "Spooler", true, true}});
  // A closed port answers at once; only a wait of Samba's own (a minute) would come near this.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].Running, false);
  EXPECT_EQ(answers[0].ExePath, std::string());
  EXPECT_FALSE(Backoff.MayTry(closed));
  EXPECT_TRUE(Keeper.Answers.empty()) << "an unreached server says nothing of the logon";
  // While it pauses, the readings of the next refresh do not try it.
  const std::size_t asked = Keeper.Asked.size();
  GatherReadings({{closed, "Spooler", true, false}});
  EXPECT_EQ(Keeper.Asked.size(), asked);
}

// A listener on port 445 of another loopback address of the namespace that takes connections and
// never says a word, as a hung server does.
class TSilentServer {
 public:
  explicit TSilentServer(const char* address) : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(445);
    ::inet_pton(AF_INET, address, &bound.sin_addr);
    FListening = FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr*>(&bound), sizeof bound) == 0 &&
                 ::listen(FSocket, 8) == 0;
  }
  ~TSilentServer() {
    if (FSocket >= 0) ::close(FSocket);
  }
  TSilentServer(const TSilentServer&) = delete;
  TSilentServer& operator=(const TSilentServer&) = delete;
  bool Listening() const { return FListening; }

 private:
  int FSocket;
  bool FListening = false;
};

TEST_F(TSvcctlPeerTest, AServerThatAcceptsAndNeverAnswersIsGivenUpWithinTheProbesBound) {
  const TSilentServer silent("127.0.0.3");
  ASSERT_TRUE(silent.Listening()) << "cannot listen on 127.0.0.3:445 inside the namespace";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(IsServiceRunning("\\\\127.0.0.3", "Spooler"));
  const auto took = std::chrono::steady_clock::now() - start;
  // The probe's bound, not Samba's minute: far from both, whatever the load.
  EXPECT_GE(took, std::chrono::seconds(4));
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_TRUE(Keeper.Answers.empty()) << "an unreached server says nothing of the logon";
  EXPECT_FALSE(Backoff.MayTry("\\\\127.0.0.3"));
}

// Buffer sizes of one enumeration call: the caller's usual one, and ones that hold one entry or two,
// so that the listing takes several pages.
struct TPagingCase {
  const char* Name;
  std::uint32_t BufferSize;
  std::size_t FewestPages;
};
using zelkor::testing::PrintTo;

class TSvcctlPagingTest : public TSvcctlPeerTest, public ::testing::WithParamInterface<TPagingCase> {};

TEST_P(TSvcctlPagingTest, PagesHoldEveryServiceOnceInTheServersOrder) {
  TScopedScHandle manager(Manager(), Manager().OpenManager(Machine(), sc::ManagerConnect | sc::ManagerEnumerateService));
  ASSERT_TRUE(manager);
  std::vector<TEnumEntry> listed;
  std::size_t pages = 0;
  std::uint32_t resume = 0;
  for (;;) {
    const std::optional<TEnumPage> page =
        Manager().Enumerate(manager.Get(), sc::TypeWin32, sc::StateAll, GetParam().BufferSize, resume);
    ASSERT_TRUE(page);
    ++pages;
    ASSERT_LT(pages, 20u);
    listed.insert(listed.end(), page->Entries.begin(), page->Entries.end());
    if (!page->MoreData) break;
    ASSERT_FALSE(page->Entries.empty());
    resume = page->ResumeHandle;
  }
  EXPECT_GE(pages, GetParam().FewestPages);
  std::set<std::string> names;
  for (const TEnumEntry& entry : listed) names.insert(entry.ServiceName);
  EXPECT_EQ(names.size(), listed.size()) << "no service twice";
  EXPECT_EQ(names, (std::set<std::string>{"NETLOGON", "RemoteRegistry", "Spooler", "WINS"}));
  const auto spooler = std::find_if(listed.begin(), listed.end(), [](const TEnumEntry& e) { return e.ServiceName == "Spooler"; });
  ASSERT_NE(spooler, listed.end());
  EXPECT_EQ(spooler->DisplayName, "Print Spooler");
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, TSvcctlPagingTest,
                         ::testing::Values(TPagingCase{"WholeListing", sc::EnumBufferSize, 1},
                                           TPagingCase{"OneEntryAPage", 160, 4},
                                           TPagingCase{"AtMostTwoEntriesAPage", 200, 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TSvcctlPeerTest, ListingThroughTheOperationsGivesDisplayAndKeyNames) {
  TVectorEntryList entries;
  ASSERT_TRUE(ListServices(Machine(), sc::TypeWin32, sc::StateAll, entries));
  ASSERT_EQ(entries.Count(), 4);
  std::set<std::pair<std::string, std::string>> listed;
  for (int index = 0; index < entries.Count(); ++index) {
    listed.emplace(entries.Entries[index].Text, entries.Object(index)->Value);
  }
  EXPECT_TRUE(listed.contains({"Print Spooler", "Spooler"}));
  EXPECT_TRUE(listed.contains({"Remote Registry Service", "RemoteRegistry"}));
  ClearListObjects(entries);
}

TEST_F(TSvcctlPeerTest, AConfigurationTooLargeForTheBufferTellsTheSizeItNeeds) {
  TScopedScHandle manager(Manager(), Manager().OpenManager(Machine(), sc::ManagerConnect));
  ASSERT_TRUE(manager);
  TScopedScHandle service(Manager(), Manager().OpenServiceHandle(manager.Get(), "Spooler", sc::ServiceQueryConfig));
  ASSERT_TRUE(service);
  std::uint32_t needed = 0;
  std::string path = "untouched";
  EXPECT_FALSE(Manager().QueryConfig(service.Get(), 16, needed, path));
  EXPECT_GT(needed, 16u);
  EXPECT_EQ(path, "untouched");
  std::uint32_t neededAgain = 0;
  ASSERT_TRUE(Manager().QueryConfig(service.Get(), needed, neededAgain, path));
  EXPECT_TRUE(path.starts_with("/") && path.ends_with("/smbd")) << path;
  // A handle opened for status alone may not read the configuration.
  TScopedScHandle statusOnly(Manager(), Manager().OpenServiceHandle(manager.Get(), "Spooler", sc::ServiceQueryStatus));
  ASSERT_TRUE(statusOnly);
  EXPECT_FALSE(Manager().QueryConfig(statusOnly.Get(), 8192, neededAgain, path));
}

}  // namespace
}  // namespace zelkor::testing
