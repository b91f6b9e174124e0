// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A byte stream that hands out prepared bytes, a few at a time, and then ends or falls silent;
// it keeps what the client writes.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "dbus/ByteStream.h"

namespace zelkor::testing {

// Reads hand out the prepared input in order, in pieces no larger than the chunk size; writes are
// kept in Written unless FailWrites was called, and a failed write keeps nothing.
class TScriptedByteStream : public TByteStream {
 public:
  // Chooses what a read reports once every prepared byte is taken: Ended, or TimedOut, as a peer
  // that stays connected and says nothing.
  enum class TAfter { Ends, FallsSilent };

  void Add(std::string_view text) { FInput.insert(FInput.end(), text.begin(), text.end()); }
  void Add(std::span<const std::uint8_t> bytes) { FInput.insert(FInput.end(), bytes.begin(), bytes.end()); }
  void SetChunkBytes(std::size_t bytes) { FChunkBytes = bytes; }
  void SetAfter(TAfter after) { FAfter = after; }
  void FailWrites() { FWritesFail = true; }
  const std::vector<std::uint8_t>& Written() const { return FWritten; }
  std::size_t Unread() const { return FInput.size() - FPosition; }

  TStreamResult Read(std::span<std::uint8_t> buffer, std::size_t& received, TDeadline) override {
    // Nothing is given and received is left as it was unless the result is Ok; the deadline is
    // never waited on.
    if (FPosition == FInput.size()) return FAfter == TAfter::Ends ? TStreamResult::Ended : TStreamResult::TimedOut;
    // With 10 bytes prepared, chunks of 4 and a 16-byte buffer, the reads give 4, 4 and 2 bytes,
    // and the fourth read reports the chosen end.
    received = std::min({buffer.size(), FChunkBytes, FInput.size() - FPosition});
    std::copy_n(FInput.begin() + static_cast<std::ptrdiff_t>(FPosition), received, buffer.begin());
    FPosition += received;
    return TStreamResult::Ok;
  }

  TStreamResult Write(std::span<const std::uint8_t> bytes, TDeadline) override {
    if (FWritesFail) return TStreamResult::Failed;
    FWritten.insert(FWritten.end(), bytes.begin(), bytes.end());
    return TStreamResult::Ok;
  }

 private:
  std::vector<std::uint8_t> FInput;
  std::size_t FPosition = 0;
  std::size_t FChunkBytes = 65536;
  TAfter FAfter = TAfter::Ends;
  bool FWritesFail = false;
  std::vector<std::uint8_t> FWritten;
};

}  // namespace zelkor::testing
