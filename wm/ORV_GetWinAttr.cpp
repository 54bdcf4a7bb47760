// Attribute queries and image grabs share one process-wide lock: the title,
// overview and display threads of every screen read geometry concurrently.
#include "wm/ORV_GetWinAttr.hpp"

#include <mutex>

namespace {
std::mutex& query_lock() {
  static std::mutex lock;  // created before its first use, by construction
  return lock;
}
}  // namespace

Status ORV_GetWindowAttributes(Display* display, Window window, XWindowAttributes* attributes) {
  std::lock_guard<std::mutex> hold(query_lock());
  return XGetWindowAttributes(display, window, attributes);
}

XImage* ORV_GetImage(Display* display, Drawable drawable, int x, int y, unsigned int width,
                     unsigned int height, unsigned long plane_mask, int format) {
  std::lock_guard<std::mutex> hold(query_lock());
  return XGetImage(display, drawable, x, y, width, height, plane_mask, format);
}
