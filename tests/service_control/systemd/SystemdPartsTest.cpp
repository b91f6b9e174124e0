// SPDX-License-Identifier: GPL-3.0-or-later
// The systemd backend's parts that need no manager: state mapping, binary path text, machine names,
// the merge of loaded and installed units, and the connection pool's reuse and memory.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/ServiceManager.h"
#include "platform/systemd/BusConnectionPool.h"
#include "platform/systemd/BusConnector.h"
#include "platform/systemd/ExecPath.h"
#include "platform/systemd/ProgramSearch.h"
#include "platform/systemd/RemoteMachine.h"
#include "platform/systemd/ServiceUnitListing.h"
#include "platform/systemd/UnitCalls.h"
#include "platform/systemd/UnitNames.h"
#include "platform/systemd/UnitState.h"

namespace zelkor {
namespace {

// Makes a folder the current one for its lifetime.
class TScopedCurrentFolder {
 public:
  // The earlier folder is read before the change, so the destructor can go back to it; if the
  // change throws, nothing was changed and, the object never being made, nothing is restored.
  explicit TScopedCurrentFolder(const std::string& folder) : FEarlier(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TScopedCurrentFolder() { std::filesystem::current_path(FEarlier); }
  // A copy would return to the earlier folder a second time, possibly after another folder was
  // made current.
  TScopedCurrentFolder(const TScopedCurrentFolder&) = delete;
  TScopedCurrentFolder& operator=(const TScopedCurrentFolder&) = delete;

 private:
  std::filesystem::path FEarlier;
};

// The state read comes from three strings: the unit's active state, its sub-state and the type of
// any job queued on it.
TEST(UnitStateTest, ActiveStatesAndQueuedJobsReadAsWindowsStates) {
  struct TCase {
    const char* ActiveState;
    const char* SubState;
    const char* JobType;
    std::uint32_t Expected;
  };
  // Unknown or empty active states, and "activating" with sub-state "auto-restart", read as
  // stopped. A start-like job (start, restart, reload-or-start) on an inactive or failed unit
  // reads as start pending. A stop job on an active or reloading unit reads as stop pending. A job
  // that matches where the unit already is leaves its state as it is.
  const TCase cases[] = {
      {"active", "running", "", sc::StateRunning},
      {"active", "exited", "", sc::StateRunning},
      {"reloading", "reload", "", sc::StateRunning},
      {"inactive", "dead", "", sc::StateStopped},
      {"failed", "failed", "", sc::StateStopped},
      {"activating", "start-pre", "", sc::StateStartPending},
      {"activating", "start", "start", sc::StateStartPending},
      {"activating", "auto-restart", "", sc::StateStopped},
      {"deactivating", "stop-sigterm", "stop", sc::StateStopPending},
      {"maintenance", "", "", sc::StateStopped},
      {"", "", "", sc::StateStopped},
      {"something-new", "running", "", sc::StateStopped},
      // A request queued, the unit not yet moved.
      {"inactive", "dead", "start", sc::StateStartPending},
      {"failed", "failed", "restart", sc::StateStartPending},
      {"inactive", "dead", "reload-or-start", sc::StateStartPending},
      {"active", "running", "stop", sc::StateStopPending},
      {"reloading", "reload", "stop", sc::StateStopPending},
      // Jobs that do not end the current state.
      {"active", "running", "reload", sc::StateRunning},
      {"active", "running", "start", sc::StateRunning},
      {"inactive", "dead", "stop", sc::StateStopped},
  };
  for (const TCase& test : cases) {
    // The message names the failing case, since every case shares one expectation line.
    EXPECT_EQ(ServiceStateOfUnit(test.ActiveState, test.SubState, test.JobType), test.Expected)
        << test.ActiveState << "/" << test.SubState << " job " << test.JobType;
  }
}

// Arguments are joined by single spaces, and one holding a space or tab, or an empty one, is put
// in double quotes. For example, {"/bin/echo", "two words", "plain"} gives /bin/echo "two words"
// plain. An empty list gives an empty string.
TEST(ExecPathTest, JoinsArgumentsAndQuotesThoseWithSpaces) {
  struct TCase {
    std::vector<std::string> Argv;
    std::string Expected;
  };
  const TCase cases[] = {
      {{}, ""},
      {{"/usr/sbin/cron"}, "/usr/sbin/cron"},
      {{"/usr/sbin/cron", "-f"}, "/usr/sbin/cron -f"},
      {{"/bin/echo", "two words", "plain"}, "/bin/echo \"two words\" plain"},
      {{"/opt/My App/run", "x"}, "\"/opt/My App/run\" x"},
      {{"/bin/printf", "a\tb"}, "/bin/printf \"a\tb\""},
      {{"/bin/true", ""}, "/bin/true \"\""},
  };
  for (const TCase& test : cases) EXPECT_EQ(FormatExecPath(test.Argv), test.Expected);
}

// BatchMode=yes keeps ssh from prompting, and -a, -x, -T and ClearAllForwardings turn off agent,
// X11, tty and port forwarding. The "--" makes a machine name that starts with "-" a destination,
// never an option.
TEST(RemoteMachineTest, SshNeverPromptsForwardsNothingAndTakesTheNameAfterDoubleDash) {
  const std::vector<std::string> command = RemoteBridgeCommand("server");
  EXPECT_EQ(command, (std::vector<std::string>{"ssh", "-a", "-xT", "-o", "ClearAllForwardings=yes", "-o",
                                               "PermitLocalCommand=no", "-o", "BatchMode=yes", "-o",
                                               "ConnectTimeout=5", "--", "server", "systemd-stdio-bridge"}));
  // With a log file, ssh's own messages go there; the destination still comes last, after "--".
  const std::vector<std::string> logged = RemoteBridgeCommand("server", "/run/user/1/zsm-ssh-x");
  // The log file adds exactly "-E" and its path, placed just before "--", so the last five entries
  // are checked as a block.
  ASSERT_EQ(logged.size(), command.size() + 2);
  EXPECT_EQ(std::vector<std::string>(logged.end() - 5, logged.end()),
            (std::vector<std::string>{"-E", "/run/user/1/zsm-ssh-x", "--", "server", "systemd-stdio-bridge"}));
}

// An empty or relative entry of PATH names a folder relative to the current one: an ssh planted there
// must never run.
class ProgramSearchTest : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX of the buffer in place, and Root copies the result. Each test gets
  // fresh bin, work and empty subfolders.
  ProgramSearchTest() {
    char pattern[] = "/tmp/zsm-search-XXXXXX";
    Root = ::mkdtemp(pattern);
    for (const char* folder : {"/bin", "/work", "/empty"}) std::filesystem::create_directory(Root + folder);
  }
  // remove_all also removes any "ran" file a planted program left.
  ~ProgramSearchTest() override { std::filesystem::remove_all(Root); }

  // A run of the program shows only as a "ran" file in the folder current at that time. Whether
  // the file may run at all is set by the mode: 0755 may, 0644 may not.
  void MakeProgram(const std::string& path, std::filesystem::perms mode) {
    std::ofstream(path) << "#!/bin/sh\n: > ran\n";  // leaves "ran" in the current folder
    std::filesystem::permissions(path, mode);
  }

  std::string Root;
};

// The current folder is Root/work, which holds an executable ssh. So "." and "../work" would find
// a program if relative entries were searched, and their cases prove they are not. Root/empty
// holds an ssh that is not executable, so it is passed over. The trailing slash on Root/bin still
// gives the path with one slash. Every case that is empty or only relative finds nothing.
TEST_F(ProgramSearchTest, OnlyAbsoluteEntriesOfThePathAreSearched) {
  const auto executable = std::filesystem::perms(0755);
  MakeProgram(Root + "/bin/ssh", executable);
  MakeProgram(Root + "/work/ssh", executable);
  MakeProgram(Root + "/empty/ssh", std::filesystem::perms(0644));
  const TScopedCurrentFolder inside(Root + "/work");
  struct TCase {
    std::string SearchPath;
    std::optional<std::string> Found;
  };
  const TCase cases[] = {
      {Root + "/bin", Root + "/bin/ssh"},
      {":" + Root + "/bin", Root + "/bin/ssh"},
      {"." + std::string(":") + Root + "/bin", Root + "/bin/ssh"},
      {"work:" + Root + "/bin:", Root + "/bin/ssh"},
      {Root + "/empty:" + Root + "/bin/", Root + "/bin/ssh"},
      {"", std::nullopt},
      {":.::", std::nullopt},
      {"../work", std::nullopt},
      {Root + "/empty", std::nullopt},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.SearchPath);
    EXPECT_EQ(FindProgramInSearchPath("ssh", test.SearchPath), test.Found);
  }
}

// PATH here names only the current folder, which holds an executable ssh, relative to it. The
// expected result is no connection and no "ran" file.
TEST_F(ProgramSearchTest, ConnectingNeverRunsAnSshOfTheCurrentFolder) {
  MakeProgram(Root + "/work/ssh", std::filesystem::perms(0755));
  const TScopedCurrentFolder inside(Root + "/work");
  // PATH is restored right after the one call that needs it, before any expectation, so later
  // tests see the earlier PATH.
  const std::string earlierPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", ":.:work", 1);
  const std::shared_ptr<TBusConnection> connection = ConnectToServiceManager("server");
  ::setenv("PATH", earlierPath.c_str(), 1);
  EXPECT_EQ(connection, nullptr);
  EXPECT_FALSE(std::filesystem::exists(Root + "/work/ran"));
}

// A machine ssh could not reach is told with ssh's last words, which it wrote to a file of the
// program's own that goes with the connection.
TEST_F(ProgramSearchTest, AFailedConnectionTellsSshsLastWords) {
  // The fake ssh finds the argument after -E, appends three lines to that file and exits with 255.
  const std::string ssh = Root + "/bin/ssh";
  std::ofstream(ssh) << "#!/bin/sh\n"
                        "while [ $# -gt 0 ]; do [ \"$1\" = -E ] && log=\"$2\"; shift; done\n"
                        "printf 'debug one\\ndebug two\\nssh: connect to host far port 22: Connection refused\\n' >>\"$log\"\n"
                        "exit 255\n";
  std::filesystem::permissions(ssh, std::filesystem::perms(0755));
  // The runtime folder is pointed at an empty folder of the test, and it must be empty again at
  // the end, so the connection's ssh log is not left behind after the failure.
  std::filesystem::create_directory(Root + "/run");
  const std::string earlierPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  const char* earlierRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime = earlierRuntime != nullptr ? earlierRuntime : "";
  ::setenv("PATH", (Root + "/bin").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (Root + "/run").c_str(), 1);
  // Taken once beforehand, so the trouble read after the connection is only the one it left.
  TakeManagerTrouble();
  const std::shared_ptr<TBusConnection> connection = ConnectToServiceManager("far");
  ::setenv("PATH", earlierPath.c_str(), 1);
  if (earlierRuntime != nullptr)
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(connection, nullptr);
  // Of the three lines ssh wrote, only the last two are reported, joined by "; ". "debug one" is
  // dropped.
  EXPECT_EQ(TakeManagerTrouble(),
            (TManagerTrouble{TTroubleKind::Unreached, "debug two; ssh: connect to host far port 22: Connection refused"}));
  EXPECT_TRUE(std::filesystem::is_empty(Root + "/run"));
}

// Only a name with "@" directly before its type suffix counts. An instance name, a name with no
// "@", and a name ending in "@" with no suffix do not.
TEST(ServiceUnitListingTest, TemplateNamesAreRecognised) {
  EXPECT_TRUE(IsTemplateUnitName("getty@.service"));
  EXPECT_FALSE(IsTemplateUnitName("getty@tty1.service"));
  EXPECT_FALSE(IsTemplateUnitName("cron.service"));
  EXPECT_FALSE(IsTemplateUnitName("odd@"));
}

// The program computes unit object paths itself, for the transports without sd-bus: they must be
// sd-bus's own, byte for byte.
TEST(ServiceUnitListingTest, UnitObjectPathsAreSdBussOwn) {
  // The names cover empty, a leading digit, a space, bytes that are not ASCII, "@", "\\" and other
  // punctuation.
  std::vector<std::string> names = {"cron.service", "", "a1", "1a", "bad name.service", "zsm-t@x.service",
                                    "_\xc3\xa9", "Z_9", "getty@tty1.service", "x-y.z_w:v\\u"};
  // Every byte from 1 to 255 is put at the start of a name, where the encoding of a leading
  // character is tested.
  for (int byte = 1; byte < 256; ++byte) names.push_back(std::string(1, static_cast<char>(byte)) + "9x");
  for (const std::string& name : names) {
    char* encoded = nullptr;
    // sd-bus's own encoding is the reference, and the string it allocates is freed with free.
    ASSERT_GE(sd_bus_path_encode("/org/freedesktop/systemd1/unit", name.c_str(), &encoded), 0) << name;
    EXPECT_EQ(UnitObjectPath(name), encoded) << name;
    std::free(encoded);
  }
}

// Only service units are kept, each once, sorted by byte order, so "Capital" comes before "alpha".
// A loaded unit keeps its description and states and is flagged true. A unit file that is not
// loaded gets an empty description, false, and "inactive"/"dead". The template getty@.service, the
// alias, the not-found unit and the targets are dropped. zeta.service and masked.service are in
// both lists and appear once, as loaded.
TEST(ServiceUnitListingTest, MergesLoadedAndInstalledServicesOnceInNameOrder) {
  const std::vector<TLoadedUnit> loaded = {
      {"zeta.service", "Zeta", "loaded", "active", "running", ""},
      {"alpha.service", "Alpha", "loaded", "failed", "failed", "start"},
      {"gone.service", "gone.service", "not-found", "inactive", "dead", ""},
      {"getty@tty1.service", "Getty on tty1", "loaded", "active", "running", ""},
      {"basic.target", "Basic", "loaded", "active", "active", ""},
      {"masked.service", "masked.service", "masked", "inactive", "dead", ""},
  };
  const std::vector<TUnitFile> files = {
      {"/lib/systemd/system/zeta.service", "enabled"},
      {"/lib/systemd/system/beta.service", "disabled"},
      {"/lib/systemd/system/getty@.service", "static"},
      {"/etc/systemd/system/zeta-alias.service", "alias"},
      {"/lib/systemd/system/sockets.target", "static"},
      {"/etc/systemd/system/masked.service", "masked"},
      {"/lib/systemd/system/Capital.service", "static"},
  };
  const std::vector<TServiceUnit> expected = {
      {"Capital.service", "", false, "inactive", "dead", ""},
      {"alpha.service", "Alpha", true, "failed", "failed", "start"},
      {"beta.service", "", false, "inactive", "dead", ""},
      {"getty@tty1.service", "Getty on tty1", true, "active", "running", ""},
      {"masked.service", "masked.service", true, "inactive", "dead", ""},
      {"zeta.service", "Zeta", true, "active", "running", ""},
  };
  EXPECT_EQ(MergeServiceUnits(loaded, files), expected);
}

// A connection whose peer never answers: it stays open until the peer's end is closed.
class TSilentPeer {
 public:
  // CLOEXEC keeps both ends out of any program the test process starts.
  TSilentPeer() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, FSockets), 0); }
  ~TSilentPeer() { ClosePeer(); }
  TSilentPeer(const TSilentPeer&) = delete;
  TSilentPeer& operator=(const TSilentPeer&) = delete;

  // End 0 serves for both reading and writing. The peer's end is never written, so nothing is ever
  // answered.
  std::shared_ptr<TBusConnection> Connect(const std::string& machine) {
    sd_bus* rawBus = nullptr;
    EXPECT_GE(sd_bus_new(&rawBus), 0);
    TSdBusPtr bus(rawBus);
    EXPECT_GE(sd_bus_set_fd(bus.get(), FSockets[0], FSockets[0]), 0);
    EXPECT_GE(sd_bus_start(bus.get()), 0);  // the bus owns our end from here on
    return std::make_shared<TBusConnection>(machine, std::move(bus));
  }
  // Setting -1 keeps the destructor from closing an end that was already closed here.
  void ClosePeer() {
    if (FSockets[1] >= 0) close(FSockets[1]);
    FSockets[1] = -1;
  }

 private:
  int FSockets[2] = {-1, -1};
};

class BusConnectionPoolTest : public ::testing::Test {
 protected:
  int Connects = 0;
  bool Reachable = true;
  std::vector<std::unique_ptr<TSilentPeer>> Peers;

  // Every attempt counts in Connects, even while unreachable. Each peer is kept in Peers, so it
  // outlives the pool's connections and its end stays open until ClosePeer.
  TBusConnectionPool MakePool() {
    return TBusConnectionPool(
        [this](const std::string& machine) -> std::shared_ptr<TBusConnection> {
          ++Connects;
          if (!Reachable) return nullptr;
          Peers.push_back(std::make_unique<TSilentPeer>());
          return Peers.back()->Connect(machine);
        });
  }
};

// "server" twice and "" once: two machines, two connects.
TEST_F(BusConnectionPoolTest, ReusesOneConnectionPerMachine) {
  TBusConnectionPool pool = MakePool();
  const auto first = pool.Acquire("server");
  const auto second = pool.Acquire("server");
  const auto local = pool.Acquire("");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, local);
  EXPECT_EQ(Connects, 2);
}

// Once the peer's end is closed, the held connection is no longer usable, and the next acquire
// makes a new one.
TEST_F(BusConnectionPoolTest, ReplacesAConnectionWhosePeerHasGone) {
  TBusConnectionPool pool = MakePool();
  const auto first = pool.Acquire("server");
  Peers.back()->ClosePeer();
  const auto second = pool.Acquire("server");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_FALSE(first->IsUsable());
  EXPECT_EQ(Connects, 2);
}

TEST_F(BusConnectionPoolTest, ReplacesAConnectionMarkedFailedByACall) {
  TBusConnectionPool pool = MakePool();
  const auto first = pool.Acquire("server");
  // A timeout is classed as a lost connection and marks it, so the pool does not hand it out
  // again.
  EXPECT_EQ(first->ClassifyFailure(-ETIMEDOUT), TBusOutcome::ConnectionLost);
  EXPECT_NE(pool.Acquire("server"), first);
  EXPECT_EQ(Connects, 2);
}

TEST_F(BusConnectionPoolTest, AnErrorAnswerKeepsTheConnection) {
  TBusConnectionPool pool = MakePool();
  const auto first = pool.Acquire("server");
  // An error number like ENOENT is an answer, not a lost link, so the pool keeps the connection.
  EXPECT_EQ(first->ClassifyFailure(-ENOENT), TBusOutcome::Refused);
  EXPECT_EQ(pool.Acquire("server"), first);
}

// The pause after a failure is kept above the backends; the pool itself tries whenever asked.
TEST_F(BusConnectionPoolTest, TriesAnUnreachableMachineAgainAtTheNextAcquire) {
  // A failed connect is not remembered: the second acquire connects again, and both attempts are
  // counted.
  TBusConnectionPool pool = MakePool();
  Reachable = false;
  EXPECT_EQ(pool.Acquire("dead"), nullptr);
  Reachable = true;
  EXPECT_NE(pool.Acquire("dead"), nullptr);
  EXPECT_EQ(Connects, 2);
}

// A manager that answers every method call with one error, on a thread of its own, over a private
// connection.
class TErrorAnsweringPeer {
 public:
  // The thread is started in the constructor body, after every member exists, since Serve reads
  // FSockets, FStop and FAnswered.
  explicit TErrorAnsweringPeer(std::string errorName) : FErrorName(std::move(errorName)) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, FSockets), 0);
    FServer = std::thread([this] { Serve(); });
  }
  // Serve checks FStop on each round and waits at most 50 ms in between, so the join returns soon
  // after.
  ~TErrorAnsweringPeer() {
    FStop = true;
    FServer.join();
  }
  TErrorAnsweringPeer(const TErrorAnsweringPeer&) = delete;
  TErrorAnsweringPeer& operator=(const TErrorAnsweringPeer&) = delete;

  std::shared_ptr<TBusConnection> Connect() {
    sd_bus* rawBus = nullptr;
    EXPECT_GE(sd_bus_new(&rawBus), 0);
    TSdBusPtr bus(rawBus);
    EXPECT_GE(sd_bus_set_fd(bus.get(), FSockets[0], FSockets[0]), 0);
    EXPECT_GE(sd_bus_start(bus.get()), 0);
    return std::make_shared<TBusConnection>("server", std::move(bus));
  }
  int Answered() const { return FAnswered; }

 private:
  void Serve() {
    sd_bus* rawBus = nullptr;
    if (sd_bus_new(&rawBus) < 0) return;
    TSdBusPtr bus(rawBus);
    sd_id128_t id{};
    // A server bus needs an id, and a random one serves here. On any failure the thread returns,
    // and the calls of the client get no answer.
    if (sd_id128_randomize(&id) < 0 || sd_bus_set_fd(bus.get(), FSockets[1], FSockets[1]) < 0 ||
        sd_bus_set_server(bus.get(), 1, id) < 0 || sd_bus_start(bus.get()) < 0)
      return;
    while (!FStop) {
      sd_bus_message* rawMessage = nullptr;
      // A positive result means a step was done, and 0 means nothing was pending. Any message
      // returned is owned here and freed by the wrapper.
      const int processed = sd_bus_process(bus.get(), &rawMessage);
      const TSdBusMessagePtr message(rawMessage);
      if (processed < 0) return;
      if (message && sd_bus_message_is_method_call(message.get(), nullptr, nullptr) > 0) {
        ++FAnswered;  // before the answer goes, so the caller never sees it answered yet uncounted
        sd_bus_reply_method_errorf(message.get(), FErrorName.c_str(), "answered with %s", FErrorName.c_str());
      }
      // The wait is in microseconds, 50000 being 50 ms, so FStop is seen in time.
      if (processed == 0) sd_bus_wait(bus.get(), 50000);
    }
  }

  std::string FErrorName;
  int FSockets[2] = {-1, -1};
  std::atomic<bool> FStop{false};
  std::atomic<int> FAnswered{0};
  std::thread FServer;
};

// polkit giving up on the user's answer comes back as a timeout error, which maps to the same error
// number as a call that got no answer at all; the connection is fine all the same.
TEST(UnitCallErrorAnswerTest, KeepsTheConnectionAndCountsAsARefusal) {
  // Each error name gets a fresh peer and connection. Every one, the timeout and no-reply errors
  // included, must read as a refusal and keep the connection usable.
  const char* const errors[] = {"org.freedesktop.DBus.Error.Timeout", "org.freedesktop.DBus.Error.NoReply",
                                "org.freedesktop.DBus.Error.AccessDenied",
                                "org.freedesktop.PolicyKit1.Error.Cancelled", "org.freedesktop.systemd1.NoSuchUnit"};
  for (const char* error : errors) {
    SCOPED_TRACE(error);
    TErrorAnsweringPeer peer(error);
    const std::shared_ptr<TBusConnection> connection = peer.Connect();
    EXPECT_EQ(RequestUnitJob(*connection, "StartUnit", "zsm-sleeper.service"), TBusOutcome::Refused);
    EXPECT_EQ(RequestUnitJob(*connection, "StopUnit", "zsm-sleeper.service"), TBusOutcome::Refused);
    TUnitReading reading;
    EXPECT_EQ(ReadUnit(*connection, "zsm-sleeper.service", "/org/freedesktop/systemd1/unit/zsm_2dsleeper_2eservice",
                       UnitActiveState, reading),
              TBusOutcome::Refused);
    EXPECT_TRUE(connection->IsUsable());
    // Two requests, the listing and, since the listing was refused too, three property reads: every
    // one answered.
    EXPECT_EQ(peer.Answered(), 6);
  }
}

}  // namespace
}  // namespace zelkor
