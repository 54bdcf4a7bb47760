// The status line: a panel with the version text and one message, shown
// until the next message or for a number of seconds.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"

struct ORV_Display;

struct ORV_StatusState : ORV_Worker {
  ORV_Color font_color;
  Window status_window = None;
  Pixmap status_pixmap = None;
  Font status_font = None;
  XFontStruct* status_font_info = nullptr;
  ORV_ClientFont message_font;  // messages name clients, in any script
  int status_line_height = 0;
  GC status_gc = nullptr;
  std::optional<std::string> status_text;  // the message on show, or none

  // The timeout thread. It lives as long as the panel and sleeps on `wake`;
  // a pending timeout is its deadline, and any newer message replaces or
  // clears that deadline at once, so no thread is ever waited for while a
  // message is being shown. Guarded by the worker's lock, taken after x_lock.
  std::optional<std::chrono::system_clock::time_point> deadline;

  ORV_StatusState() = default;
  ORV_StatusState(const ORV_StatusState&) = delete;
  ORV_StatusState& operator=(const ORV_StatusState&) = delete;
  // Stops and joins the timeout thread.
  ~ORV_StatusState();
};

// The panel's size for a line height: 400 wide, three lines plus 16 high.
constexpr int ORV_STATUS_WIDTH = 400;
inline int ORV_StatusHeight(int line_height) { return 3 * line_height + 16; }

// Positions of the drawing, for a font and the widths of the two texts.
struct ORV_StatusLayout {
  int version_x, version_y;
  int sep_white_x1, sep_white_x2, sep_white_y;
  int sep_black_x1, sep_black_x2, sep_black_y;
  int message_x, message_y;
};
ORV_StatusLayout ORV_StatusLayoutFor(int ascent, int descent, int version_width,
                                     int message_width);

// Builds the panel at x, y; returns its drawing context.
GC ORV_InitStatus(ORV_Display* d, int x, int y);
// Shows a message on the status line until the next one.
void ORV_StatusMessage(ORV_Display* d, const char* message);
// Shows a message and hides the status line after the given seconds; does
// nothing without thread support.
void ORV_StatusMessageTimed(ORV_Display* d, const char* message, int seconds);
// Ends a pending timeout, hides the panel and forgets the message.
void ORV_UnmapStatusMessage(ORV_Display* d);
// Draws the panel with a new message, or (null) redraws the stored one.
void ORV_DrawStatus(ORV_Display* d, const char* message);
