// The zoom magnifier, held with left Control and left Shift.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_ZoomState {
  unsigned char zoom_active = 0;
};

void ORV_ZoomStart(ORV_Display* d);
void ORV_ZoomRefresh(ORV_Display* d, int x, int y);
void ORV_ZoomInc(ORV_Display* d, int x, int y);
void ORV_ZoomDec(ORV_Display* d, int x, int y);
void ORV_ZoomEnd(ORV_Display* d);
// 1 when the event was a motion the active zoom followed.
int ORV_DispatchZoom(ORV_Display* d, XEvent* ev);
