// Dock windows placed from the dock file by their WM_CLASS instance.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

// 1 when the window was taken as a dock (placed and mapped, never framed).
int ORV_Dock(ORV_Display* d, Window window);
