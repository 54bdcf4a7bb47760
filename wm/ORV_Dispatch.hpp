// Event routing and the mouse behaviour of every window the manager owns.
#pragma once

#include <X11/Xlib.h>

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

// Ends a move-mode drag on the root as its button release would.
void ORV_EndRootDrag(ORV_Display* d);
