// Window operations on client records: moving, resizing, stacking with
// transients, the bar, maximising, focus; geometry and pointer helpers.
#include "wm/ORV_Utils.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bar/ORV_Icons.hpp"  // restore on a restack request
#include "core/ORV_Desktop.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "notify/ORV_Hint.hpp"
#include "sound/ORV_Sound.hpp"
#include "transitions/ORV_Joli.hpp"  // the transitions of window operations
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Window.hpp"
#include "workspaces/ORV_Screen.hpp"  // the switch to a window's workspace

namespace {

// Matches direct owners only. Raising and lowering reach deeper transients by recursing through
// each one they restack.
bool is_owner_of(const ORV_Window* t, const ORV_Window* owner) {
  return t->is_transient && t->transient_for == owner->window;
}

// A decoration that does not exist is None, and passing that to the server would raise a BadWindow
// error.
void raise_if(Display* dpy, Window w) {
  if (w != None) XRaiseWindow(dpy, w);
}
void lower_if(Display* dpy, Window w) {
  if (w != None) XLowerWindow(dpy, w);
}

// A transient has only its banner and two buttons.
void restack_decorations(Display* dpy, const ORV_Window* win, void (*restack)(Display*, Window)) {
  // Each call sends one piece to the very top or bottom of the stack, so on a raise the buttons,
  // coming after the banner, end above it.
  for (Window p : {win->title, win->close_button, win->to_bar_button}) restack(dpy, p);
  if (!win->is_transient)
    for (Window p : {win->iconify_button, win->resize_right, win->resize_left}) restack(dpy, p);
}

// The client and its decorations go out in one batch from the model, never
// a round trip apart (which showed the client a step ahead of its frame).
// Every piece follows from the frame layout; the banner keeps its slide
// offset along the top edge.
void place_with_frame(ORV_Display* d, ORV_Window* w, const ORV_Rect& old, const ORV_Rect& r) {
  // The slide is the banner's distance from the client's old left edge. With title_x 140 and old.x
  // 100 it is 40, so a client moved to x 150 gets its banner at 190. The old rectangle must
  // therefore be the one title_x was laid out for.
  const int slide = w->title_x - old.x;
  ORV_ConfigureClient(d, w, r);
  if (w->framed) ORV_LayDecorations(d, w, r.x, r.y, r.w, r.h, r.x + slide);
}

bool on_current_workspace(ORV_Display* d, const ORV_Window* w) {
  return w->all_workspaces || w->workspace == d->screens.current_workspace;
}

// Two sets of limits are combined: the theme's corner size, which binds every client, and the
// client's own hints, which count only when their flag is set.
ORV_SizeLimits limits_of(ORV_Display* d, ORV_Window* w) {
  const ORV_FrameSizes& s = ORV_GetFrameSizes(d);
  ORV_SizeLimits l;
  l.smallest_w = s.corner_w;
  l.smallest_h = s.corner_h / 2;
  l.has_min = (w->hints.flags & PMinSize) != 0;
  l.has_max = (w->hints.flags & PMaxSize) != 0;
  l.min_w = w->hints.min_width;
  l.min_h = w->hints.min_height;
  l.max_w = w->hints.max_width;
  l.max_h = w->hints.max_height;
  return l;
}

// Common path of the four corner functions. Unreadable geometry is reported as a refusal of both
// axes, with nothing changed.
int resize(ORV_Display* d, ORV_Window* w, ORV_ResizeCorner corner, int dx, int dy) {
  ORV_Rect g;
  if (!ORV_ClientGeometry(d, w, &g)) return ORV_REFUSED_WIDTH | ORV_REFUSED_HEIGHT;
  ORV_Rect out;
  // The deltas go in by value and come back as the accepted part, so one axis can be refused while
  // the other still moves.
  const int refused = ORV_ResizeGeometry(corner, limits_of(d, w), g, dx, dy, &out, &dx, &dy);
  if (dx != 0 || dy != 0) place_with_frame(d, w, g, out);
  // Cleared even when both deltas were refused or zero, so the next ORV_MaximizeWindow maximizes
  // instead of restoring.
  w->maximized = 0;
  return refused;
}

}  // namespace

// Names the workspace on display, not the window's own, or -1 for a window on all workspaces. The
// cast is needed because the announcement carries a non-const pointer.
void ORV_RefreshOverviewFor(ORV_Display* d, const ORV_Window* w) {
  ORV_Announce(d, {ORV_Happening::Changed, const_cast<ORV_Window*>(w), nullptr, None,
                   w->all_workspaces ? -1 : d->screens.current_workspace});
}

// Counterpart for the window's own workspace, which matters when that is not the one on display.
void ORV_RefreshOverviewOf(ORV_Display* d, const ORV_Window* w) {
  ORV_Announce(d, {ORV_Happening::Changed, const_cast<ORV_Window*>(w), nullptr, None,
                   w->all_workspaces ? -1 : w->workspace});
}

// ---------------------------------------------------------------- pure helpers

void ORV_RoundToIncrements(bool has_inc, int inc_w, int inc_h, int dx, int dy, int* rdx,
                           int* rdy) {
  // A client without increments gets its deltas back unchanged.
  if (!has_inc) {
    *rdx = dx;
    *rdy = dy;
    return;
  }
  // With steps of 8 by 16, a drag of 5,5 gives 0,0, while -19,20 goes on to the division and gives
  // -16,16. A zero increment never takes this return, as no absolute value is below 0; its delta
  // then passes through unrounded, which also avoids dividing by zero.
  if (std::abs(dx) < inc_w && std::abs(dy) < inc_h) {
    *rdx = *rdy = 0;
    return;
  }
  // C++ division truncates toward zero, which is the rounding wanted here.
  *rdx = inc_w > 0 ? dx / inc_w * inc_w : dx;
  *rdy = inc_h > 0 ? dy / inc_h * inc_h : dy;
}

// A client is never made empty, whatever the theme's corner size.
bool ORV_WidthAllowed(const ORV_SizeLimits& l, int w) {
  // The bounds are inclusive: with a minimum of 100, a width of 100 passes and 99 fails. The
  // theme's limit still holds when the client states a smaller minimum.
  if (w < 1 || w < l.smallest_w) return false;
  if (l.has_min && w < l.min_w) return false;
  if (l.has_max && w > l.max_w) return false;
  return true;
}

// Same rules as for the width. The two are separate so that a resize can refuse one axis alone.
bool ORV_HeightAllowed(const ORV_SizeLimits& l, int h) {
  if (h < 1 || h < l.smallest_h) return false;
  if (l.has_min && h < l.min_h) return false;
  if (l.has_max && h > l.max_h) return false;
  return true;
}

// A delta that breaks a limit is dropped whole, not cut down to the limit, and the matching bit is
// set in the result. The window then keeps its old size on that axis.
int ORV_ResizeGeometry(ORV_ResizeCorner corner, const ORV_SizeLimits& l, ORV_Rect in, int dx,
                       int dy, ORV_Rect* out, int* out_dx, int* out_dy) {
  // Left-edge corners grow the width as dx decreases; top-edge ones the height.
  const bool left = corner == ORV_RESIZE_BOTTOM_LEFT || corner == ORV_RESIZE_TOP_LEFT;
  const bool top = corner == ORV_RESIZE_TOP_RIGHT || corner == ORV_RESIZE_TOP_LEFT;
  int refused = 0;
  if (!ORV_WidthAllowed(l, left ? in.w - dx : in.w + dx)) {
    dx = 0;
    refused |= ORV_REFUSED_WIDTH;
  }
  if (!ORV_HeightAllowed(l, top ? in.h - dy : in.h + dy)) {
    dy = 0;
    refused |= ORV_REFUSED_HEIGHT;
  }
  ORV_Rect r = in;
  if (left) {
    // Origin and size change by opposite amounts, so the far edge stays put. From x 100 and width
    // 200, a dx of -30 gives x 70 and width 230, and the right edge remains at 300.
    r.x += dx;
    r.w -= dx;
  } else {
    r.w += dx;
  }
  if (top) {
    r.y += dy;
    r.h -= dy;
  } else {
    r.h += dy;
  }
  *out = r;
  *out_dx = dx;
  *out_dy = dy;
  return refused;
}

// ---------------------------------------------------------------- geometry

int ORV_WindowPos(ORV_Display* d, Window w, int* x, int* y) {
  // This asks the server rather than the model. On failure both outputs are -1, which is also a
  // possible position, so callers must test the return value.
  XWindowAttributes a;
  if (w == None || !ORV_GetWindowAttributes(d->display, w, &a)) {
    *x = *y = -1;
    return -1;
  }
  *x = a.x;
  *y = a.y;
  return 0;
}

// On failure both outputs are 0 and the result is -1.
int ORV_WindowDim(ORV_Display* d, Window w, int* width, int* height) {
  XWindowAttributes a;
  if (w == None || !ORV_GetWindowAttributes(d->display, w, &a)) {
    *width = *height = 0;
    return -1;
  }
  *width = a.width;
  *height = a.height;
  return 0;
}

// One request serves position and size, so the two belong to the same moment.
int ORV_WindowPosDim(ORV_Display* d, Window w, int* x, int* y, int* width, int* height) {
  XWindowAttributes a;
  if (w == None || !ORV_GetWindowAttributes(d->display, w, &a)) {
    *x = *y = -1;
    *width = *height = 0;
    return -1;
  }
  *x = a.x;
  *y = a.y;
  *width = a.width;
  *height = a.height;
  return 0;
}

// Copies the model's rectangle into the hints; the server is asked only when the model has none.
// On failure the hints keep their old values.
int ORV_GetWinSize(ORV_Display* d, ORV_Window* win) {
  ORV_Rect g;
  if (!ORV_ClientGeometry(d, win, &g)) return -1;
  win->hints.x = g.x;
  win->hints.y = g.y;
  win->hints.width = g.w;
  win->hints.height = g.h;
  return 0;
}

void ORV_ConfigureClient(ORV_Display* d, ORV_Window* win, const ORV_Rect& r) {
  // This is the number the next request will carry. ORV_ClientConfigured compares event serials
  // with it to tell stale reports from current ones, so it must be taken before the configure is
  // sent.
  win->geom_serial = NextRequest(d->display);
  // An unknown geometry counts as both moved and resized, so the first configure states
  // everything. When nothing differs, no request goes out.
  const bool moves = !win->geom_valid || r.x != win->geom.x || r.y != win->geom.y;
  const bool resizes = !win->geom_valid || r.w != win->geom.w || r.h != win->geom.h;
  // X rejects a zero width or height with BadValue, hence the floor of 1.
  if (moves && resizes) XMoveResizeWindow(d->display, win->window, r.x, r.y, std::max(r.w, 1), std::max(r.h, 1));
  else if (moves) XMoveWindow(d->display, win->window, r.x, r.y);
  else if (resizes) XResizeWindow(d->display, win->window, std::max(r.w, 1), std::max(r.h, 1));
  // The model takes the new rectangle at once, without waiting for ConfigureNotify, so the next
  // drag step starts from it.
  win->geom = r;
  win->geom_valid = true;
}

// Costs a round trip only while the model is not valid. On failure *r is left untouched.
bool ORV_ClientGeometry(ORV_Display* d, ORV_Window* win, ORV_Rect* r) {
  if (!win->geom_valid) {
    int x, y, w, h;
    if (ORV_WindowPosDim(d, win->window, &x, &y, &w, &h) != 0) return false;
    win->geom = {x, y, w, h};
    win->geom_valid = true;
  }
  *r = win->geom;
  return true;
}

void ORV_ClientConfigured(ORV_Display*, ORV_Window* win, const XConfigureEvent& ev) {
  // Our own synthetic notifications, and those of requests older than our
  // last configure, say nothing new.
  if (ev.send_event || ev.window != win->window) return;
  // The signed difference keeps the order right when the serial wraps around. With geom_serial 42,
  // an event of serial 41 gives -1 and is dropped, while 42 gives 0 and is taken.
  if (static_cast<long>(ev.serial - win->geom_serial) < 0) return;
  win->geom = {ev.x, ev.y, ev.width, ev.height};
  win->geom_valid = true;
}

int ORV_ParentWindow(ORV_Display* d, Window w, Window* parent) {
  Window root, par, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d->display, w, &root, &par, &children, &n)) return -1;
  // Xlib allocates the child list even though only the parent is wanted. On failure *parent is not
  // written.
  if (children) XFree(children);
  *parent = par;
  return 0;
}

int ORV_QueryPointer(ORV_Display* d, int* root_x, int* root_y) {
  Window root, child;
  int wx, wy;
  unsigned int mask;
  // XQueryPointer also returns False when the pointer is on another screen, and that counts as
  // failure here.
  if (!XQueryPointer(d->display, d->root, &root, &child, root_x, root_y, &wx, &wy, &mask)) return -1;
  return 0;
}

// The point is relative to the window itself. Both edges count, so a width of 100 accepts x from 0
// to 100. A window whose size cannot be read contains no point.
int ORV_CoordInWindow(ORV_Display* d, Window w, int x, int y) {
  int width, height;
  if (ORV_WindowDim(d, w, &width, &height) != 0) return 0;
  return x >= 0 && x <= width && y >= 0 && y <= height;
}

// The far edges are included, as in ORV_CoordInWindow, but here the point and rectangle share one
// coordinate space.
static bool point_in(const ORV_Rect& r, int px, int py) {
  return px >= r.x && px <= r.x + r.w && py >= r.y && py <= r.y + r.h;
}
// The banner's rectangle in the model.
static ORV_Rect title_rect(ORV_Display* d, const ORV_Window* w) {
  // Uses the stored geometry unchecked, so callers must make sure it is valid first. With the
  // client at y 100 and a title height of 20, the banner starts at y 81.
  return {w->title_x, w->geom.y - d->title_height + 1, w->title_w, d->title_height};
}

int ORV_PointerInWindow(ORV_Display* d, ORV_Window* win) {
  int px, py;
  if (ORV_QueryPointer(d, &px, &py) != 0) return 0;
  return ORV_PointInWindow(d, win, px, py);
}

// The client area is tried first; the banner counts only for a framed window. Unreadable geometry
// gives 0.
int ORV_PointInWindow(ORV_Display* d, ORV_Window* win, int px, int py) {
  ORV_Rect g;
  if (!ORV_ClientGeometry(d, win, &g)) return 0;
  if (point_in(g, px, py)) return 1;
  return win->framed && point_in(title_rect(d, win), px, py) ? 1 : 0;
}

// The list runs from the top down, so the first hit is the window the user sees there. Records
// without valid geometry are passed over rather than looked up, which keeps the walk free of round
// trips.
ORV_Window* ORV_PointerWhichWindow(ORV_Display* d, int root_x, int root_y) {
  for (ORV_Window* w = d->top_window; w; w = w->below) {
    if (!w->framed || w->wm_state != ORV_STATE_NORMAL || w->hidden_by_switch) continue;
    if (!on_current_workspace(d, w) || !w->geom_valid) continue;
    // Only what is on the screen counts: a window on the bar shows its title alone.
    if ((!w->on_bar && point_in(w->geom, root_x, root_y)) || point_in(title_rect(d, w), root_x, root_y))
      return w;
  }
  return nullptr;
}

// ---------------------------------------------------------------- move and resize

// A drag step asks the server nothing and leaves the flush to the main loop.
void ORV_MoveRelative(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  ORV_Rect g;
  if ((dx == 0 && dy == 0) || !ORV_ClientGeometry(d, win, &g)) return;
  // The size goes through unchanged, so ORV_ConfigureClient sends a plain move.
  place_with_frame(d, win, g, {g.x + dx, g.y + dy, g.w, g.h});
}

// Answers 0 for an allowed width and -1 for a refused one, by the same limits a resize applies.
int ORV_CheckNewSizeWidth(ORV_Display* d, ORV_Window* win, int width) {
  return ORV_WidthAllowed(limits_of(d, win), width) ? 0 : -1;
}

int ORV_CheckNewSizeHeight(ORV_Display* d, ORV_Window* win, int height) {
  return ORV_HeightAllowed(limits_of(d, win), height) ? 0 : -1;
}

int ORV_ResizeRelative_g(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  return resize(d, win, ORV_RESIZE_BOTTOM_LEFT, dx, dy);
}
int ORV_ResizeRelative_d(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  return resize(d, win, ORV_RESIZE_BOTTOM_RIGHT, dx, dy);
}
// The suffixes change sides for the top corners: _g drags the top right here, and _d below the top
// left.
int ORV_RevertResizeRelative_g(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  return resize(d, win, ORV_RESIZE_TOP_RIGHT, dx, dy);
}
int ORV_RevertResizeRelative_d(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  return resize(d, win, ORV_RESIZE_TOP_LEFT, dx, dy);
}

void ORV_DefineResize(ORV_Display* d, ORV_Window* win, int dx, int dy, int* rdx, int* rdy) {
  (void)d;
  // Only rounds the deltas; nothing is resized, and the size limits are not looked at.
  ORV_RoundToIncrements((win->hints.flags & PResizeInc) != 0, win->hints.width_inc,
                        win->hints.height_inc, dx, dy, rdx, rdy);
}

// ---------------------------------------------------------------- stacking

// Records restacked by the raise or lower in progress: transient owners that
// form a loop (each naming the other) would otherwise restack one another
// for ever.
namespace {
// Each raise or lower, nested ones included, holds one of these. The window is recorded on entry,
// before its transients are searched. If A and B name each other, raising A records A and marks B;
// raising B then finds A recorded and does not mark it again.
struct RestackScope {
  RestackScope(ORV_Display* d, const ORV_Window* w) : s(d->restack) {
    s.depth++;
    s.restacked.push_back(w);
  }
  ~RestackScope() {
    // Only the outermost scope clears the list, as the nested calls still need it.
    if (--s.depth == 0) s.restacked.clear();
  }
  // A copy would lower the depth a second time when destroyed.
  RestackScope(const RestackScope&) = delete;
  RestackScope& operator=(const RestackScope&) = delete;
  ORV_RestackState& s;
};
bool already_restacked(ORV_Display* d, const ORV_Window* w) {
  const auto& v = d->restack.restacked;
  return std::find(v.begin(), v.end(), w) != v.end();
}
}  // namespace

// Restarting from the top after each one keeps the walk valid although every
// raise relinks the list.
template <typename F>
static void restack_marked(ORV_Display* d, F op) {
  for (ORV_Window* r = d->top_window; r;) {
    if (r->restack_pending) {
      // The mark goes before the operation, which may walk the list itself and would otherwise
      // pick the same window again.
      r->restack_pending = 0;
      op(r);
      r = d->top_window;
    } else {
      r = r->below;
    }
  }
}

// Raises a window, then its transients by recursion. Without force, a window on the bar is brought
// back from it; with force it is only restacked and stays there.
void ORV_RaiseRevertWindow(ORV_Display* d, ORV_Window* win, unsigned char force) {
  RestackScope scope(d, win);
  Display* dpy = d->display;
  if (!win->on_bar || force) {
    // Decorations first, then the client, so the client ends above its own frame.
    restack_decorations(dpy, win, raise_if);
    XRaiseWindow(dpy, win->window);
  } else {
    // The bar state is cleared before the transition runs; ORV_ToBarWindow sets it after its own.
    ORV_SetOnBar(d, win, false);
    ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_FromBar));
    ORV_RunTransition(d, win, ORV_Transition::FromBar);
    // The banner leaves its bar look; a transient comes back unselected.
    ORV_DrawTitle(d, win, 1, !win->is_transient && d->focused == win);
  }
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r != win && is_owner_of(r, win) && r->framed && r->open_with_owner && !r->restack_pending &&
        !already_restacked(d, r))
      r->restack_pending = 1;
  if (d->top_window == win) return;
  // The owner takes the top of the list before its marked transients are raised, so they end up
  // above it.
  ORV_ListMoveTop(d, win);
  restack_marked(d, [&](ORV_Window* r) { ORV_RaiseRevertWindow(d, r, force); });
}

void ORV_RaiseWindow(ORV_Display* d, ORV_Window* win, unsigned char force) {
  ORV_RaiseRevertWindow(d, win, force);
  // The overview window itself causes no refresh. For any other, the workspace on display is
  // refreshed, and also the window's own when that differs.
  if (win->is_overview) return;
  ORV_RefreshOverviewFor(d, win);
  if (!win->all_workspaces && win->workspace != d->screens.current_workspace)
    ORV_RefreshOverviewOf(d, win);
}

// Variant that ignores the bar and accepts a client without a frame. It takes along transients in
// the normal state, whether or not they are framed or set to open with their owner.
void ORV_RaiseRevertUnmappedWindow(ORV_Display* d, ORV_Window* win) {
  RestackScope scope(d, win);
  Display* dpy = d->display;
  if (win->framed) restack_decorations(dpy, win, raise_if);
  XRaiseWindow(dpy, win->window);
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r != win && is_owner_of(r, win) && r->wm_state == ORV_STATE_NORMAL && !r->restack_pending &&
        !already_restacked(d, r))
      r->restack_pending = 1;
  if (d->top_window == win) return;
  ORV_ListMoveTop(d, win);
  restack_marked(d, [&](ORV_Window* r) { ORV_RaiseRevertUnmappedWindow(d, r); });
}

void ORV_RaiseUnmappedWindow(ORV_Display* d, ORV_Window* win) {
  ORV_RaiseRevertUnmappedWindow(d, win);
  ORV_RefreshOverviewFor(d, win);
}

// The client is lowered before its decorations, so they end beneath it, mirroring the raise.
// Nested lowers repeat the icon pass, which puts the icons under whatever was just lowered. Unlike
// the raise, nothing is cut short when the window already has its place in the list.
void ORV_LowerRevertWindow(ORV_Display* d, ORV_Window* win) {
  RestackScope scope(d, win);
  Display* dpy = d->display;
  XLowerWindow(dpy, win->window);
  restack_decorations(dpy, win, lower_if);
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r != win && is_owner_of(r, win) && !r->restack_pending && !already_restacked(d, r))
      r->restack_pending = 1;
  // Icons live below every window.
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r->framed && !r->is_transient) lower_if(dpy, r->icon_window);
  ORV_ListMoveBottom(d, win);
  restack_marked(d, [&](ORV_Window* r) { ORV_LowerRevertWindow(d, r); });
}

void ORV_LowerWindow(ORV_Display* d, ORV_Window* win) {
  ORV_LowerRevertWindow(d, win);
  ORV_RefreshOverviewFor(d, win);
}

// ---------------------------------------------------------------- bar, maximize, layout

void ORV_ToBarWindow(ORV_Display* d, ORV_Window* win) {
  if (win->on_bar) return;
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_ToBar));
  // The transition runs while the window still counts as off the bar; the flag and the unselected
  // banner follow.
  auto to_bar = [d](ORV_Window* w) {
    ORV_RunTransition(d, w, ORV_Transition::ToBar);
    ORV_SetOnBar(d, w, true);
    ORV_DrawTitle(d, w, 1, 0);
  };
  to_bar(win);
  for (ORV_Window* r = d->top_window; r; r = r->below) {
    // Only direct transients that open with their owner go along, and of those only framed ones in
    // the normal state that are not on the bar yet.
    if (r == win || !is_owner_of(r, win) || !r->open_with_owner) continue;
    if (!r->framed || r->on_bar || r->wm_state != ORV_STATE_NORMAL) continue;
    to_bar(r);
  }
  ORV_RefreshOverviewFor(d, win);
}

void ORV_CloseWindow(ORV_Display* d, ORV_Window* win) {
  // The protocol comes first because it leaves the client to close itself, with a chance to save
  // or ask. The other branches serve windows that do not support it.
  if (win->protocols & ORV_PROTO_DELETE_WINDOW) {
    ORV_SendProtocol(d, win->window, d->atoms.wm_delete_window, CurrentTime);
  } else if (win->is_overview) {
    // Only an answer of 0 ends the window manager; any other leaves everything as it was.
    if (ORV_Question(d, "Do you really want to exit ?") == 0) std::exit(0);
  } else if (ORV_IsHintWindow(d, win->window)) {
    // The hint is a window of our own connection: killing its client
    // would end the window manager itself.
    ORV_DestroyHint(d);
  } else {
    // This closes the client's whole connection, so its other windows go as well.
    XKillClient(d->display, win->window);
  }
}

void ORV_MaximizeWindow(ORV_Display* d, ORV_Window* win) {
  // A client that states a maximum size is never maximized, nor is a window on the bar.
  if (win->on_bar || (win->hints.flags & PMaxSize)) return;
  if (win->maximized) {
    ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_UnMaximize));
    // The flag changes only after the transition, which therefore still finds the old state.
    ORV_RunTransition(d, win, ORV_Transition::FromMax);
    win->maximized = 0;
  } else {
    ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_Maximize));
    ORV_RunTransition(d, win, ORV_Transition::ToMax);
    win->maximized = 1;
  }
  ORV_RefreshOverviewFor(d, win);
  XFlush(d->display);
}

static void recover_one(ORV_Display* d, ORV_Window* w) {
  // The geometry is copied into the hints before the decorations are moved. Records without a
  // frame or with unreadable geometry are skipped.
  if (!w->framed || ORV_GetWinSize(d, w) != 0) return;
  ORV_MoveDecorations(d, w);
}

// A null window means every window in the list.
void ORV_RecoverWindow(ORV_Display* d, ORV_Window* win) {
  if (win) {
    recover_one(d, win);
  } else {
    for (ORV_Window* w = d->top_window; w; w = w->below) recover_one(d, w);
  }
  XFlush(d->display);
}

// ---------------------------------------------------------------- focus

void ORV_InputWindow(ORV_Display* d, ORV_Window* win, Time time) {
  Display* dpy = d->display;
  ORV_Window* previous = d->focused;
  // The old banner is drawn unselected first, so when the same window is focused again it still
  // ends up selected.
  if (previous) ORV_DrawTitle(d, previous, 1, 0);
  if (win) {
    if (win->is_overview && d->top_window != win) ORV_RaiseWindow(d, win, 1);
    ORV_DrawTitle(d, win, 1, 1);
    ORV_GetColormaps(d, win);
  }
  // Set before the announcement, so whoever handles it already finds the new focus in d->focused.
  d->focused = win;
  ORV_Announce(d, {ORV_Happening::Focused, win, previous});
  if (win && win->wm_state == ORV_STATE_NORMAL && !win->on_bar) {
    const XWMHints* h = win->wm_hints.get();
    // Only a client whose hints explicitly decline input is passed over; one without hints gets
    // the focus. The take-focus message below is sent either way if the client supports it.
    if (!(h && (h->flags & InputHint) && !h->input))
      XSetInputFocus(dpy, win->window, RevertToPointerRoot, CurrentTime);
    if (win->colormap != None) XInstallColormap(dpy, win->colormap);
    if (win->protocols & ORV_PROTO_TAKE_FOCUS) ORV_SendProtocol(d, win->window, d->atoms.wm_take_focus, time);
  } else {
    // With no window, or one that is iconic or on the bar, keyboard focus follows the pointer and
    // the default colormap returns. d->focused still names the window that was passed in.
    XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
    XInstallColormap(dpy, DefaultColormap(dpy, DefaultScreen(dpy)));
  }
  XFlush(dpy);
}

int ORV_SendConfigure(ORV_Display* d, Window client) {
  ORV_Rect r;
  // The model is preferred, as it already holds configures the server may not have reported yet. A
  // client without a record, or without valid geometry, is looked up on the server.
  if (ORV_Window* w = ORV_GetSWin(d, client); w && w->geom_valid) {
    r = w->geom;
  } else {
    XWindowAttributes a;
    if (!ORV_GetWindowAttributes(d->display, client, &a)) {
      ORV_Error(d, "Cannot send ConfigureNotify");
      return -1;
    }
    r = {a.x, a.y, a.width, a.height};
  }
  return ORV_SendConfigure(d, client, r);
}

// Tells the client its geometry without changing it. The event carries the send_event mark, so
// ORV_ClientConfigured ignores it when it comes back to this connection.
int ORV_SendConfigure(ORV_Display* d, Window client, const ORV_Rect& r) {
  XEvent ev{};
  ev.xconfigure.type = ConfigureNotify;
  ev.xconfigure.event = client;
  ev.xconfigure.window = client;
  ev.xconfigure.x = r.x;
  ev.xconfigure.y = r.y;
  ev.xconfigure.width = r.w;
  ev.xconfigure.height = r.h;
  ev.xconfigure.border_width = 1;
  ev.xconfigure.above = None;
  ev.xconfigure.override_redirect = False;
  // A zero result means the event could not be encoded. A window that is gone shows up later as an
  // ordinary X error, not here.
  if (!XSendEvent(d->display, client, False, StructureNotifyMask, &ev)) {
    ORV_Error(d, "Cannot send ConfigureNotify");
    return -1;
  }
  return 0;
}

// Switches the view to the window's workspace, not the window to the view. A window on all
// workspaces needs no switch.
void ORV_CurrentScreenToWin(ORV_Display* d, ORV_Window* win) {
  const int current = d->screens.current_workspace;
  if (win->workspace != current && !win->all_workspaces) ORV_ChangeScreen(d, current, win->workspace);
}

void ORV_CycleWindow(ORV_Display* d, ORV_Window* win, Window sibling, int stack_mode) {
  (void)sibling;  // stacking relative to a sibling is not offered
  switch (stack_mode) {
    case Above:
    case TopIf:
    case Opposite:
      // Without force, so a window on the bar comes back from it. An iconic one is restored, and
      // in any other state only the stacking changes.
      if (win->wm_state == ORV_STATE_NORMAL) ORV_RaiseWindow(d, win, 0);
      else if (win->wm_state == ORV_STATE_ICONIC) ORV_UnIconify(d, win);
      else ORV_RaiseUnmappedWindow(d, win);
      break;
    case Below:
    case BottomIf:
      ORV_LowerWindow(d, win);
      break;
    default:
      // An unknown mode restacks nothing, so the title pass after the switch is skipped too.
      return;
  }
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

void ORV_TerminateAllThreads(ORV_Display* d) {
  // Without threads there is nothing to stop, and the announcement is not made either.
  if (!d->threads_enabled) return;
  ORV_TerminateTitleThread(d);
  ORV_Announce(d, ORV_Happening::ListChanging);
}

