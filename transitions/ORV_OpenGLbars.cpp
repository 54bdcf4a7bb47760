// The OpenGL transitions to the bar and back. The picture captured on the
// way to the bar stays with the record until it comes back.
#include "transitions/ORV_OpenGLbars.hpp"

#include <X11/Xlib.h>

#include "core/ORV_Display.hpp"
#include "transitions/ORV_Joli.hpp"
#include "transitions/ORV_OpenGL.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

namespace {
// The buttons, and for a non-transient the iconify button and the corners.
template <typename F>
void each_button(const ORV_Window* w, F f) {
  for (Window p : {w->close_button, w->to_bar_button})
    if (p != None) f(p);
  if (w->is_transient) return;
  for (Window p : {w->iconify_button, w->resize_right, w->resize_left})
    if (p != None) f(p);
}
}  // namespace

void ORV_GLWinToBar(ORV_Display* d, ORV_Window* w) {
  if (ORV_GLReady(d) != 0) {
    ORV_WinToBar(d, w);
    return;
  }
  Display* dpy = d->display;
  each_button(w, [&](Window p) { XUnmapWindow(dpy, p); });
  const int captured = ORV_ReadTexture(d, w);
  ORV_UnmapForTransition(d, w);
  XFlush(dpy);
  if (captured != 0) return;
  const int n = d->settings.transition_steps;
  const int W = w->texture_width, H = w->texture_height;
  const ORV_GLState& g = d->gl;
  const int x = g.gl_x, y = g.gl_y;
  for (int k = n; k >= 1; k--)
    ORV_DrawTexture(d, 0.0f, x, y, W, H, W, H, static_cast<float>(k) / static_cast<float>(n), 0);
  ORV_GLUnmapWindow(d);
  XFlush(dpy);
}

void ORV_GLWinFromBar(ORV_Display* d, ORV_Window* w) {
  if (ORV_GLReady(d) != 0) {
    ORV_WinFromBar(d, w);
    return;
  }
  Display* dpy = d->display;
  ORV_Rect r;
  const int n = d->settings.transition_steps;
  if (!w->texture_pixels.empty() && n >= 1 && ORV_ClientGeometry(d, w, &r) &&
      ORV_InitView(d, w) == 0) {
    // The picture's place is the client's inside, within its border.
    const int x = r.x + 1, y = r.y + 1;
    ORV_GLMapWindow(d);
    for (int k = 1; k <= n; k++)
      ORV_DrawTexture(d, 0.0f, x, y, r.w, r.h, r.w, r.h,
                      static_cast<float>(k) / static_cast<float>(n), 1);
  }
  each_button(w, [&](Window p) { XMapRaised(dpy, p); });
  XMapRaised(dpy, w->title);
  XMapRaised(dpy, w->window);
  ORV_GLUnmapWindow(d);
  ORV_GLForgetTexture(w);
  XFlush(dpy);
}
