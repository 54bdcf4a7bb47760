// The root cursor: an arrow with the time beside it, rebuilt once a second
// by the clock thread; the plain left pointer without thread support.
#pragma once

#include <X11/X.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>

struct ORV_Display;

struct ORV_PointerState {
  // The clock thread. It waits on `wake` until the next whole second; a stop
  // (`quit`) wakes it at once and it ends, leaving its last cursor defined.
  // Guarded by `lock`, which it never holds while talking to the server.
  std::mutex lock;
  std::condition_variable wake;
  std::thread pointer_thread;
  bool quit = false;
  // The cursor defined on the root (the clock's, on its own connection, or
  // the left pointer).
  Cursor pointer_cursor = None;
  // Pictures the clock has defined so far, and what the last one showed.
  unsigned long pictures = 0;
  int shown_hour = 0, shown_minute = 0;
  bool shown_colon = false;
  // The last picture made again on the display's connection when the thread
  // ends: the root keeps showing it after the thread's connection is gone.
  // The display thread's alone.
  Cursor kept_cursor = None;

  ORV_PointerState() = default;
  ORV_PointerState(const ORV_PointerState&) = delete;
  ORV_PointerState& operator=(const ORV_PointerState&) = delete;
  // Stops and joins the clock thread.
  ~ORV_PointerState();
};

// ---- The cursor's picture, independent of X ----

// A one-bit image as X bitmap data: rows padded to whole bytes, least
// significant bit first.
struct ORV_ClockGlyph {
  int width, height;
  const unsigned char* source;
  const unsigned char* mask;
};
// The arrow (16 x 16), the digits and the colon (9 x 12 each).
const ORV_ClockGlyph& ORV_ClockArrow();
const ORV_ClockGlyph& ORV_ClockDigit(int digit);
const ORV_ClockGlyph& ORV_ClockColon();

// The whole cursor, 63 x 28: the arrow at 0, 0 and hh:mm at y 16 (the
// hour's digits at x 16 and 26, the colon at 35, the minute's at 44 and 54).
constexpr int ORV_CLOCK_WIDTH = 63, ORV_CLOCK_HEIGHT = 28;
constexpr int ORV_CLOCK_ROW_BYTES = (ORV_CLOCK_WIDTH + 7) / 8;
constexpr int ORV_CLOCK_HOT_X = 1, ORV_CLOCK_HOT_Y = 1;
struct ORV_ClockPicture {
  std::array<unsigned char, ORV_CLOCK_ROW_BYTES * ORV_CLOCK_HEIGHT> source{}, mask{};
};
ORV_ClockPicture ORV_ComposeClock(int hour, int minute, bool colon);
// One bit of X bitmap data.
bool ORV_BitmapBit(const unsigned char* data, int width, int x, int y);

// Starts the clock thread (without thread support, defines the left
// pointer); 0, or -1 when the thread cannot be created.
int ORV_PointerInit(ORV_Display* d);
// Stops the clock thread and waits until it has ended: before the process
// image is replaced by another program (the switch of the root menu).
void ORV_TerminatePointerThread(ORV_Display* d);
