// Window operations on client records, geometry and pointer helpers, the
// bevel drawing and the program-wide allocation wrapper.
#include "wm/ORV_Utils.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "sound/ORV_Sound.hpp"
#include "transitions/ORV_Joli.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Window.hpp"

namespace {

const char kNoMemory[] = "Fatal error : NO AVAILABLE FREE MEMORY ! EXITING...";

[[noreturn]] void out_of_memory() {
  ORV_Error(nullptr, kNoMemory);
  std::exit(1);
}

// Failed `new` must end the same way as ORV_malloc; installed before main so
// that no allocation of any area escapes it.
const bool new_handler_installed = [] {
  std::set_new_handler(out_of_memory);
  return true;
}();

bool is_owner_of(const ORV_Window* t, const ORV_Window* owner) {
  return t->is_transient && t->transient_for == owner->window;
}

void list_unlink(ORV_Display* d, ORV_Window* w) {
  if (w->above) w->above->below = w->below;
  else d->top_window = w->below;
  if (w->below) w->below->above = w->above;
  else d->bottom_window = w->above;
  w->above = w->below = nullptr;
}

void list_push_top(ORV_Display* d, ORV_Window* w) {
  w->above = nullptr;
  w->below = d->top_window;
  if (d->top_window) d->top_window->above = w;
  d->top_window = w;
  if (!d->bottom_window) d->bottom_window = w;
}

void list_push_bottom(ORV_Display* d, ORV_Window* w) {
  w->below = nullptr;
  w->above = d->bottom_window;
  if (d->bottom_window) d->bottom_window->below = w;
  d->bottom_window = w;
  if (!d->top_window) d->top_window = w;
}

void raise_if(Display* dpy, Window w) {
  if (w != None) XRaiseWindow(dpy, w);
}
void lower_if(Display* dpy, Window w) {
  if (w != None) XLowerWindow(dpy, w);
}

// A transient has only its banner and two buttons.
void restack_decorations(Display* dpy, const ORV_Window* win, void (*restack)(Display*, Window)) {
  for (Window p : {win->title, win->close_button, win->to_bar_button}) restack(dpy, p);
  if (!win->is_transient)
    for (Window p : {win->iconify_button, win->resize_right, win->resize_left}) restack(dpy, p);
}

// Drag steps read the client and its banner only: every other piece follows
// from the frame layout, and the banner keeps its slide along the top edge.
// The banner keeps its slide offset, so its x is read before anything moves:
// the client and its decorations then go out in one batch, never a round trip
// apart (which showed the client a step ahead of its frame).
int title_x(ORV_Display* d, ORV_Window* w, int client_x) {
  int tx, ty;
  if (!w->framed || ORV_WindowPos(d, w->title, &tx, &ty) != 0) return client_x;
  return tx;
}

void follow_client(ORV_Display* d, ORV_Window* w, int old_x, int old_title_x, int x, int y,
                   int width, int height) {
  if (!w->framed) return;
  ORV_LayDecorations(d, w, x, y, width, height, old_title_x + (x - old_x));
}

void stop_list_walkers_for_restack(ORV_Display* d) {
  ORV_TerminateTitleThread(d);
  // Overview refresh threads: ORV_TerminateUpdateScreenDescrThreads, once the
  // overview exists.
}

int current_workspace(ORV_Display* d) { return d->screens.current_workspace; }
bool on_current_workspace(ORV_Display* d, const ORV_Window* w) {
  return w->all_workspaces || w->workspace == current_workspace(d);
}
// The workspace overview window's record; none until the overview exists.
bool is_overview_window(ORV_Display*, const ORV_Window*) { return false; }

// Overview refresh: ORV_UpdateScreenDescr (workspace, 1), or for a window on
// every workspace ORV_UpdateScreenDescrAll (1), once the overview exists.
void refresh_overview(ORV_Display*, int workspace) { (void)workspace; }
void refresh_overview_all(ORV_Display*) {}

ORV_SizeLimits limits_of(ORV_Display* d, ORV_Window* w) {
  const ORV_PieceSizes s = ORV_GetPieceSizes(d, w);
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

int resize(ORV_Display* d, ORV_Window* w, ORV_ResizeCorner corner, int dx, int dy) {
  int x, y, cw, ch;
  if (ORV_WindowPosDim(d, w->window, &x, &y, &cw, &ch) != 0) return ORV_REFUSED_WIDTH | ORV_REFUSED_HEIGHT;
  ORV_Rect out;
  const int refused = ORV_ResizeGeometry(corner, limits_of(d, w), {x, y, cw, ch}, dx, dy, &out, &dx, &dy);
  if (dx != 0 || dy != 0) {
    const int tx = title_x(d, w, x);
    XMoveResizeWindow(d->display, w->window, out.x, out.y, out.w, out.h);
    follow_client(d, w, x, tx, out.x, out.y, out.w, out.h);
  }
  w->maximized = 0;
  XFlush(d->display);
  return refused;
}

void refresh_overview_for(ORV_Display* d, ORV_Window* w) {
  if (w->all_workspaces) refresh_overview_all(d);
  else refresh_overview(d, current_workspace(d));
}

void draw_title(ORV_Display* d, ORV_Window* w, int up, int selected) {
  if (!w->framed) return;
  ORV_TitleHighlights(d, w, up, selected);
  ORV_PrintTitle(d, w, w->name.c_str());
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

unsigned short ORV_LightChannel(unsigned short c, bool lighten) {
  if (lighten) return c < 35536 ? static_cast<unsigned short>(c + 30000) : 65535;
  return c >= 30000 ? static_cast<unsigned short>(c - 30000) : 0;
}

ORV_Channel ORV_ChannelFromMask(unsigned long visual_mask) {
  ORV_Channel ch;
  if (visual_mask == 0) return ch;
  while (!(visual_mask & 1)) {
    visual_mask >>= 1;
    ch.shift++;
  }
  ch.mask = visual_mask;
  while (visual_mask & 1) {
    visual_mask >>= 1;
    ch.width++;
  }
  return ch;
}

static unsigned long compose_channel(const ORV_Channel& ch, unsigned short v) {
  if (ch.width == 0) return 0;
  const int down = 16 - ch.width;
  const unsigned long scaled = down >= 0 ? (unsigned long)v >> down : (unsigned long)v << -down;
  return (scaled & ch.mask) << ch.shift;
}

unsigned long ORV_ComposePixel(const ORV_RGBState& rgb, unsigned short r, unsigned short g,
                               unsigned short b) {
  return compose_channel(rgb.red, r) | compose_channel(rgb.green, g) | compose_channel(rgb.blue, b);
}

void ORV_RoundToIncrements(bool has_inc, int inc_w, int inc_h, int dx, int dy, int* rdx,
                           int* rdy) {
  if (!has_inc) {
    *rdx = dx;
    *rdy = dy;
    return;
  }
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
  if (w < 1 || w < l.smallest_w) return false;
  if (l.has_min && w < l.min_w) return false;
  if (l.has_max && w > l.max_w) return false;
  return true;
}

bool ORV_HeightAllowed(const ORV_SizeLimits& l, int h) {
  if (h < 1 || h < l.smallest_h) return false;
  if (l.has_min && h < l.min_h) return false;
  if (l.has_max && h > l.max_h) return false;
  return true;
}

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

// ---------------------------------------------------------------- allocation

void* ORV_malloc(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) out_of_memory();
  return p;
}


// ---------------------------------------------------------------- geometry

ORV_PieceSizes ORV_GetPieceSizes(ORV_Display* d, ORV_Window* win) {
  (void)win;  // every record of a screen uses the same theme images
  const ORV_ThemePixmaps& p = d->pixmaps;
  ORV_PieceSizes s;
  s.close_w = p.close_width;
  s.close_h = p.close_height;
  s.to_bar_w = p.to_bar_width;
  s.to_bar_h = p.to_bar_height;
  s.iconify_w = p.iconify_width;
  s.iconify_h = p.iconify_height;
  s.corner_w = p.resize_width;
  s.corner_h = p.resize_height;
  return s;
}

int ORV_WindowPos(ORV_Display* d, Window w, int* x, int* y) {
  XWindowAttributes a;
  if (w == None || !ORV_GetWindowAttributes(d->display, w, &a)) {
    *x = *y = -1;
    return -1;
  }
  *x = a.x;
  *y = a.y;
  return 0;
}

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

int ORV_GetWinSize(ORV_Display* d, ORV_Window* win) {
  int x, y, w, h;
  if (ORV_WindowPosDim(d, win->window, &x, &y, &w, &h) != 0) return -1;
  win->hints.x = x;
  win->hints.y = y;
  win->hints.width = w;
  win->hints.height = h;
  return 0;
}

int ORV_ParentWindow(ORV_Display* d, Window w, Window* parent) {
  Window root, par, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d->display, w, &root, &par, &children, &n)) return -1;
  if (children) XFree(children);
  *parent = par;
  return 0;
}

int ORV_QueryPointer(ORV_Display* d, int* root_x, int* root_y) {
  Window root, child;
  int wx, wy;
  unsigned int mask;
  if (!XQueryPointer(d->display, d->root, &root, &child, root_x, root_y, &wx, &wy, &mask)) return -1;
  return 0;
}

int ORV_CoordInWindow(ORV_Display* d, Window w, int x, int y) {
  int width, height;
  if (ORV_WindowDim(d, w, &width, &height) != 0) return 0;
  return x >= 0 && x <= width && y >= 0 && y <= height;
}

static bool point_in(ORV_Display* d, Window w, int px, int py, bool need_viewable) {
  XWindowAttributes a;
  if (w == None || !ORV_GetWindowAttributes(d->display, w, &a)) return false;
  if (need_viewable && a.map_state != IsViewable) return false;
  return px >= a.x && px <= a.x + a.width && py >= a.y && py <= a.y + a.height;
}

int ORV_PointerInWindow(ORV_Display* d, ORV_Window* win) {
  int px, py;
  if (ORV_QueryPointer(d, &px, &py) != 0) return 0;
  if (point_in(d, win->window, px, py, false)) return 1;
  return win->framed && point_in(d, win->title, px, py, false) ? 1 : 0;
}

ORV_Window* ORV_PointerWhichWindow(ORV_Display* d, int root_x, int root_y) {
  for (ORV_Window* w = d->top_window; w; w = w->below) {
    if (!w->framed || w->wm_state != ORV_STATE_NORMAL) continue;
    if (!on_current_workspace(d, w)) continue;
    // Only what is on the screen counts: a window on the bar shows its title alone.
    if (point_in(d, w->window, root_x, root_y, true) || point_in(d, w->title, root_x, root_y, true))
      return w;
  }
  return nullptr;
}

// ---------------------------------------------------------------- move and resize

void ORV_MoveRelative(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  int x, y, cw, ch;
  if ((dx != 0 || dy != 0) && ORV_WindowPosDim(d, win->window, &x, &y, &cw, &ch) == 0) {
    const int tx = title_x(d, win, x);
    XMoveWindow(d->display, win->window, x + dx, y + dy);
    follow_client(d, win, x, tx, x + dx, y + dy, cw, ch);
  }
  XFlush(d->display);
}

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
int ORV_RevertResizeRelative_g(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  return resize(d, win, ORV_RESIZE_TOP_RIGHT, dx, dy);
}
int ORV_RevertResizeRelative_d(ORV_Display* d, ORV_Window* win, int dx, int dy) {
  return resize(d, win, ORV_RESIZE_TOP_LEFT, dx, dy);
}

void ORV_DefineResize(ORV_Display* d, ORV_Window* win, int dx, int dy, int* rdx, int* rdy) {
  (void)d;
  ORV_RoundToIncrements((win->hints.flags & PResizeInc) != 0, win->hints.width_inc,
                        win->hints.height_inc, dx, dy, rdx, rdy);
}

// ---------------------------------------------------------------- stacking

// Records restacked by the raise or lower in progress on this display thread.
// Transient owners that form a loop (each naming the other) would otherwise
// restack one another for ever.
namespace {
thread_local std::vector<const ORV_Window*> restacked;
thread_local int restack_depth = 0;
struct RestackScope {
  explicit RestackScope(const ORV_Window* w) {
    restack_depth++;
    restacked.push_back(w);
  }
  ~RestackScope() {
    if (--restack_depth == 0) restacked.clear();
  }
  RestackScope(const RestackScope&) = delete;
  RestackScope& operator=(const RestackScope&) = delete;
};
bool already_restacked(const ORV_Window* w) {
  return std::find(restacked.begin(), restacked.end(), w) != restacked.end();
}
}  // namespace

// Restarting from the top after each one keeps the walk valid although every
// raise relinks the list.
template <typename F>
static void restack_marked(ORV_Display* d, F op) {
  for (ORV_Window* r = d->top_window; r;) {
    if (r->restack_pending) {
      r->restack_pending = 0;
      op(r);
      r = d->top_window;
    } else {
      r = r->below;
    }
  }
}

void ORV_RaiseRevertWindow(ORV_Display* d, ORV_Window* win, unsigned char force) {
  RestackScope scope(win);
  Display* dpy = d->display;
  if (!win->on_bar || force) {
    restack_decorations(dpy, win, raise_if);
    XRaiseWindow(dpy, win->window);
  } else {
    win->on_bar = 0;
    ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_FromBar));
    // With OpenGL in use the transition is ORV_GLWinFromBar.
    ORV_WinFromBar(d, win);
    // The banner leaves its bar look; a transient comes back unselected.
    draw_title(d, win, 1, !win->is_transient && d->focused == win);
  }
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r != win && is_owner_of(r, win) && r->framed && r->open_with_owner && !r->restack_pending &&
        !already_restacked(r))
      r->restack_pending = 1;
  if (d->top_window == win) return;
  stop_list_walkers_for_restack(d);
  list_unlink(d, win);
  list_push_top(d, win);
  restack_marked(d, [&](ORV_Window* r) { ORV_RaiseRevertWindow(d, r, force); });
}

void ORV_RaiseWindow(ORV_Display* d, ORV_Window* win, unsigned char force) {
  ORV_RaiseRevertWindow(d, win, force);
  if (is_overview_window(d, win)) return;
  if (win->all_workspaces) {
    refresh_overview_all(d);
  } else {
    const int current = current_workspace(d);
    refresh_overview(d, current);
    if (win->workspace != current) refresh_overview(d, win->workspace);
  }
}

void ORV_RaiseRevertUnmappedWindow(ORV_Display* d, ORV_Window* win) {
  RestackScope scope(win);
  Display* dpy = d->display;
  if (win->framed) restack_decorations(dpy, win, raise_if);
  XRaiseWindow(dpy, win->window);
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r != win && is_owner_of(r, win) && r->wm_state == ORV_STATE_NORMAL && !r->restack_pending &&
        !already_restacked(r))
      r->restack_pending = 1;
  if (d->top_window == win) return;
  stop_list_walkers_for_restack(d);
  list_unlink(d, win);
  list_push_top(d, win);
  restack_marked(d, [&](ORV_Window* r) { ORV_RaiseRevertUnmappedWindow(d, r); });
}

void ORV_RaiseUnmappedWindow(ORV_Display* d, ORV_Window* win) {
  ORV_RaiseRevertUnmappedWindow(d, win);
  refresh_overview_for(d, win);
}

void ORV_LowerRevertWindow(ORV_Display* d, ORV_Window* win) {
  RestackScope scope(win);
  Display* dpy = d->display;
  XLowerWindow(dpy, win->window);
  restack_decorations(dpy, win, lower_if);
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r != win && is_owner_of(r, win) && !r->restack_pending && !already_restacked(r))
      r->restack_pending = 1;
  // Icons live below every window.
  for (ORV_Window* r = d->top_window; r; r = r->below)
    if (r->framed && !r->is_transient) lower_if(dpy, r->icon_window);
  stop_list_walkers_for_restack(d);
  if (d->bottom_window != win) {
    list_unlink(d, win);
    list_push_bottom(d, win);
  }
  restack_marked(d, [&](ORV_Window* r) { ORV_LowerRevertWindow(d, r); });
}

void ORV_LowerWindow(ORV_Display* d, ORV_Window* win) {
  ORV_LowerRevertWindow(d, win);
  refresh_overview_for(d, win);
}

// ---------------------------------------------------------------- bar, maximize, layout

void ORV_ToBarWindow(ORV_Display* d, ORV_Window* win) {
  if (win->on_bar) return;
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_ToBar));
  // With OpenGL in use the transition is ORV_GLWinToBar.
  ORV_WinToBar(d, win);
  win->on_bar = 1;
  draw_title(d, win, 1, 0);
  for (ORV_Window* r = d->top_window; r; r = r->below) {
    if (r == win || !is_owner_of(r, win) || !r->open_with_owner) continue;
    if (!r->framed || r->on_bar || r->wm_state != ORV_STATE_NORMAL) continue;
    ORV_WinToBar(d, r);
    r->on_bar = 1;
    draw_title(d, r, 1, 0);
  }
  refresh_overview_for(d, win);
}

void ORV_MaximizeWindow(ORV_Display* d, ORV_Window* win) {
  if (win->on_bar || (win->hints.flags & PMaxSize)) return;
  if (win->maximized) {
    ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_UnMaximize));
    ORV_WinFromMax(d, win);
    win->maximized = 0;
  } else {
    ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_Maximize));
    ORV_WinToMax(d, win);
    win->maximized = 1;
  }
  refresh_overview_for(d, win);
  XFlush(d->display);
}

static void recover_one(ORV_Display* d, ORV_Window* w) {
  if (!w->framed || ORV_GetWinSize(d, w) != 0) return;
  ORV_MoveDecorations(d, w);
}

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
  if (d->focused) {
    draw_title(d, d->focused, 1, 0);
    // Its bar cell is drawn raised (ORV_BarHighlight) once the bar exists.
  }
  if (win) {
    if (is_overview_window(d, win) && d->top_window != win) ORV_RaiseWindow(d, win, 1);
    draw_title(d, win, 1, 1);
    // Its bar cell is drawn pressed (ORV_BarHighlight) once the bar exists.
    ORV_GetColormaps(d, win);
  }
  d->focused = win;
  if (win && win->wm_state == ORV_STATE_NORMAL && !win->on_bar) {
    const XWMHints* h = win->wm_hints.get();
    if (!(h && (h->flags & InputHint) && !h->input))
      XSetInputFocus(dpy, win->window, RevertToPointerRoot, CurrentTime);
    if (win->colormap != None) XInstallColormap(dpy, win->colormap);
    if (win->protocols & ORV_PROTO_TAKE_FOCUS) {
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = win->window;
      ev.xclient.message_type = d->atoms.wm_protocols;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = (long)d->atoms.wm_take_focus;
      ev.xclient.data.l[1] = (long)time;
      XSendEvent(dpy, win->window, False, NoEventMask, &ev);
    }
  } else {
    XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
    XInstallColormap(dpy, DefaultColormap(dpy, DefaultScreen(dpy)));
  }
  XFlush(dpy);
}

int ORV_SendConfigure(ORV_Display* d, Window client) {
  XWindowAttributes a;
  if (!ORV_GetWindowAttributes(d->display, client, &a)) {
    ORV_Error(d, "Cannot send ConfigureNotify");
    return -1;
  }
  XEvent ev{};
  ev.xconfigure.type = ConfigureNotify;
  ev.xconfigure.event = client;
  ev.xconfigure.window = client;
  ev.xconfigure.x = a.x;
  ev.xconfigure.y = a.y;
  ev.xconfigure.width = a.width;
  ev.xconfigure.height = a.height;
  ev.xconfigure.border_width = 1;
  ev.xconfigure.above = None;
  ev.xconfigure.override_redirect = False;
  if (!XSendEvent(d->display, client, False, StructureNotifyMask, &ev)) {
    ORV_Error(d, "Cannot send ConfigureNotify");
    return -1;
  }
  return 0;
}

void ORV_CurrentScreenToWin(ORV_Display* d, ORV_Window* win) {
  const int current = current_workspace(d);
  if (win->workspace != current && !win->all_workspaces) {
    // ORV_ChangeScreen (d, current, win->workspace) once workspaces exist.
  }
}

void ORV_CycleWindow(ORV_Display* d, ORV_Window* win, Window sibling, int stack_mode) {
  (void)sibling;  // stacking relative to a sibling is not offered
  switch (stack_mode) {
    case Above:
    case TopIf:
    case Opposite:
      if (win->wm_state == ORV_STATE_NORMAL) ORV_RaiseWindow(d, win, 0);
      else if (win->wm_state == ORV_STATE_ICONIC) {
        // ORV_UnIconify once icons exist.
      }
      else ORV_RaiseUnmappedWindow(d, win);
      break;
    case Below:
    case BottomIf:
      ORV_LowerWindow(d, win);
      break;
    default:
      return;
  }
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

void ORV_TerminateAllThreads(ORV_Display* d) {
  if (!d->threads_enabled) return;
  ORV_TerminateTitleThread(d);
  // Then the overview threads (ORV_TerminateUpdateScreenDescrThreads) and the
  // bar update thread (ORV_TerminateUpdateBar), once those areas exist.
}

// ---------------------------------------------------------------- bevel

void ORV_SetupRGB(ORV_Display* d) {
  Display* dpy = d->display;
  Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  d->rgb = ORV_RGBState{};
  if (v->c_class != TrueColor) return;
  d->rgb.true_color = 1;
  d->rgb.red = ORV_ChannelFromMask(v->red_mask);
  d->rgb.green = ORV_ChannelFromMask(v->green_mask);
  d->rgb.blue = ORV_ChannelFromMask(v->blue_mask);
}

void ORV_LightPart(ORV_Display* d, Window w, int x, int y, int width, int height,
                   unsigned char lighten) {
  if (width <= 0 || height <= 0) return;
  Display* dpy = d->display;
  const int screen = DefaultScreen(dpy);
  XImage* image = nullptr;
  ORV_XErrorBegin(d);
  Pixmap pm = XCreatePixmap(dpy, w, width, height, DefaultDepth(dpy, screen));
  XCopyArea(dpy, w, pm, d->plain_gc, x, y, width, height, 0, 0);
  image = ORV_GetImage(dpy, pm, 0, 0, width, height, AllPlanes, ZPixmap);
  XFreePixmap(dpy, pm);
  if (ORV_XErrorEnd(d) && image) {
    XDestroyImage(image);
    image = nullptr;
  }
  if (!image) return;

  const Colormap cmap = DefaultColormap(dpy, screen);
  std::vector<XColor> colors(static_cast<size_t>(width) * height);
  for (int j = 0; j < height; j++)
    for (int i = 0; i < width; i++) colors[static_cast<size_t>(j) * width + i].pixel = XGetPixel(image, i, j);
  XQueryColors(dpy, cmap, colors.data(), static_cast<int>(colors.size()));
  const bool light = lighten != 0;
  for (int j = 0; j < height; j++) {
    for (int i = 0; i < width; i++) {
      XColor& c = colors[static_cast<size_t>(j) * width + i];
      c.red = ORV_LightChannel(c.red, light);
      c.green = ORV_LightChannel(c.green, light);
      c.blue = ORV_LightChannel(c.blue, light);
      unsigned long pixel;
      if (d->rgb.true_color) {
        pixel = ORV_ComposePixel(d->rgb, c.red, c.green, c.blue);
      } else {
        c.flags = DoRed | DoGreen | DoBlue;
        pixel = XAllocColor(dpy, cmap, &c) ? c.pixel : XGetPixel(image, i, j);
      }
      XPutPixel(image, i, j, pixel);
    }
  }
  XPutImage(dpy, w, d->plain_gc, image, 0, 0, x, y, width, height);
  XDestroyImage(image);
}

void ORV_WindowHighlight(ORV_Display* d, Window w, unsigned char up) {
  int W, H;
  if (ORV_WindowDim(d, w, &W, &H) != 0) return;
  const unsigned char light = up ? 1 : 0, dark = up ? 0 : 1;
  ORV_LightPart(d, w, 0, 0, W, 1, light);
  ORV_LightPart(d, w, 0, 0, 1, H, light);
  ORV_LightPart(d, w, 1, 1, W - 2, 1, light);
  ORV_LightPart(d, w, 1, 1, 1, H - 2, light);
  ORV_LightPart(d, w, W - 1, 0, 1, H, dark);
  ORV_LightPart(d, w, 0, H - 1, W, 1, dark);
  ORV_LightPart(d, w, W - 2, 1, 1, H - 2, dark);
  ORV_LightPart(d, w, 1, H - 2, W - 2, 1, dark);
}
