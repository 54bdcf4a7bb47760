// The root menu: definition, model and display.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_MenuState {
  Font menu_font = None;
  XFontStruct* menu_font_info = nullptr;
  GC menu_gc = nullptr;  // holds only the menu font
};

// Reads the menu definition and builds the menu; 0 or -1.
int ORV_InitMenu(ORV_Display* d);
// Releases what a failed ORV_InitMenu built.
void ORV_FreeMenu(ORV_Display* d);
