// Event routing and the mouse behaviour of every window the manager owns.
#pragma once

#include <X11/Xlib.h>

#include <functional>

#include "core/ORV_Interaction.hpp"

struct ORV_Display;
struct ORV_Window;

void ORV_Dispatch(ORV_Display* d, XEvent* ev);
// Work the handlers leave until the event queue is empty (the status line's
// redraw, the banners' re-arrangement); the main loop calls it before it waits.
void ORV_DispatchIdle(ORV_Display* d);

void ORV_Dispatch_Root(ORV_Display* d, XEvent* ev);
void ORV_Dispatch_Window(ORV_Display* d, XEvent* ev, ORV_Window* win);
void ORV_Dispatch_Title(ORV_Display* d, XEvent* ev, ORV_Window* win);
void ORV_Dispatch_Close(ORV_Display* d, XEvent* ev, ORV_Window* win);
void ORV_Dispatch_To_Bar(ORV_Display* d, XEvent* ev, ORV_Window* win);
void ORV_Dispatch_Iconify(ORV_Display* d, XEvent* ev, ORV_Window* win);
void ORV_Dispatch_Resize_g(ORV_Display* d, XEvent* ev, ORV_Window* win);
void ORV_Dispatch_Resize_d(ORV_Display* d, XEvent* ev, ORV_Window* win);
void ORV_Dispatch_SubWindow(ORV_Display* d, XEvent* ev);

// Pure helpers of the handlers.
// A press and release more than 3 pixels apart in x or y is a drag.
bool ORV_IsDrag(int press_x, int press_y, int x, int y);
// Two primary presses on the same title less than 200 ms apart.
bool ORV_IsDoubleClick(Window prev_win, Time prev_time, Window win, Time time);

// A press, drag and release of the pointer on one window of an area (a bar
// cell or command, an icon), and its tooltip. A press of the primary or the
// secondary button starts `mode` (only the primary one when
// primary_starts_only): press and drag point at the pointer, nothing moved
// yet. Motion in `mode` is a step of the drag, which has moved once it is 4
// pixels from the press in x or y (the tooltip goes then). A release of
// either button ends it (when release_needs_mode, only in `mode`), and tells
// whether it moved. Entering the window while idle shows the tooltip;
// leaving removes it (when leave_needs_idle, only while idle).
struct ORV_Gesture {
  int mode = ORV_MODE_IDLE;
  bool primary_starts_only = false;
  bool release_needs_mode = true;
  bool leave_needs_idle = false;
  std::function<void(const XButtonEvent&)> press;                // the pressed look
  std::function<void(const XMotionEvent&, ORV_DragStep)> drag;   // one step
  std::function<void()> moved;                                   // the drag passed 4 pixels
  std::function<void(const XButtonEvent&, bool moved)> release;
  std::function<void(const XCrossingEvent&)> enter;              // shows the tooltip
  std::function<void(const XCrossingEvent&)> leave;              // after it went
};
// 1 when the event was a press, motion, release, enter or leave the
// gesture took (or ignored as not its own); 0 for every other event.
int ORV_HandleGesture(ORV_Display* d, XEvent* ev, const ORV_Gesture& g);

// Ends a move-mode drag on the root as its button release would.
void ORV_EndRootDrag(ORV_Display* d);
