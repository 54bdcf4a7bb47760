// The zoom magnifier, held with left Control and left Shift.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_ZoomState {
  unsigned char zoom_active = 0;
  // The left Control and left Shift keys are held: both start the zoom.
  unsigned char control_down = 0, shift_down = 0;
  Cursor cursor = None;  // ul_angle, made when the zoom first starts
};

void ORV_ZoomStart(ORV_Display* d);
void ORV_ZoomRefresh(ORV_Display* d, int x, int y);
void ORV_ZoomInc(ORV_Display* d, int x, int y);
void ORV_ZoomDec(ORV_Display* d, int x, int y);
void ORV_ZoomEnd(ORV_Display* d);
// 1 when the event was a motion the active zoom followed.
int ORV_DispatchZoom(ORV_Display* d, XEvent* ev);
// The zoom's keys, offered every key event: left Control and left Shift
// held together start it, each changes the factor while it runs, and
// letting both go ends it. 1 when the key was one of them let go.
int ORV_ZoomKeys(ORV_Display* d, XEvent* ev);
// Subscribes the zoom to the keys and the events (at start, from ORV_Init).
void ORV_ZoomSubscribe(ORV_Display* d);
