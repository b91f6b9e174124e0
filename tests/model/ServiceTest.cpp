// SPDX-License-Identifier: GPL-3.0-or-later
#include "Service.h"

#include <gtest/gtest.h>

#include <new>

#include "FakeServiceManager.h"

namespace zelkor {
namespace {

using testing::TFakeServiceManager;

// TDateTime counts whole days, so one millisecond is 1/86400000 of a day: 24 h × 60 min × 60 s ×
// 1000 ms.
constexpr double MillisecondsPerDay = 86400000.0;

// A clock the test sets to the millisecond; it can also move by itself while the manager is asked.
class ServiceRecordTest : public ::testing::Test {
 protected:
  // Every fixture record points at "Svc" on "SRV01", which the fake reports as running with that
  // executable path, so an untouched reading is ssActive.
  ServiceRecordTest() {
    Fake.AddService("SRV01", "Svc", sc::StateRunning, "Display", "C:\\svc.exe");
    Record.SetServiceName("Svc").SetMachine("SRV01");
  }

  // Sets the clock relative to Origin, not to its current value; SetNow(30000) puts Now 30000 /
  // 86400000, about 0.000347, days after Origin.
  void SetNow(double milliseconds) { Now = Origin + milliseconds / MillisecondsPerDay; }
  void SetState(std::uint32_t state) { Fake.Machines["SRV01"].Services["Svc"].State = state; }
  // Counts every status question the fake has seen, including the ones Start and Stop make for
  // their own checks, not only readings.
  std::size_t Questions() const { return Fake.CountCalls("QueryStatus"); }

  const TDateTime Origin = EncodeDateTime(2026, 12, 12, 10, 0, 0, 0);
  TDateTime Now = Origin;
  TFakeServiceManager Fake;
  // Members are built in declaration order, so Fake exists before ManagerScope refers to it, and
  // Now exists before the clock lambda can read it.
  TScopedServiceManager ManagerScope{Fake};
  // The lambda reads Now on each call rather than copying it once, so SetNow and the hook in the
  // slow-question test move the clock the record sees.
  TScopedClock ClockScope{[this] { return Now; }};
  TService Record;
};

// Day zero is the end of 1899, so noon two days later is 2 + 0.5 = 2.5.
TEST(DateTimeTest, CountsDaysSinceTheEndOf1899WithTheTimeOfDayAsFraction) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30, 0, 0, 0, 0), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12, 0, 0, 0), 2.5);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 6, 0, 0, 0), 36526.25);
}

TEST_F(ServiceRecordTest, ANewRecordIsEmptyAndItsFirstReadingAsks) {
  const TService fresh;
  EXPECT_EQ(fresh.ServiceName(), "");
  EXPECT_EQ(fresh.Machine(), "");
  EXPECT_EQ(fresh.ServiceDescription(), "");

  // A new record holds no cached status, so its first reading asks the manager exactly once.
  EXPECT_EQ(Record.ServiceStatus(), ssActive);
  EXPECT_EQ(Questions(), 1u);
}

TEST_F(ServiceRecordTest, SettersChainAndReturnTheSameRecord) {
  TService other;
  TService& result = other.SetServiceDescription("Print Spooler").SetServiceName("Spooler").SetMachine("");
  EXPECT_EQ(&result, &other);
  EXPECT_EQ(other.ServiceDescription(), "Print Spooler");
  EXPECT_EQ(other.ServiceName(), "Spooler");
}

// The state changes behind the cached answer; at 29999 ms the stale ssActive comes back without
// asking, and only at 30000 ms does the record ask and see ssStopped.
TEST_F(ServiceRecordTest, TheCacheHoldsFor29999MillisecondsAndAsksAt30000) {
  Record.ServiceStatus();
  SetState(sc::StateStopped);

  SetNow(29999);
  EXPECT_EQ(Record.ServiceStatus(), ssActive);
  EXPECT_EQ(Questions(), 1u);

  SetNow(30000);
  EXPECT_EQ(Record.ServiceStatus(), ssStopped);
  EXPECT_EQ(Questions(), 2u);
}

// The age check works both ways: a clock set 30 s back also asks, so a stamp lying in the future
// does not keep the cache alive.
TEST_F(ServiceRecordTest, MovingTheClockBackOrForwardBy30SecondsAsks) {
  for (const double shift : {-30000.0, 30000.0}) {
    SetNow(0);
    Record.Stop();  // forget the last answer
    Record.ServiceStatus();
    const std::size_t before = Questions();
    SetNow(shift);
    Record.ServiceStatus();
    EXPECT_EQ(Questions(), before + 1) << "clock moved by " << shift << " ms";
  }
}

TEST_F(ServiceRecordTest, TheTimeStampIsTakenAfterASlowQuestion) {
  // The manager takes 10 s to answer.
  Fake.ThrowOnQuery = [this] { Now += 10000 / MillisecondsPerDay; };
  Record.ServiceStatus();  // asked at 0 s, stamped at 10 s

  // Had the stamp been taken before asking, 35000 ms would pass the 30000 ms limit and ask again;
  // measured from the answer it is only 25000 ms.
  SetNow(35000);  // 35 s after the question began, 25 s after the answer
  Record.ServiceStatus();
  EXPECT_EQ(Questions(), 1u);
}

// A std::bad_alloc escaping the question is not passed on: the reading is ssUnknown, and that
// answer is kept for the full 30 s like any other.
TEST_F(ServiceRecordTest, AFailureRaisedWhileAskingReadsUnknownAndIsCached) {
  Fake.ThrowOnQuery = [] { throw std::bad_alloc(); };
  EXPECT_EQ(Record.ServiceStatus(), ssUnknown);

  Fake.ThrowOnQuery = nullptr;
  SetNow(29999);
  EXPECT_EQ(Record.ServiceStatus(), ssUnknown);
  SetNow(30000);
  EXPECT_EQ(Record.ServiceStatus(), ssActive);
}

// Only a running service reads ssActive; every pending, paused or stopped state, an unknown
// service name and an unknown machine all read ssStopped, never ssUnknown.
TEST_F(ServiceRecordTest, EveryStateButRunningAndEveryUnreachableServiceReadsStopped) {
  for (const std::uint32_t state : {sc::StateStopped, sc::StateStartPending, sc::StateStopPending,
                                    sc::StateContinuePending, sc::StatePausePending, sc::StatePaused}) {
    SetState(state);
    Record.Stop();  // with ApplyRequests off below this only invalidates
    Fake.ApplyRequests = false;
    EXPECT_EQ(Record.ServiceStatus(), ssStopped) << "state " << state;
  }
  TService missing;
  missing.SetMachine("SRV01").SetServiceName("Missing");
  EXPECT_EQ(missing.ServiceStatus(), ssStopped);
  TService unreachable;
  unreachable.SetMachine("nowhere").SetServiceName("Svc");
  EXPECT_EQ(unreachable.ServiceStatus(), ssStopped);
}

// The cached answer belongs to the record, not to its name and machine, so it still says ssActive
// for a target the fake does not know until the 30 s pass.
TEST_F(ServiceRecordTest, ChangingNameOrMachineLeavesTheCacheAlone) {
  EXPECT_EQ(Record.ServiceStatus(), ssActive);
  Record.SetServiceName("Missing").SetMachine("nowhere").SetServiceDescription("other");
  SetNow(29999);
  EXPECT_EQ(Record.ServiceStatus(), ssActive);
  EXPECT_EQ(Questions(), 1u);
}

TEST_F(ServiceRecordTest, StartAndStopRequestAndForceTheNextReadingToAsk) {
  EXPECT_EQ(Record.ServiceStatus(), ssActive);

  Record.Stop();
  EXPECT_EQ(Fake.CountCalls("Control"), 1u);
  EXPECT_EQ(Record.ServiceStatus(), ssStopped) << "a stopping service no longer runs";
  EXPECT_EQ(Questions(), 3u);  // the reading, the stop's own check, the reading after it

  // Start makes its own status question, finds a state other than stopped and sends no request,
  // yet still clears the cache so the following reading asks again.
  Record.Start();
  EXPECT_EQ(Fake.CountCalls("Start"), 0u) << "a stopping service is not stopped yet: no start request";
  EXPECT_EQ(Record.ServiceStatus(), ssStopped);
  EXPECT_EQ(Questions(), 5u) << "Start still invalidated the cache";
}

// Nothing is cached here: each reading makes two configuration questions, so two readings give
// four, and a machine the fake does not know yields an empty path.
TEST_F(ServiceRecordTest, ExeNameAsksTheManagerOnEveryReading) {
  EXPECT_EQ(Record.ExeName(), "C:\\svc.exe");
  EXPECT_EQ(Record.ExeName(), "C:\\svc.exe");
  EXPECT_EQ(Fake.CountCalls("QueryConfig"), 4u);
  TService unreachable;
  unreachable.SetMachine("nowhere").SetServiceName("Svc");
  EXPECT_EQ(unreachable.ExeName(), "");
}

}  // namespace
}  // namespace zelkor
