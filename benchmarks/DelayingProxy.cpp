// SPDX-License-Identifier: GPL-3.0-or-later
// A TCP relay for ssh's ProxyCommand that holds every chunk of data for a fixed time in each
// direction, so that a loopback connection behaves like one with a round-trip time of twice the
// delay. Bandwidth is not limited. Usage: zsm-delaying-proxy DELAY_MS HOST PORT
//
// Standard input goes to the host, what the host sends goes to standard output; the relay ends when
// either side closes and everything held has been delivered.

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

struct THeldChunk {
  TClock::time_point Due;
  std::string Bytes;
};

// One direction of the relay.
struct TDirection {
  int From;
  int To;
  bool Open = true;  // From has not reached its end yet
  std::deque<THeldChunk> Held;
};

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

int ConnectTo(const char* host, const char* port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, port, &hints, &found) != 0) return -1;
  int connected = -1;
  for (addrinfo* candidate = found; candidate != nullptr && connected < 0; candidate = candidate->ai_next) {
    const int fd = socket(candidate->ai_family, candidate->ai_socktype, candidate->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0) {
      // The relay stands for a network path, not for an end of the connection: it must not hold
      // small writes back on its own (Nagle's algorithm against the peer's delayed ACKs).
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      connected = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(found);
  return connected;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DELAY_MS HOST PORT\n", argv[0]);
    return 2;
  }
  const std::chrono::milliseconds delay(std::atoi(argv[1]));
  const int peer = ConnectTo(argv[2], argv[3]);
  if (peer < 0) {
    std::perror("zsm-delaying-proxy: connect");
    return 1;
  }
  TDirection directions[2] = {{STDIN_FILENO, peer, true, {}}, {peer, STDOUT_FILENO, true, {}}};
  std::vector<char> buffer(65536);

  for (;;) {
    const auto now = TClock::now();
    int timeoutMs = -1;
    bool anythingLeft = false;
    for (TDirection& direction : directions) {
      while (!direction.Held.empty() && direction.Held.front().Due <= now) {
        if (!WriteAll(direction.To, direction.Held.front().Bytes)) return 0;
        direction.Held.pop_front();
      }
      if (!direction.Held.empty()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(direction.Held.front().Due - now).count();
        timeoutMs = timeoutMs < 0 ? static_cast<int>(wait) : std::min(timeoutMs, static_cast<int>(wait));
        anythingLeft = true;
      }
      // A side that has ended closes the other's writing half once everything held is delivered.
      if (!direction.Open && direction.Held.empty()) {
        if (direction.To == peer) shutdown(peer, SHUT_WR);
        else close(STDOUT_FILENO);
        return 0;
      }
      anythingLeft = anythingLeft || direction.Open;
    }
    if (!anythingLeft) return 0;

    pollfd watched[2] = {{directions[0].From, POLLIN, 0}, {directions[1].From, POLLIN, 0}};
    if (poll(watched, 2, timeoutMs) < 0 && errno != EINTR) return 1;
    const auto arrived = TClock::now();
    for (int index = 0; index < 2; ++index) {
      if (!directions[index].Open || (watched[index].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t got = read(directions[index].From, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        directions[index].Open = false;
        continue;
      }
      directions[index].Held.push_back({arrived + delay, std::string(buffer.data(), static_cast<std::size_t>(got))});
    }
  }
}
