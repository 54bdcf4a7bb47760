// Window-attribute queries and image grabs, serialised across every screen of
// the process by one lock.
#pragma once

#include <X11/Xlib.h>

// The attributes of a window that may be gone, for the display thread of d:
// x_lock is held around the query, so its error (the failure is the result)
// can never land in another thread's capture section. No extra round trip.
struct ORV_Display;
Status ORV_QueryAttributes(ORV_Display* d, Window window, XWindowAttributes* attributes);

// Both return the X request's result unchanged.
Status ORV_GetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes);
XImage* ORV_GetImage(Display* display, Drawable drawable, int x, int y, unsigned int width,
                     unsigned int height, unsigned long plane_mask, int format);
