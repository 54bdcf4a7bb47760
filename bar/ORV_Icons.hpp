// Icons of iconified windows: their pictures, the column layout, iconify
// and restore.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;
struct ORV_Window;

struct ORV_IconState {
  int icons_left = 10;  // left edge of the icon area
  int icons_top = 10;   // top of the icon area, below the bar when there is one
  GC icons_gc = nullptr;
  Cursor icons_cursor = None;
  ORV_Window* pointed_icon = nullptr;  // the record whose icon is under the pointer
};

// The icon area of a screen: the icon sizes announced on the root, the
// context and cursor of icons, and the default icon. Exits (status 0) when
// the default icon cannot be read.
void ORV_InitIconArea(ORV_Display* d);
// Builds a record's icon block and icon window (not mapped).
void ORV_InitIcon(ORV_Display* d, ORV_Window* w);
// Releases what the record's icon block owns (never the default icon, never
// the client's own icon window).
void ORV_FreeIcon(ORV_Display* d, ORV_Window* w);
void ORV_Iconify(ORV_Display* d, ORV_Window* w);
void ORV_UnIconify(ORV_Display* d, ORV_Window* w);
// Lays out the icons of the current workspace.
void ORV_OrderIcons(ORV_Display* d);
void ORV_MoveIconRelative(ORV_Display* d, ORV_Window* w, int dx, int dy);
void ORV_DrawIcon(ORV_Display* d, ORV_Window* w);
void ORV_RedrawIcon(ORV_Display* d, ORV_Window* w);
void ORV_Dispatch_Icon(ORV_Display* d, XEvent* ev, ORV_Window* w);
