// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One D-Bus message: its header fields and its body, encoded for sending and decoded from the bytes
// of one whole message as they came.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dbus/DBusMarshal.h"
#include "dbus/DBusValue.h"

namespace zelkor {

enum class TDBusMessageType : std::uint8_t {
  MethodCall = 1,
  MethodReturn = 2,
  Error = 3,
  Signal = 4,
};

struct TDBusMessage {
  TDBusMessageType Type = TDBusMessageType::MethodCall;
  std::uint8_t Flags = 0;
  std::uint32_t Serial = 0;
  std::uint32_t ReplySerial = 0;  // 0: none
  std::string Path;
  std::string Interface;
  std::string Member;
  std::string ErrorName;
  std::string Destination;
  std::string Sender;
  std::string BodySignature;
  std::vector<TDBusValue> Body;
};

// Flags of a message's header.
inline constexpr std::uint8_t DBusFlagAllowInteractiveAuthorization = 0x4;

// The fixed start of every message: byte order, type, flags, version, body length, serial and the
// length of the header field array.
inline constexpr std::size_t DBusFixedHeaderBytes = 16;

// Little-endian bytes of message (Serial set by the caller).
std::vector<std::uint8_t> EncodeDBusMessage(const TDBusMessage& message);

struct TDBusFrameSize {
  TDBusReadFault Fault = TDBusReadFault::None;
  std::size_t Bytes = 0;  // of the whole message, when Fault is None
};

// The length of the whole message that starts with these DBusFixedHeaderBytes bytes, checked against
// D-Bus's rules and MaximumReplyMessageBytes before the rest is read.
TDBusFrameSize DBusMessageSize(std::span<const std::uint8_t> fixedHeader);

// Decodes the bytes of one whole message (DBusMessageSize of its start). None: message holds it.
TDBusReadFault DecodeDBusMessage(std::span<const std::uint8_t> bytes, TDBusMessage& message);

}  // namespace zelkor
