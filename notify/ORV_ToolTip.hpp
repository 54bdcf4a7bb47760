// Tooltips: shown at once, or after a delay by a thread that a leave cancels.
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

struct ORV_ToolTipState : ORV_Worker {
  ORV_Color font_color;
  Window tooltip_window = None;
  Font tooltip_font = None;
  XFontStruct* tooltip_font_info = nullptr;
  ORV_ClientFont tip_font;  // the texts, in any script
  GC tooltip_gc = nullptr;
  int tooltip_height = 0;  // the font's ascent plus descent plus 5
  bool mapped = false;     // the tooltip is on show (display thread and delay thread, under x_lock)
  std::string shown;       // its text, drawn again when exposed (under x_lock)

  // The delay thread: one long-lived thread per screen, asleep on `wake`
  // until a delayed tooltip is asked for. The request is a copy of the text
  // and the place, and the time it is due; a hide or a newer request
  // replaces it at once, and the thread shows a request only while it is
  // still the pending one (checked under x_lock, which every showing and
  // hiding holds). The worker's lock guards the request; it comes after
  // x_lock.
  struct Request {
    std::string text;
    int x = 0, y = 0;
    std::chrono::system_clock::time_point due;
  };
  std::optional<Request> pending;

  ORV_ToolTipState() = default;
  ORV_ToolTipState(const ORV_ToolTipState&) = delete;
  ORV_ToolTipState& operator=(const ORV_ToolTipState&) = delete;
  // Stops and joins the delay thread.
  ~ORV_ToolTipState();
};

// Builds the tooltip window; returns 1.
int ORV_InitToolTip(ORV_Display* d);
// Shows the tooltip with the text at the root position at once.
void ORV_MapToolTip(ORV_Display* d, const char* text, int x, int y);
// With thread support, shows it after delay seconds unless cancelled first
// (the wall clock's whole seconds: between delay - 1 and delay seconds).
void ORV_ToolTipTimed(ORV_Display* d, const char* text, int x, int y, int delay);
// Cancels a pending delayed tooltip and hides the tooltip.
void ORV_UnmapToolTip(ORV_Display* d);
// Events of the tooltip window: without backing store, what a window or a
// sliding banner uncovers is drawn again.
void ORV_Dispatch_ToolTip(ORV_Display* d, XEvent* ev);

// ---- Pure helpers (no display) ----

// Where a tooltip width x height asked for at x, y goes on a screen_w x
// screen_h screen: never at a negative coordinate, never past the bottom,
// and against the right edge when it would come within 10 pixels of it.
struct ORV_ToolTipPlace {
  int x = 0, y = 0;
  bool operator==(const ORV_ToolTipPlace&) const = default;
};
ORV_ToolTipPlace ORV_ToolTipPlaceFor(int x, int y, int width, int height, int screen_w,
                                     int screen_h);
