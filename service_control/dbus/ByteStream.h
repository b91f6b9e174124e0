// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The byte stream the D-Bus client talks over: a socket here, the pipes of an ssh client on
// Windows. Every read and write carries the caller's deadline, so that a silent peer costs at most
// the time the caller allowed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace zelkor {

using TDeadline = std::chrono::steady_clock::time_point;

enum class TStreamResult {
  Ok,
  Ended,     // the peer closed its end
  TimedOut,  // the deadline passed first
  Failed,    // any other fault of the transport
};

class TByteStream {
 public:
  virtual ~TByteStream() = default;
  // Reads at least one and at most buffer.size() bytes; received tells how many (Ok only).
  virtual TStreamResult Read(std::span<std::uint8_t> buffer, std::size_t& received, TDeadline deadline) = 0;
  // Writes every byte of bytes, or fails.
  virtual TStreamResult Write(std::span<const std::uint8_t> bytes, TDeadline deadline) = 0;
};

}  // namespace zelkor
