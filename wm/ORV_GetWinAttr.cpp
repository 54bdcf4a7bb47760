// Attribute queries and image grabs share one process-wide lock: the title,
// overview and display threads of every screen read geometry concurrently.
#include "wm/ORV_GetWinAttr.hpp"

#include <mutex>

#include "core/ORV_Display.hpp"
#include "core/ORV_Mutex.hpp"

Status ORV_QueryAttributes(ORV_Display* d, Window window, XWindowAttributes* attributes) {
  ORV_pthread_mutex_lock(d, &d->x_lock);
  const Status ok = ORV_GetWindowAttributes(d->display, window, attributes);
  ORV_pthread_mutex_unlock(d, &d->x_lock);
  return ok;
}

Status ORV_GetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes) {
  std::lock_guard<std::mutex> hold(ORV_QueryLock());
  return XGetWindowAttributes(display, window, attributes);
}

XImage* ORV_GetImage(Display* display, Drawable drawable, int x, int y, unsigned int width,
                     unsigned int height, unsigned long plane_mask, int format) {
  std::lock_guard<std::mutex> hold(ORV_QueryLock());
  return XGetImage(display, drawable, x, y, width, height, plane_mask, format);
}
