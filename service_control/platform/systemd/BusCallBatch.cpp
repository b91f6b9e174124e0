// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/systemd/BusCallBatch.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/systemd/SdBusCalls.h"
#include "platform/systemd/SystemdCalls.h"
#include "platform/systemd/SystemdNames.h"

namespace zelkor {

// One call's record. It is held through a unique_ptr so its address stays fixed while FCalls
// grows. That address is the userdata sd-bus hands back to OnReply.
struct TBusCallBatch::TPendingCall {
  TBusCallBatch* Batch = nullptr;
  TSdBusMessagePtr Call;  // until it is sent
  std::chrono::microseconds AnswerTimeout{};
  // Held for as long as the record lives. The destructor drops every slot before any record goes.
  TSdBusSlotPtr Slot;
  TSdBusMessagePtr Reply;
  std::string ErrorName;
  std::string ErrorMessage;
  // Set once per call, either by OnReply or by a failed send. It keeps a second callback from
  // counting the same call again.
  bool Answered = false;
};

TBusCallBatch::TBusCallBatch(TBusConnection& connection) : FConnection(connection) {}

// Slots are released before the calls' records, so no late answer reaches a freed record.
TBusCallBatch::~TBusCallBatch() {
  for (const std::unique_ptr<TPendingCall>& call : FCalls) call->Slot.reset();
}

// The sd-bus callback for every call. It frees one place in flight so that SendWaiting can send
// the next waiting call. On success it takes its own reference to the reply, so the reply outlives
// the callback. It returns 0 whatever the answer was.
int TBusCallBatch::OnReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* call = static_cast<TPendingCall*>(userdata);
  if (call->Answered) return 0;
  call->Answered = true;
  --call->Batch->FInFlight;
  if (!sd_bus_message_is_method_error(reply, nullptr)) {
    call->Reply.reset(sd_bus_message_ref(reply));
    return 0;
  }
  // The peer's words, bounded: they may reach the user.
  if (const sd_bus_error* error = sd_bus_message_get_error(reply); error != nullptr) {
    // A longer name or message keeps only its first 256 bytes. For example, a 1000-byte message
    // keeps 256.
    constexpr std::size_t MaxErrorText = 256;
    if (error->name != nullptr) call->ErrorName = std::string(error->name).substr(0, MaxErrorText);
    if (error->message != nullptr) call->ErrorMessage = std::string(error->message).substr(0, MaxErrorText);
  }
  return 0;
}

// The index is the call's position in FCalls, and it never changes. The third Send gives 2.
// SendWaiting may put the call on the bus at once.
std::size_t TBusCallBatch::Send(TSdBusMessagePtr message, std::chrono::microseconds answerTimeout) {
  auto call = std::make_unique<TPendingCall>();
  call->Batch = this;
  call->Call = std::move(message);
  call->AnswerTimeout = answerTimeout;
  const std::size_t index = FCalls.size();
  FCalls.push_back(std::move(call));
  SendWaiting();
  return index;
}

void TBusCallBatch::SendNow(TPendingCall& call) {
  // Moving the message out leaves call.Call empty, so a record is never sent twice. A null message
  // counts as a failed send.
  const TSdBusMessagePtr message = std::move(call.Call);
  sd_bus_slot* slot = nullptr;
  if (message && sd_bus_call_async(FConnection.Bus(), &slot, message.get(), &TBusCallBatch::OnReply, &call,
                                   static_cast<std::uint64_t>(call.AnswerTimeout.count())) >= 0) {
    call.Slot.reset(slot);
    ++FInFlight;
    FPeakInFlight = std::max(FPeakInFlight, FInFlight);
  } else {
    // FInFlight is left as it was, so Progress can still finish. FSendFailed turns the batch's
    // outcome into Refused.
    call.Answered = true;
    FSendFailed = true;
  }
}

// FNextToSend only moves forward, so calls go out once each, in the order Send took them. With 200
// calls and room for 120, the first 120 go at once and the other 80 go as answers come in.
void TBusCallBatch::SendWaiting() {
  while (FNextToSend < FCalls.size() && FInFlight < MaxInFlight) SendNow(*FCalls[FNextToSend++]);
}

std::size_t TBusCallBatch::SendGetProperty(const char* path, const char* interface, const char* property) {
  return Send(NewSdBusCall(FConnection.Bus(), systemd::GetPropertyCall(path, interface, property)));
}

// sd_bus_process does one piece of work per call. A positive result loops for more. Zero means
// nothing more can happen without waiting, which gives nothing to the caller. The loop ends only
// when every call has been sent and answered.
std::optional<TBusOutcome> TBusCallBatch::Progress() {
  for (;;) {
    SendWaiting();
    if (FInFlight == 0 && FNextToSend == FCalls.size()) break;
    const int processed = sd_bus_process(FConnection.Bus(), nullptr);
    if (processed < 0) return FConnection.ClassifyFailure(processed);
    if (processed == 0) return std::nullopt;
  }
  // A connection that breaks answers every call still in flight with an error of its own making.
  if (sd_bus_is_open(FConnection.Bus()) <= 0) return FConnection.ClassifyFailure(-ENOTCONN);
  // An error answer still counts as an answer, so only a call that never went out makes the batch
  // Refused.
  if (FSendFailed) return TBusOutcome::Refused;
  return TBusOutcome::Ok;
}

// The deadline is fixed once, and each sd_bus_wait gets only what is left. With a 10 s timeout and
// 4 s spent, the next wait is at most 6 s. Running out is reported as ETIMEDOUT, which marks the
// connection failed.
TBusOutcome TBusCallBatch::Wait(std::chrono::microseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const std::optional<TBusOutcome> outcome = Progress()) return *outcome;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return FConnection.ClassifyFailure(-ETIMEDOUT);
    const int waited = sd_bus_wait(FConnection.Bus(), static_cast<std::uint64_t>(left.count()));
    if (waited < 0) return FConnection.ClassifyFailure(waited);
  }
}

std::pair<std::string, std::string> TBusCallBatch::ErrorOf(std::size_t index) const {
  // An index that Send never gave yields two empty strings.
  if (index >= FCalls.size()) return {};
  return {FCalls[index]->ErrorName, FCalls[index]->ErrorMessage};
}

// The message stays owned by the batch and lives as long as the batch does.
sd_bus_message* TBusCallBatch::Reply(std::size_t index) const {
  return index < FCalls.size() ? FCalls[index]->Reply.get() : nullptr;
}

}  // namespace zelkor
