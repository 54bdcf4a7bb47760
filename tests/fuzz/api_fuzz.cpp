// The dispatcher's reading of requests over arbitrary bytes from a peer:
// every request takes exactly the fields of its code, nothing is allocated
// beyond the string limit, and the stream ends cleanly however it is cut.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "api/ORV_ApiWire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Whatever fits in the socket's buffer at once.
  if (size > 65536) return 0;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  int buffer = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  size_t sent = 0;
  while (sent < size) {
    const ssize_t k = write(fds[1], data + sent, size - sent);
    if (k <= 0) break;
    sent += static_cast<size_t>(k);
  }
  close(fds[1]);
  // No pause for the second chance: the peer has gone for good.
  ORV_WireTimes times;
  times.pause_ms = 0;
  size_t consumed = 0, messages = 0;
  const ORV_WireLog log = [&](const char*) { messages++; };
  for (;;) {
    ORV_ApiRequest r;
    const ORV_ApiReadStatus status = ORV_ApiReadRequest(fds[0], times, &r, log);
    if (status == ORV_ApiReadStatus::kNoHeader || status == ORV_ApiReadStatus::kNoFields) break;
    if (r.text.size() > static_cast<size_t>(ORV_API_STRING_MAX)) __builtin_trap();
    if (status == ORV_ApiReadStatus::kUnknown && ORV_ApiKnownCode(r.code)) __builtin_trap();
    if (status == ORV_ApiReadStatus::kOk && !ORV_ApiKnownCode(r.code)) __builtin_trap();
    // Exactly the fields of its code.
    size_t length = 4;
    switch (r.code) {
      case 0: length += 4 + r.text.size(); break;                 // theme directory
      case 9: case 11: case 15: length += 4; break;               // one number
      case 10: case 14: length += 8 + r.text.size(); break;       // index and text
      case 13: length += 8; break;                                // x and y
      default: break;
    }
    consumed += length;
    if (consumed > sent) __builtin_trap();
    ORV_ApiTextAllowed(r.text);
  }
  close(fds[0]);
  (void)messages;
  return 0;
}
