// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/svcctl/SmbProbe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace zelkor::svcctl {
namespace {

// A Windows machine's manager listens on the SMB port only; the program has no port setting.
constexpr const char* SmbPort = "445";
using TClock = std::chrono::steady_clock;

class TSocket {
 public:
  explicit TSocket(int descriptor) : FDescriptor(descriptor) {}
  ~TSocket() {
    if (FDescriptor >= 0) ::close(FDescriptor);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Get() const { return FDescriptor; }

 private:
  int FDescriptor;
};

// Waits for the events on the socket until the deadline; false when it passes first.
bool WaitFor(int descriptor, short events, TClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
    if (left.count() <= 0) return false;
    pollfd watched{descriptor, events, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool AnswersWithin(const addrinfo& address, TClock::time_point deadline) {
  const TSocket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address.ai_protocol));
  if (socket.Get() < 0) return false;
  if (::connect(socket.Get(), address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS || !WaitFor(socket.Get(), POLLOUT, deadline)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return false;
  }
  const std::vector<std::uint8_t> request = SmbNegotiateRequest();
  if (::send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    return false;
  }
  std::uint8_t answer[8];
  std::size_t received = 0;
  while (received < sizeof answer) {
    if (!WaitFor(socket.Get(), POLLIN, deadline)) return false;
    const ssize_t count = ::recv(socket.Get(), answer + received, sizeof answer - received, 0);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) return false;
    received += static_cast<std::size_t>(count);
  }
  return IsSmbAnswer(answer, received);
}

}  // namespace

std::vector<std::uint8_t> SmbNegotiateRequest() {
  // The NetBIOS session frame (type 0, a 24-bit length), the SMB2 header (64 bytes) and the
  // NEGOTIATE request (36 bytes and two dialects); every field not set here is zero.
  constexpr std::size_t FrameHeader = 4, Header = 64, Request = 36, Dialects = 2;
  std::vector<std::uint8_t> frame(FrameHeader + Header + Request + 2 * Dialects, 0);
  const auto put16 = [&frame](std::size_t at, std::uint16_t value) {
    frame[at] = static_cast<std::uint8_t>(value & 0xFF);
    frame[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  const std::size_t length = frame.size() - FrameHeader;
  frame[1] = static_cast<std::uint8_t>(length >> 16);
  frame[2] = static_cast<std::uint8_t>(length >> 8);
  frame[3] = static_cast<std::uint8_t>(length);
  // Header: signature, structure size, command NEGOTIATE (0) and one credit asked.
  const std::size_t header = FrameHeader;
  frame[header] = 0xFE;
  frame[header + 1] = 'S';
  frame[header + 2] = 'M';
  frame[header + 3] = 'B';
  put16(header + 4, Header);
  put16(header + 14, 1);
  // Request: structure size, dialect count, security mode (signing enabled), then dialects 2.0.2 and
  // 2.1 after the capabilities, client GUID and start time.
  const std::size_t request = FrameHeader + Header;
  put16(request, Request);
  put16(request + 2, Dialects);
  put16(request + 4, 1);
  put16(request + Request, 0x0202);
  put16(request + Request + 2, 0x0210);
  return frame;
}

bool IsSmbAnswer(const std::uint8_t* bytes, std::size_t size) {
  if (size < 8 || bytes[0] != 0) return false;
  return (bytes[4] == 0xFE || bytes[4] == 0xFF) && bytes[5] == 'S' && bytes[6] == 'M' && bytes[7] == 'B';
}

bool SmbServerAnswers(const std::string& server, std::chrono::milliseconds within) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(server.c_str(), SmbPort, &hints, &found) != 0) return false;
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  const TClock::time_point deadline = TClock::now() + within;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    if (AnswersWithin(*address, deadline)) return true;
  }
  return false;
}

}  // namespace zelkor::svcctl
