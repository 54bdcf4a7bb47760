// The root menu: definition, model and display.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_MenuState {
  Font menu_font = None;
  XFontStruct* menu_font_info = nullptr;
  GC menu_gc = nullptr;  // holds only the menu font
  unsigned char menu_mapped = 0;
};

// Loads the menu font (the title font's fallback) and its context.
void ORV_InitMenuFont(ORV_Display* d);
// Reads the menu definition and builds the menu; 0 or -1.
int ORV_InitMenu(ORV_Display* d);
// Releases what a failed ORV_InitMenu built.
void ORV_FreeMenu(ORV_Display* d);
// Opens the root menu at the pointer; closes it (running the entry under the
// pointer, if any).
void ORV_MapMenu(ORV_Display* d);
void ORV_UnmapMenu(ORV_Display* d);
// Events of the menu windows (nothing for other windows).
void ORV_Dispatch_Menu(ORV_Display* d, XEvent* ev, Window window);
