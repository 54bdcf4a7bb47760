// Icons of iconified windows.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_IconState {
  int icons_left = 10;  // left edge of the icon area
  int icons_top = 10;   // top of the icon area, below the bar when there is one
  GC icons_gc = nullptr;
  Cursor icons_cursor = None;
};
