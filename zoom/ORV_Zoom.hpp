// The zoom magnifier, held with left Control and left Shift: a 256 by 256
// window on the side of the screen opposite the pointer, showing the area
// at the pointer enlarged by an integer factor.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

// Side of the magnifier, and the bounds of its factor.
constexpr int ORV_ZOOM_SIZE = 256;
constexpr int ORV_ZOOM_MIN_FACTOR = 2;
constexpr int ORV_ZOOM_MAX_FACTOR = 128;
constexpr int ORV_ZOOM_START_FACTOR = 4;

struct ORV_ZoomState {
  unsigned char zoom_active = 0;
  // The left Control and left Shift keys are held: both start the zoom.
  unsigned char control_down = 0, shift_down = 0;
  Cursor cursor = None;  // ul_angle, made when the zoom first starts
  Window zoom_window = None;
  int zoom_factor = ORV_ZOOM_START_FACTOR;
  // From the screen centre to the magnifier's centre.
  int zoom_distance = 0;
  // The magnifier's centre as last placed, from the screen centre.
  int zoom_offset_x = 0, zoom_offset_y = 0;
  GC zoom_gc = nullptr;
  // The root's event mask before the zoom added pointer motion to it.
  long root_mask = 0;
  // Where the window was last put (its outer corner), so a refresh that
  // does not move it sends no move.
  int placed_x = 0, placed_y = 0;
  bool placed = false;
  // The magnified picture, built on the client side and put in one request;
  // kept for the whole zoom.
  XImage* zoom_image = nullptr;
};

// The distance of the magnifier's centre from the screen centre.
int ORV_ZoomDistance(int screen_width, int screen_height);
// 1 when the pointer at dx, dy from the screen centre is within 32 pixels.
int ORV_ZoomInside(int dx, int dy);
// The magnifier's new offset from the screen centre, for the pointer at dx,
// dy from it and the last offset: opposite the pointer at `distance`; still
// within 9 pixels of the centre; on its side of each axis within 32.
struct ORV_ZoomOffset {
  int x = 0, y = 0;
  bool operator==(const ORV_ZoomOffset&) const = default;
};
ORV_ZoomOffset ORV_ZoomPlace(int dx, int dy, int distance, ORV_ZoomOffset last);
// Source pixels per side at a factor: 256 / factor + 1.
int ORV_ZoomSpan(int factor);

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
