// The control protocol's framing: little-endian int32 words and counted
// strings over the panel's socket, and the reading of one whole request.
// Plain descriptors and values only, so it is tested (and fuzzed) without
// a display.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// How long a peer may take. Once a message's code has come, all of its
// fields must follow within `deadline`: a panel that stops in the middle of
// a message cannot hold the display thread for longer. `pause_ms` is the
// second chance a receive that found nothing gets.
struct ORV_WireTimes {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  int pause_ms = 500;
  // The usual limit, from now on.
  static ORV_WireTimes For(std::chrono::milliseconds budget, int pause_ms = 500);
};

// A message's fields, and what the window manager writes back, get this long.
constexpr std::chrono::milliseconds ORV_API_MESSAGE_TIME{2000};
// The longest string a request may carry: a path. A longer length word is
// refused before anything is allocated.
constexpr int32_t ORV_API_STRING_MAX = 4096;

// Where the failures of the reading primitives are told (the window manager
// logs them; the fuzz target counts them).
using ORV_WireLog = std::function<void(const char* message)>;

// Receives exactly n bytes: n, or 0 when they cannot be had (the peer closed
// or failed twice in a row, with a pause between; or the deadline passed).
int Read(int socket, void* buffer, int n, const ORV_WireTimes& times = {});
// Sends exactly n bytes: n, or 0 as soon as one send gives less than one
// byte (also n == 0, and a peer that takes nothing until the deadline).
int Write(int socket, const void* buffer, int n, const ORV_WireTimes& times = {});
// A length word and that many bytes. -1 after logging "Error while reading
// string lenght" (missing, negative or above ORV_API_STRING_MAX) or "Error
// while reading string data".
int ReadString(int socket, std::string* out, const ORV_WireTimes& times = {},
               const ORV_WireLog& log = {});
// -1 after logging "Error while sending string lenght" or "... data".
int WriteString(int socket, std::string_view s, const ORV_WireTimes& times = {},
                const ORV_WireLog& log = {});
// One int32 each way: 0, or -1.
int ORV_ReadInt(int socket, int32_t* value, const ORV_WireTimes& times = {});
int ORV_WriteInt(int socket, int32_t value, const ORV_WireTimes& times = {});

// 1 for a code the dispatcher has an operation for (0..24, 100, 102).
int ORV_ApiKnownCode(int32_t code);

// One request as it came, with the fields its code implies.
struct ORV_ApiRequest {
  int32_t code = -1;
  int32_t a = 0, b = 0;  // index, count, steps, width or x; y
  std::string text;      // name, file name or theme directory
};

enum class ORV_ApiReadStatus {
  kOk,
  kNoHeader,   // the code did not come: the peer has gone
  kUnknown,    // a code without an operation: nothing else was read
  kNoFields,   // its fields did not come; the stream cannot be trusted
};

// Reads one request: the code, then exactly the fields of its code. Each
// failure is logged in order: the primitive's message, then the
// operation's own ("Api error on screen number", ...).
ORV_ApiReadStatus ORV_ApiReadRequest(int socket, const ORV_WireTimes& times,
                                     ORV_ApiRequest* request, const ORV_WireLog& log);

// Whether a text may go into ~/.Xdefaults: nothing below a blank, and no
// DEL. A line break would start a resource line of the sender's choosing.
bool ORV_ApiTextAllowed(std::string_view text);

// Little-endian int32, whatever the host's order.
void ORV_PutInt32(int32_t value, unsigned char out[4]);
int32_t ORV_GetInt32(const unsigned char in[4]);
// A reply put together before it is sent in one piece.
void ORV_AppendInt(std::string* out, int32_t value);
void ORV_AppendString(std::string* out, std::string_view s);
