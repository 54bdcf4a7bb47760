// The OpenGL transitions to the icon and back, the miniature icon and the
// icon's spin. The icon block belongs to bar/ORV_Icons: this unit hands it
// the miniature's image and asks it to show the icon.
#include "transitions/ORV_OpenGLicons.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>

#include "bar/ORV_Icons.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Types.hpp"
#include "transitions/ORV_Joli.hpp"
#include "transitions/ORV_OpenGL.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Keyboard.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

// ---------------------------------------------------------------- pure helpers

std::vector<ORV_GLFrame> ORV_GLIconFrames(int n, int x, int y, int w, int h, int ix, int iy) {
  std::vector<ORV_GLFrame> frames;
  // An empty picture gives no frames at all; this also keeps the division below from dividing by
  // zero.
  if (w < 1 || h < 1) return frames;
  const float s = static_cast<float>(ORV_GL_MINIATURE) / static_cast<float>(std::max(w, h));
  // Where gl_window stands when the quad, at scale s in the middle of the
  // w x h view, has its top-left corner on the icon's.
  const int gx = static_cast<int>(static_cast<float>(ix) - (1.0f - s) * static_cast<float>(w) * 0.5f);
  // With h = 96 and a longer side of 128, s is 0.5, so the quad starts 24 pixels below the top of
  // the view; for iy = 300, gy is 276.
  const int gy = static_cast<int>(static_cast<float>(iy) - (1.0f - s) * static_cast<float>(h) * 0.5f);
  const int m = n < 1 ? 0 : 2 * n;
  // k runs down, so the first frame is the window at full size and k = 0 the arrival. For n = 10,
  // k = 10 of m = 20 gives 160 degrees, halfway in place and scale. With m = 0 the loop still runs
  // once, for the arrival.
  for (int k = m; k >= 0; k--) {
    const float f = m ? static_cast<float>(k) / static_cast<float>(m) : 0.0f;
    ORV_GLFrame fr;
    fr.angle = 320.0f - (m ? static_cast<float>(k) * 320.0f / static_cast<float>(m) : 0.0f);
    // Multiplying before dividing makes both ends exact: x at k = m, gx at k = 0. The product is
    // widened so that it cannot overflow an int.
    fr.x = m ? gx + static_cast<int>(static_cast<long long>(x - gx) * k / m) : gx;
    fr.y = m ? gy + static_cast<int>(static_cast<long long>(y - gy) * k / m) : gy;
    fr.scale = s + (1.0f - s) * f;
    frames.push_back(fr);
  }
  return frames;
}

std::vector<float> ORV_GLSpinAngles(int n) {
  std::vector<float> angles;
  if (n < 1) return angles;
  // The division truncates: n = 8 gives 0, 22, 45, 67 and so on, but the last is exactly 360,
  // leaving the icon upright.
  for (int k = 0; k <= 2 * n; k++) angles.push_back(static_cast<float>(k * 360 / (2 * n)));
  return angles;
}

ORV_GLSize ORV_GLMiniatureSize(const float feedback[12]) {
  // Width comes from the first two corners and height from the second and third, so the corners
  // must follow each other round the quad. Either direction works, as the differences are made
  // absolute.
  const int x1 = static_cast<int>(feedback[1]), x2 = static_cast<int>(feedback[4]);
  const int y2 = static_cast<int>(feedback[5]), y3 = static_cast<int>(feedback[8]);
  return {std::abs(x1 - x2), std::abs(y2 - y3)};
}

// ---------------------------------------------------------------- windows

namespace {
template <typename F>
void each_piece(const ORV_Window* w, F f) {
  for (Window p : {w->close_button, w->to_bar_button})
    if (p != None) f(p);
  if (!w->is_transient)
    for (Window p : {w->iconify_button, w->resize_right, w->resize_left})
      if (p != None) f(p);
  if (w->title != None) f(w->title);
}
}  // namespace

void ORV_GLWinToIcon(ORV_Display* d, ORV_Window* w) {
  // Without an icon there is no place to go to.
  if (w->icon_window == None || ORV_GLReady(d) != 0) {
    ORV_WinToIcon(d, w);
    return;
  }
  Display* dpy = d->display;
  each_piece(w, [&](Window p) { XUnmapWindow(dpy, p); });
  // The capture needs the client still mapped. The unmap after it records its request serial, by
  // which ORV_UnmapNotify ignores that notification instead of taking it for a withdrawal.
  const int captured = ORV_ReadTexture(d, w);
  ORV_UnmapForTransition(d, w);
  if (captured != 0) {
    XFlush(dpy);
    return;
  }
  XFlush(dpy);
  const int W = w->texture_width, H = w->texture_height;
  const ORV_GLState& g = d->gl;
  // The whole path is worked out before the first frame, so moving gl_window while drawing does
  // not disturb it.
  for (const ORV_GLFrame& f :
       ORV_GLIconFrames(d->settings.transition_steps, g.gl_x, g.gl_y, W, H, w->icon_x, w->icon_y))
    ORV_DrawTexture(d, f.angle, f.x, f.y, W, H, W, H, f.scale, 0);
}

void ORV_GLUpdateIcon(ORV_Display* d, ORV_Window* w) {
  ORV_GLState& g = d->gl;
  // No last frame to take it from: the capture failed, or OpenGL went off.
  if (g.gl_window == None || !g.gl_mapped || w->texture_pixels.empty() || w->icon_window == None) {
    ORV_GLUnmapWindow(d);
    ORV_ShowIcon(d, w);
    return;
  }
  const ORV_GLSize s = ORV_GLMiniatureSize(g.gl_feedback);
  ORV_ImagePtr image;
  // XGetImage fails with BadMatch on a rectangle reaching outside the window, so the size is
  // checked first. The miniature is centred: 64 wide in a gl_w of 640 starts at 288.
  if (s.w >= 1 && s.h >= 1 && s.w <= g.gl_w && s.h <= g.gl_h)
    image.reset(ORV_GetImage(d->display, g.gl_window, (g.gl_w - s.w) / 2, (g.gl_h - s.h) / 2,
                             static_cast<unsigned>(s.w), static_cast<unsigned>(s.h), AllPlanes,
                             ZPixmap));
  ORV_GLUnmapWindow(d);
  if (!image) {
    ORV_ShowIcon(d, w);
    return;
  }
  ORV_IconFromImage(d, w, image.get());
}

void ORV_GLWinFromIcon(ORV_Display* d, ORV_Window* w) {
  if (ORV_GLReady(d) != 0) {
    ORV_WinFromIcon(d, w);
    return;
  }
  Display* dpy = d->display;
  ORV_Rect r;
  // ORV_InitView comes last because it alone changes gl_window. If a condition fails, only the
  // animation is skipped; the window is still mapped below.
  if (!w->texture_pixels.empty() && w->icon_window != None && ORV_ClientGeometry(d, w, &r) &&
      d->settings.transition_steps >= 1 && ORV_InitView(d, w) == 0) {
    std::vector<ORV_GLFrame> frames = ORV_GLIconFrames(d->settings.transition_steps, r.x + 1,
                                                       r.y + 1, r.w, r.h, w->icon_x, w->icon_y);
    // Reversed, the path starts small on the icon at 320 degrees and ends flat at full size over
    // the client.
    std::reverse(frames.begin(), frames.end());
    ORV_GLMapWindow(d);
    for (const ORV_GLFrame& f : frames) ORV_DrawTexture(d, f.angle, f.x, f.y, r.w, r.h, r.w, r.h, f.scale, 0);
  }
  // The real windows are mapped while gl_window still shows the last frame, so the desktop does
  // not show through between them.
  each_piece(w, [&](Window p) { XMapWindow(dpy, p); });
  XMapWindow(dpy, w->window);
  ORV_GLUnmapWindow(d);
  ORV_GrabKeys(d, w->window);
  ORV_GLForgetTexture(w);
  XFlush(dpy);
}

void ORV_GLRotateIcon(ORV_Display* d, ORV_Window* w) {
  const Window icon = w->icon_window;
  if (icon == None || ORV_GLReady(d) != 0) return;
  Display* dpy = d->display;
  int side = 0;
  if (ORV_ReadIconTexture(d, icon, &side) != 0) return;
  XUnmapWindow(dpy, icon);
  XLowerWindow(dpy, icon);
  XFlush(dpy);
  const ORV_GLState& g = d->gl;
  // The view is the whole square, while the picture keeps the icon's own size, leaving its corners
  // room to turn.
  for (float angle : ORV_GLSpinAngles(d->settings.transition_steps))
    ORV_DrawTexture(d, angle, g.gl_x, g.gl_y, side, side, w->icon_width, w->icon_height, 1.0f, 2);
  XMapWindow(dpy, icon);
  ORV_GLUnmapWindow(d);
  XFlush(dpy);
}
