// SPDX-License-Identifier: GPL-3.0-or-later
#include "Service.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "ServiceUtils.h"

namespace zelkor {
namespace {

std::int64_t CacheLifetimeSeconds = DefaultStateCacheSeconds;

std::int64_t WholeMilliseconds(TDateTime moment) { return std::llround(moment * 86400000.0); }

// Whole seconds between two moments, in either direction: a clock set back counts like one set ahead.
std::int64_t SecondsBetween(TDateTime a, TDateTime b) {
  return std::llabs(WholeMilliseconds(a) - WholeMilliseconds(b)) / 1000;
}

}  // namespace

void SetStateCacheSeconds(std::int64_t seconds) { CacheLifetimeSeconds = seconds; }

TService& TService::SetServiceDescription(const std::string& Value) {
  FServiceDescription = Value;
  return *this;
}

TService& TService::SetServiceName(const std::string& Value) {
  FServiceName = Value;
  return *this;
}

TService& TService::SetMachine(const std::string& Value) {
  FMachine = Value;
  return *this;
}

bool TService::StatusIsStale() const {
  return SecondsBetween(LocalNow(), FVerificationTime) >= CacheLifetimeSeconds;
}

void TService::TakeRunningAnswer(bool running, TDateTime askedAt) {
  FStatus = running ? ssActive : ssStopped;
  FVerificationTime = askedAt;
}

bool TService::TakePushedAnswer(bool running, TDateTime at) {
  const TServiceStatus before = FStatus;
  const bool held = FVerificationTime != 0;
  TakeRunningAnswer(running, at);
  return !held || FStatus != before;
}

namespace {
thread_local bool CachedStatesOnly = false;
}  // namespace

TCachedStatesOnly::TCachedStatesOnly() : FOuter(std::exchange(CachedStatesOnly, true)) {}

TCachedStatesOnly::~TCachedStatesOnly() { CachedStatesOnly = FOuter; }

TServiceStatus TService::ServiceStatus() {
  if (CachedStatesOnly || !StatusIsStale()) return FStatus;

  TServiceStatus answer = ssUnknown;
  try {
    answer = IsServiceRunning(FMachine, FServiceName) ? ssActive : ssStopped;
  } catch (...) {
    // A failure raised while asking (an exhausted resource) is an answer of its own, cached like
    // any other; it must not reach the user interface.
    answer = ssUnknown;
  }
  FStatus = answer;
  // Stamped after the question, so a slow manager does not shorten the cache's life.
  FVerificationTime = LocalNow();
  return answer;
}

std::string TService::ExeName() const { return QueryServiceExePath(FMachine, FServiceName); }

std::optional<TManagerTrouble> TService::Start() {
  TRequestAnswer answer = RequestServiceStart(FMachine, FServiceName);
  FVerificationTime = 0;
  return std::move(answer.Refusal);
}

std::optional<TManagerTrouble> TService::Stop() {
  TRequestAnswer answer = RequestServiceStop(FMachine, FServiceName);
  FVerificationTime = 0;
  return std::move(answer.Refusal);
}

}  // namespace zelkor
