// Window-attribute queries and image grabs, serialised across every screen of
// the process by one lock.
#pragma once

#include <X11/Xlib.h>

// Both return the X request's result unchanged.
Status ORV_GetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes);
XImage* ORV_GetImage(Display* display, Drawable drawable, int x, int y, unsigned int width,
                     unsigned int height, unsigned long plane_mask, int format);
