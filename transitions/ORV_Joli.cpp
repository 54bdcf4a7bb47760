// Transitions drawn by moving the real decoration windows of a client: to and
// from the bar, to and from the maximal height, to and from the icon.
#include "transitions/ORV_Joli.hpp"

#include <X11/Xlib.h>

#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Types.hpp"
#include "transitions/ORV_OpenGL.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Keyboard.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

// ---------------------------------------------------------------- pure geometry

int ORV_JoliInterpolate(int a, int b, int i, int n) {
  // With no steps the end value is returned at once, which also keeps 0 out of the division.
  if (n <= 0) return b;
  // Widened before the multiplication to give the product room. Division truncates toward zero:
  // from 100 to 40, step 1 of 8 gives 100 - 7 = 93, and step n lands exactly on b.
  return a + static_cast<int>(static_cast<long long>(b - a) * i / n);
}

// Plans the shrinking of a w x h window towards (tx, ty), keeping its proportions. For 400 x 300
// and n = 10, step is 350 / 10 + 1 = 36 and frames is 11; the widths run 399, 363 and so on down
// to 3, with k from 0 to 11, so the last frame sits exactly at the target. Unusable input gives an
// empty plan, which ORV_WinToBar takes as no animation.
ORV_JoliShrinkPlan ORV_JoliShrink(int x, int y, int w, int h, int tx, int ty, int n) {
  ORV_JoliShrinkPlan plan;
  if (n < 1 || w <= 0 || h <= 0) return plan;
  const float r = static_cast<float>(h) / static_cast<float>(w);
  // The 1 added keeps the step above 0 when n exceeds the mean side, so the loop below ends.
  plan.step = ((w + h) / 2) / n + 1;
  plan.frames = w / plan.step;
  // frames divides k below and in ORV_WinToBar. A tall narrow window can give 0: 100 x 1000 with n
  // = 5 has step 111.
  if (plan.frames < 1) plan.frames = 1;
  const int m = plan.frames;
  int k = 0;
  // Both tests keep width and height at 1 or more, as X refuses a window size of 0.
  for (int c = w - 1; c > 1 && static_cast<float>(c) * r > 1.0f; c -= plan.step, k++) {
    const int dh = static_cast<int>(static_cast<float>(c) * r);
    plan.shown.push_back({k, x + (tx - x) * k / m, y + (ty - y) * k / m, c, dh});
  }
  return plan;
}

// With a title of 20, buttons of 16, a corner of 24 and a screen of 768 the results are 1, 20, 36,
// 52 and 746. ORV_JoliRestoreTargets gives the same five for Y = 20 and the height 736 from
// ORV_JoliMaxHeight, so a change to one formula has to be matched in the others.
ORV_JoliVertical ORV_JoliMaxTargets(int title_height, int close_h, int to_bar_h, int corner_h,
                                    int screen_height) {
  return {1, title_height, title_height + close_h, title_height + close_h + to_bar_h,
          screen_height - corner_h + 2};
}

ORV_JoliVertical ORV_JoliRestoreTargets(int title_height, int close_h, int to_bar_h, int corner_h,
                                        int Y, int H) {
  return {Y - title_height + 1, Y, Y + close_h, Y + close_h + to_bar_h, Y + H - corner_h / 2 + 2};
}

int ORV_JoliMaxHeight(int title_height, int corner_h, int screen_height) {
  return screen_height - corner_h / 2 - title_height;
}

// ---------------------------------------------------------------- windows

namespace {

struct Piece {
  Window w;
  int x, y;
};

// Read at each transition: the control panel may change it at any time.
int steps_of(ORV_Display* d) { return d->settings.transition_steps; }

// Where the model puts the banner.
ORV_Rect banner(ORV_Display* d, const ORV_Window* w) {
  // The + 1 makes the banner's last row fall on geom.y, so it overlaps the client's rectangle by
  // one row.
  return {w->title_x, w->geom.y - d->title_height + 1, w->title_w, d->title_height};
}

// Buttons (and corners for non-transients), in mapping order, where the
// frame layout of the model puts them.
std::vector<Piece> buttons(ORV_Display* d, ORV_Window* w) {
  std::vector<Piece> v;
  const ORV_Rect& g = w->geom;
  const ORV_FrameLayout l = ORV_LayoutFrame(ORV_GetFrameSizes(d), g.x, g.y, g.w, g.h);
  auto add = [&](Window piece, const ORV_Rect& r) {
    if (piece != None) v.push_back({piece, r.x, r.y});
  };
  add(w->close_button, l.close);
  add(w->to_bar_button, l.to_bar);
  if (!w->is_transient) {
    add(w->iconify_button, l.iconify);
    add(w->resize_right, l.resize_right);
    add(w->resize_left, l.resize_left);
  }
  return v;
}

std::vector<Piece> all_pieces(ORV_Display* d, ORV_Window* w) {
  std::vector<Piece> v;
  const ORV_Rect t = banner(d, w);
  if (w->title != None) v.push_back({w->title, t.x, t.y});
  for (const Piece& p : buttons(d, w)) v.push_back(p);
  return v;
}

// Vertical targets by piece, for maximise and restore.
int vertical_target(const ORV_Window* w, Window piece, const ORV_JoliVertical& t) {
  if (piece == w->title) return t.title;
  if (piece == w->close_button) return t.close;
  if (piece == w->to_bar_button) return t.to_bar;
  if (piece == w->iconify_button) return t.iconify;
  return t.corners;
}

void slide_vertically(ORV_Display* d, ORV_Window* w, const std::vector<Piece>& pieces,
                      const ORV_JoliVertical& targets) {
  // With fewer than one step the single pass puts every piece at its target.
  const int n = steps_of(d);
  const int last = n < 1 ? 1 : n;
  for (int i = 1; i <= last; i++) {
    for (const Piece& p : pieces)
      XMoveWindow(d->display, p.w, p.x, ORV_JoliInterpolate(p.y, vertical_target(w, p.w, targets), i, n));
    XFlush(d->display);
  }
}

}  // namespace

void ORV_RunTransition(ORV_Display* d, ORV_Window* w, ORV_Transition t) {
  const bool gl = d->gl.gl_available;
  switch (t) {
    case ORV_Transition::ToBar: return gl ? ORV_GLWinToBar(d, w) : ORV_WinToBar(d, w);
    case ORV_Transition::FromBar: return gl ? ORV_GLWinFromBar(d, w) : ORV_WinFromBar(d, w);
    case ORV_Transition::ToIcon: return gl ? ORV_GLWinToIcon(d, w) : ORV_WinToIcon(d, w);
    case ORV_Transition::FromIcon: return gl ? ORV_GLWinFromIcon(d, w) : ORV_WinFromIcon(d, w);
    case ORV_Transition::ToMax: return ORV_WinToMax(d, w);
    case ORV_Transition::FromMax: return ORV_WinFromMax(d, w);
  }
}

void ORV_WinToBar(ORV_Display* d, ORV_Window* w) {
  ORV_ForgetLayout(w);  // the pieces move their own way here
  Display* dpy = d->display;
  const std::vector<Piece> pieces = buttons(d, w);
  const bool have = w->geom_valid;
  const int x = w->geom.x, y = w->geom.y, cw = w->geom.w, ch = w->geom.h;
  const int tx = w->title_x, ty = banner(d, w).y;
  const ORV_JoliShrinkPlan plan =
      have ? ORV_JoliShrink(x, y, cw, ch, tx, ty, steps_of(d)) : ORV_JoliShrinkPlan{};
  if (plan.shown.empty()) {
    ORV_UnmapForTransition(d, w);
  } else {
    // Never painted, the temporary window keeps showing the client's picture
    // that lay beneath it; static bit gravity keeps its top-left part in place
    // as it shrinks.
    XSetWindowAttributes a{};
    a.border_pixel = d->black_pixel;
    a.background_pixel = d->white_pixel;
    const ORV_WindowOwner owner(dpy, XCreateWindow(dpy, d->root, x, y, cw, ch, 0, CopyFromParent,
                                                   InputOutput, CopyFromParent,
                                                   CWBorderPixel | CWBackPixel, &a));
    const Window tmp = owner.get();
    a.background_pixmap = None;
    a.bit_gravity = StaticGravity;
    a.backing_store = Always;
    a.override_redirect = True;
    XChangeWindowAttributes(dpy, tmp, CWBackPixmap | CWBitGravity | CWBackingStore | CWOverrideRedirect, &a);
    XMapRaised(dpy, tmp);
    ORV_UnmapForTransition(d, w);
    const int m = plan.frames;
    for (const ORV_JoliShrinkFrame& f : plan.shown) {
      XMoveResizeWindow(dpy, tmp, f.x, f.y, f.w, f.h);
      for (const Piece& p : pieces)
        XMoveWindow(dpy, p.w, p.x + (tx - p.x) * f.k / m, p.y + (ty - p.y) * f.k / m);
      XFlush(dpy);
    }
    XUnmapWindow(dpy, tmp);
  }
  for (const Piece& p : pieces) XUnmapWindow(dpy, p.w);
  XFlush(dpy);
  for (const Piece& p : pieces) XMoveWindow(dpy, p.w, p.x, p.y);
  XFlush(dpy);
}

void ORV_WinFromBar(ORV_Display* d, ORV_Window* w) {
  ORV_ForgetLayout(w);  // the pieces move their own way here
  Display* dpy = d->display;
  const std::vector<Piece> pieces = buttons(d, w);
  const int n = steps_of(d);
  const int tx = w->title_x, ty = banner(d, w).y;
  const bool animate = n >= 1 && w->geom_valid;
  if (animate)
    for (const Piece& p : pieces) XMoveWindow(dpy, p.w, tx, ty);
  for (const Piece& p : pieces) XMapRaised(dpy, p.w);
  XMapRaised(dpy, w->title);
  if (animate) {
    for (int i = 1; i <= n; i++) {
      for (const Piece& p : pieces)
        XMoveWindow(dpy, p.w, ORV_JoliInterpolate(tx, p.x, i, n), ORV_JoliInterpolate(ty, p.y, i, n));
      XFlush(dpy);
    }
  }
  XMapRaised(dpy, w->window);
  XFlush(dpy);
}

void ORV_WinToMax(ORV_Display* d, ORV_Window* w) {
  ORV_ForgetLayout(w);  // the pieces move their own way here
  ORV_Rect g;
  if (!ORV_ClientGeometry(d, w, &g)) return;
  const std::vector<Piece> pieces = all_pieces(d, w);
  w->hints.x = g.x;
  w->hints.y = g.y;
  w->hints.width = g.w;
  w->hints.height = g.h;
  const ORV_FrameSizes& s = ORV_GetFrameSizes(d);
  // The rows the docks' struts leave (the whole screen without them).
  int top = 0, bottom = d->screen_height;
  ORV_EwmhMaxRows(d, &top, &bottom);
  ORV_JoliVertical to = ORV_JoliMaxTargets(d->title_height, s.close_h, s.to_bar_h, s.corner_h, bottom - top);
  for (int* y : {&to.title, &to.close, &to.to_bar, &to.iconify, &to.corners}) *y += top;
  slide_vertically(d, w, pieces, to);
  ORV_ConfigureClient(d, w, {g.x, top + d->title_height, g.w,
                             ORV_JoliMaxHeight(d->title_height, s.corner_h, bottom - top)});
  XFlush(d->display);
}

void ORV_WinFromMax(ORV_Display* d, ORV_Window* w) {
  ORV_ForgetLayout(w);  // the pieces move their own way here
  ORV_Rect g;
  if (ORV_ClientGeometry(d, w, &g)) w->hints.x = g.x;
  const std::vector<Piece> pieces = all_pieces(d, w);
  ORV_ConfigureClient(d, w, {w->hints.x, w->hints.y, w->hints.width, w->hints.height});
  const ORV_FrameSizes& s = ORV_GetFrameSizes(d);
  slide_vertically(d, w, pieces,
                   ORV_JoliRestoreTargets(d->title_height, s.close_h, s.to_bar_h, s.corner_h,
                                          w->hints.y, w->hints.height));
  XFlush(d->display);
}

void ORV_WinToIcon(ORV_Display* d, ORV_Window* w) {
  ORV_ForgetLayout(w);  // the pieces move their own way here
  Display* dpy = d->display;
  const std::vector<Piece> pieces = all_pieces(d, w);
  const int n = steps_of(d);
  // Where the icon is, as the icon layout keeps it.
  const int ix = w->icon_x, iy = w->icon_y;
  const bool animate = n >= 1 && w->icon_window != None;
  ORV_UnmapForTransition(d, w);
  if (animate) {
    for (int k = n; k >= 1; k--) {
      for (const Piece& p : pieces)
        XMoveWindow(dpy, p.w, ix + (p.x - ix) * k / n, iy + (p.y - iy) * k / n);
      XFlush(dpy);
    }
  }
  // The title goes last so the banner stays on screen until the buttons are gone.
  for (const Piece& p : pieces)
    if (p.w != w->title) XUnmapWindow(dpy, p.w);
  if (w->title != None) XUnmapWindow(dpy, w->title);
  for (const Piece& p : pieces) XMoveWindow(dpy, p.w, p.x, p.y);
  XFlush(dpy);
}

void ORV_WinFromIcon(ORV_Display* d, ORV_Window* w) {
  ORV_ForgetLayout(w);  // the pieces move their own way here
  Display* dpy = d->display;
  const std::vector<Piece> pieces = all_pieces(d, w);
  const int n = steps_of(d);
  // Where the icon is, as the icon layout keeps it.
  const int ix = w->icon_x, iy = w->icon_y;
  const bool animate = n >= 1 && w->icon_window != None;
  const bool redraw = !d->backing_store;
  auto draw_banner = [&] {
    if (!redraw) return;
    ORV_TitleHighlights(d, w, 1, 0);
    ORV_PrintTitle(d, w, ORV_BannerText(w).c_str());
  };
  if (animate)
    for (const Piece& p : pieces) XMoveWindow(dpy, p.w, ix, iy);
  XMapWindow(dpy, w->close_button);
  XMapWindow(dpy, w->to_bar_button);
  XMapWindow(dpy, w->title);
  if (!w->is_transient) {
    if (w->iconify_button) XMapWindow(dpy, w->iconify_button);
    if (w->resize_right) XMapWindow(dpy, w->resize_right);
    if (w->resize_left) XMapWindow(dpy, w->resize_left);
  }
  draw_banner();
  if (animate) {
    for (int i = 1; i <= n; i++) {
      for (const Piece& p : pieces)
        XMoveWindow(dpy, p.w, ORV_JoliInterpolate(ix, p.x, i, n), ORV_JoliInterpolate(iy, p.y, i, n));
      draw_banner();
      XFlush(dpy);
    }
  }
  XMapWindow(dpy, w->window);
  ORV_GrabKeys(d, w->window);
  XFlush(dpy);
}
