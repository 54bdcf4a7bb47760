// The root bar.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_BarState {
  unsigned char bar_present = 0;  // 1 while the bar exists
  int bar_height = 0;
};

// Builds the root bar; 0, or -1 when it cannot be built.
int ORV_InitBar(ORV_Display* d);
