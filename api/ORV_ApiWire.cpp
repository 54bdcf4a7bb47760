/*
 * Carries the protocol's numbers and strings over a socket without ever waiting past a deadline.
 * Read and Write move exactly n bytes or report 0, and the integer, string and request functions
 * are built on them. The caller makes one ORV_WireTimes per message and it is passed down
 * unchanged, so all parts of the message share the same deadline. After a failed read the position
 * in the stream is unknown, and the connection can no longer be used for further requests.
 */
#include "api/ORV_ApiWire.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "api/ORV_ApiCode.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, rounded up; -1 without one.
int Remaining(Clock::time_point deadline) {
  // poll takes -1 as a wait without end.
  if (deadline == Clock::time_point::max()) return -1;
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounding down would turn the last 0.3 ms into 0, and the callers would spin through polls that
  // do not wait.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // The cap keeps a very distant deadline within the int that poll takes.
  return ms > 1 << 30 ? 1 << 30 : static_cast<int>(ms);
}

bool Passed(Clock::time_point deadline) {
  return deadline != Clock::time_point::max() && Clock::now() >= deadline;
}

// Waits for the socket to be ready; false when the deadline came first.
bool WaitReady(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p = {socket, events, 0};
    // The time left is worked out anew on each round, so signals cannot lengthen the wait.
    const int r = poll(&p, 1, Remaining(deadline));
    // An error or a hang-up also counts as ready; the receive or send that follows finds out which
    // it is.
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // the receive or send reports it
  }
}

// The second chance: a pause that never outlasts the deadline.
void Pause(const ORV_WireTimes& t) {
  int ms = t.pause_ms;
  const int left = Remaining(t.deadline);
  // Without a deadline left is -1 and the pause keeps its full length.
  if (left >= 0 && left < ms) ms = left;
  if (ms > 0) poll(nullptr, 0, ms);
}

void Tell(const ORV_WireLog& log, const char* message) {
  if (log) log(message);
}

}  // namespace

ORV_WireTimes ORV_WireTimes::For(std::chrono::milliseconds budget, int pause_ms) {
  ORV_WireTimes t;
  // The deadline is a fixed point in time, so the budget starts running here and not at the first
  // read.
  t.deadline = Clock::now() + budget;
  t.pause_ms = pause_ms;
  return t;
}

// Shifting puts the lowest byte first whatever the machine's own order: 258 becomes 02 01 00 00.
void ORV_PutInt32(int32_t value, unsigned char out[4]) {
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; i++) out[i] = static_cast<unsigned char>(u >> (8 * i));
}

int32_t ORV_GetInt32(const unsigned char in[4]) {
  uint32_t u = 0;
  // The byte is widened to unsigned before the shift, since a high bit moved to the top of a
  // signed int would overflow. Four bytes of FF give -1.
  for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

void ORV_AppendInt(std::string* out, int32_t value) {
  unsigned char b[4];
  ORV_PutInt32(value, b);
  out->append(reinterpret_cast<const char*>(b), 4);
}

void ORV_AppendString(std::string* out, std::string_view s) {
  // The length counts bytes and no terminator follows: "abc" is 03 00 00 00 and then the three
  // letters.
  ORV_AppendInt(out, static_cast<int32_t>(s.size()));
  out->append(s);
}

int Read(int socket, void* buffer, int n, const ORV_WireTimes& times) {
  if (n <= 0) return 0;
  char* p = static_cast<char*>(buffer);
  int got = 0;
  bool retry = true;
  while (got < n) {
    // Checked on every round, even when data is ready; otherwise a peer sending a byte at a time
    // could hold the caller past the deadline.
    if (Passed(times.deadline) || !WaitReady(socket, POLLIN, times.deadline)) return 0;
    // Readiness can be gone by the time of the call, so the receive itself must not block either.
    const ssize_t k = recv(socket, p + got, static_cast<size_t>(n - got), MSG_DONTWAIT);
    if (k > 0) {
      got += static_cast<int>(k);
      retry = true;
      continue;
    }
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    // Reached at the end of the stream or on a real error. One further attempt is made after a
    // pause, and any data that arrives earns a new one.
    if (!retry) return 0;
    retry = false;
    Pause(times);
  }
  return n;
}

int Write(int socket, const void* buffer, int n, const ORV_WireTimes& times) {
  if (n <= 0) return 0;
  const char* p = static_cast<const char*>(buffer);
  int sent = 0;
  while (sent < n) {
    if (Passed(times.deadline) || !WaitReady(socket, POLLOUT, times.deadline)) return 0;
    // Without MSG_NOSIGNAL a panel that has gone would raise SIGPIPE, which by default ends the
    // process. Unlike Read, a failed send gets no second attempt.
    const ssize_t k =
        send(socket, p + sent, static_cast<size_t>(n - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (k < 1) return 0;
    sent += static_cast<int>(k);
  }
  return n;
}

int ORV_ReadInt(int socket, int32_t* value, const ORV_WireTimes& times) {
  unsigned char b[4];
  if (Read(socket, b, 4, times) != 4) return -1;
  *value = ORV_GetInt32(b);
  return 0;
}

int ORV_WriteInt(int socket, int32_t value, const ORV_WireTimes& times) {
  unsigned char b[4];
  ORV_PutInt32(value, b);
  return Write(socket, b, 4, times) == 4 ? 0 : -1;
}

int ReadString(int socket, std::string* out, const ORV_WireTimes& times, const ORV_WireLog& log) {
  int32_t length = 0;
  // The length comes from the peer, so it is checked before any memory is set aside for it.
  if (ORV_ReadInt(socket, &length, times) != 0 || length < 0 || length > ORV_API_STRING_MAX) {
    Tell(log, "Error while reading string lenght");
    return -1;
  }
  out->assign(static_cast<size_t>(length), '\0');
  if (length > 0 && Read(socket, out->data(), length, times) != length) {
    // The caller gets an empty string rather than one partly filled with zeros.
    out->clear();
    Tell(log, "Error while reading string data");
    return -1;
  }
  return 0;
}

int WriteString(int socket, std::string_view s, const ORV_WireTimes& times,
                const ORV_WireLog& log) {
  const int length = static_cast<int>(s.size());
  if (ORV_WriteInt(socket, length, times) != 0) {
    Tell(log, "Error while sending string lenght");
    return -1;
  }
  // The empty string is its length word alone.
  if (length > 0 && Write(socket, s.data(), length, times) != length) {
    Tell(log, "Error while sending string data");
    return -1;
  }
  return 0;
}

int ORV_ApiKnownCode(int32_t code) {
  // Requests are 0 to 24, 100 and 102. AckOk and AckError travel only towards the panel, so 103
  // and 104 are unknown here.
  return (code >= ChangeResource && code <= StartupHintOff) || code == AskForInfos ||
         code == CloseRequest;
}

ORV_ApiReadStatus ORV_ApiReadRequest(int socket, const ORV_WireTimes& times,
                                     ORV_ApiRequest* request, const ORV_WireLog& log) {
  *request = ORV_ApiRequest{};
  // The code is stored in the request even when its fields then fail, and the dispatcher picks its
  // message by it.
  if (ORV_ReadInt(socket, &request->code, times) != 0) {
    Tell(log, "Error while reading message header");
    return ORV_ApiReadStatus::kNoHeader;
  }
  if (!ORV_ApiKnownCode(request->code)) return ORV_ApiReadStatus::kUnknown;
  auto number = [&](int32_t* v, const char* message) {
    if (ORV_ReadInt(socket, v, times) == 0) return true;
    Tell(log, message);
    return false;
  };
  // A failure leaves two log lines: ReadString tells which part was missing, this one what the
  // text was for.
  auto text = [&](const char* message) {
    if (ReadString(socket, &request->text, times, log) == 0) return true;
    Tell(log, message);
    return false;
  };
  bool ok = true;
  switch (request->code) {
    case ChangeResource:
      ok = text("Error while reading resources");
      break;
    case NbScreens:
      ok = number(&request->a, "Api error on screen numbers");
      break;
    case WorkspaceName:
      // The fields are read in the order they have on the wire, and && stops at the first that
      // fails, so no bytes are taken for the wrong field.
      ok = number(&request->a, "Api error on screen number") &&
           text("Error while reading workspace name");
      break;
    case TransitionSteps:
      ok = number(&request->a, "Api error on transition steps");
      break;
    case SetPanelCoord:
      ok = number(&request->a, "Unable to get x coordinate") &&
           number(&request->b, "Unable to get y coordinate");
      break;
    case Background:
      ok = number(&request->a, "Api error on screen number") &&
           text("Error while reading background");
      break;
    case SetPanelWidth:
      ok = number(&request->a, "Api error on panel width");
      break;
    default:
      break;
  }
  return ok ? ORV_ApiReadStatus::kOk : ORV_ApiReadStatus::kNoFields;
}

bool ORV_ApiTextAllowed(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20. As unsigned
    // they pass, so UTF-8 names are accepted, while tab, newline and DEL are refused.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return false;
  }
  return true;
}
