// Placement of a new client: event selection, workspace and the cascade.
#pragma once

#include "core/ORV_Types.hpp"

struct ORV_Display;
struct ORV_Window;
struct ORV_Prefetch;

// Prepares the client and, unless it is withdrawn, places and frames it.
// Returns 0. A prefetch of the client, when there is one, is read instead
// of asking the server again.
int ORV_Place(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre = nullptr);

struct ORV_CascadeInput {
  int place_x, place_y;           // current cascade position
  int x, y, width, height;        // the window's position and size
  bool keep_position;             // program-specified position, or start-up scan
  int screen_width, screen_height;
  int min_x;                      // button column width
  int min_y;                      // title height + bar height + 10
};
struct ORV_CascadePos {
  int x, y;
};
// Next cascade position (also the window's position).
ORV_CascadePos ORV_CascadeNext(const ORV_CascadeInput& in);
// A client's rectangle with its size cut so that every decoration around it
// stays within X's 16-bit coordinates.
ORV_Rect ORV_FitInCoordinates(ORV_Rect r);
