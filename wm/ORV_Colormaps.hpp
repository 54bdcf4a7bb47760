// Client colormaps and their installation: the sub-windows that clients name
// in WM_COLORMAP_WINDOWS.
#pragma once

#include <X11/Xlib.h>

#include <forward_list>

struct ORV_Display;
struct ORV_Window;

struct ORV_ColormapEntry {
  Window sub_window = None;
  Window owner = None;
  Colormap colormap = None;
};

// Newest first; a sub-window appears at most once.
struct ORV_ColormapState {
  std::forward_list<ORV_ColormapEntry> entries;
};

void ORV_ManageColormap(ORV_Display* d, Window sub_window, Window owner);
void ORV_RemoveColormap(ORV_Display* d, Window owner);
void ORV_DispatchColormaps(ORV_Display* d, XEvent* event);
void ORV_GetWindowColormap(ORV_Display* d, ORV_Window* w, XColormapEvent* event);
