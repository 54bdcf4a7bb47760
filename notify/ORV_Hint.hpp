// The start-up hint window and its pages of tips.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_HintState {
  unsigned char hint_shown = 0;
  Window hint_window = None;
};

// Builds the start-up hint window; 0 or -1.
int ORV_InitHint(ORV_Display* d);
// Shows the hint window built by ORV_InitHint.
void ORV_MapHint(ORV_Display* d);
// 1 when the event belonged to the hint window and was handled.
int ORV_DispatchHint(ORV_Display* d, XEvent* ev);
// Destroys the hint window and frees what it holds.
void ORV_DestroyHint(ORV_Display* d);
// 1 when the client window is the hint window.
int ORV_IsHintWindow(ORV_Display* d, Window window);
