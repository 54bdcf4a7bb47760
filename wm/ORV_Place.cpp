// Placement of a new client: the events we follow on it, its workspace and
// the cascade of positions for windows that do not bring their own.
#include "wm/ORV_Place.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bar/ORV_Icons.hpp"  // a window that starts iconic
#include "core/ORV_Display.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Keyboard.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

namespace {

// Values past the end land on the last workspace: with four workspaces, 9 and 4294967295 both give
// 3. The count must be at least 1.
int clamp_workspace(ORV_Display* d, unsigned long value) {
  return static_cast<int>(std::min<unsigned long>(value, d->screens.workspace_count - 1));
}

// A prefetch is final: when its property is absent or malformed, the current workspace is used
// without asking the server.
int window_workspace(ORV_Display* d, Window window, const ORV_Prefetch* pre) {
  if (pre) {
    const ORV_Prefetch::Property& p = pre->workspace;
    if (p.type == XA_CARDINAL && p.format == 32 && p.items == 1 && p.data.size() >= 4) {
      uint32_t value;
      // The prefetched value is four raw bytes, copied out because the buffer need not be aligned.
      // Xlib, used below, returns 32-bit items as longs, hence the different read there.
      std::memcpy(&value, p.data.data(), 4);
      return clamp_workspace(d, value);
    }
    return d->screens.current_workspace;
  }
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  int workspace = d->screens.current_workspace;
  const Atom atom = XInternAtom(d->display, "_WIN_WORKSPACE", False);
  // On a type mismatch the call still succeeds but returns no items, so the item count has to be
  // tested too.
  if (XGetWindowProperty(d->display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &items, &after, &data) == Success &&
      data && items == 1 && format == 32)
    workspace = clamp_workspace(d, *reinterpret_cast<unsigned long*>(data));
  if (data) XFree(data);
  return workspace;
}
}  // namespace

// Reads wm_state and the hints without setting them first, so the caller must have filled them in.
int ORV_Place(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre) {
  Display* dpy = d->display;
  XSelectInput(dpy, w->window,
               KeyPressMask | KeyReleaseMask | EnterWindowMask | StructureNotifyMask |
                   PropertyChangeMask | ColormapChangeMask);
  XSetWindowAttributes set{};
  set.win_gravity = StaticGravity;
  XChangeWindowAttributes(dpy, w->window, CWWinGravity, &set);
  ORV_EventMaskSubWins(d, w->window, KeyPressMask | KeyReleaseMask | StructureNotifyMask,
                       pre && pre->have_children ? &pre->children : nullptr);
  ORV_GrabKeys(d, w->window);

  w->workspace = window_workspace(d, w->window, pre);
  w->maximized = w->on_bar = w->hidden_by_switch = w->all_workspaces = 0;
  w->recover_pending = 0;
  w->texture_pixels.clear();
  w->miniature.reset();
  w->miniature_valid = 0;
  w->framed = 0;
  w->open_with_owner = 1;
  w->unmap_state = ORV_UNMAP_REAL;
  // A withdrawn client keeps the event selection, key grabs and reset fields from above, but gets
  // no frame and does not advance the cascade.
  if (w->wm_state == ORV_STATE_WITHDRAWN) return 0;

  const bool initialised = d->interaction.mode != ORV_MODE_INIT;
  // Without a size hint the real geometry stands in. If it cannot be read, the hints stay as they
  // are.
  if (!(w->hints.flags & (PSize | USSize)) && initialised) {
    ORV_Rect g;
    if (ORV_ClientGeometry(d, w, &g)) {
      w->hints.width = g.w;
      w->hints.height = g.h;
    }
  }
  const ORV_CascadeInput in{d->place_x,
                            d->place_y,
                            w->hints.x,
                            w->hints.y,
                            w->hints.width,
                            w->hints.height,
                            (w->hints.flags & (PPosition | USPosition)) != 0 || !initialised,
                            d->screen_width,
                            d->screen_height,
                            ORV_ButtonColumnWidth(d),
                            d->title_height + d->bar.bar_height + 10};
  const ORV_CascadePos p = ORV_CascadeNext(in);
  // The cascade also follows a kept position: after a window placed at 300,200 the next one tries
  // 310,210.
  d->place_x = w->hints.x = p.x;
  d->place_y = w->hints.y = p.y;
  const ORV_Rect fit = ORV_FitInCoordinates({p.x, p.y, w->hints.width, w->hints.height});
  w->hints.width = fit.w;
  w->hints.height = fit.h;
  ORV_Frame(d, w);
  if (w->wm_state == ORV_STATE_ICONIC) ORV_Iconify(d, w);
  return 0;
}

ORV_Rect ORV_FitInCoordinates(ORV_Rect r) {
  // Room for the corners and banner beyond the client's far edges.
  constexpr int kLimit = 32767 - 512;
  // The position is left alone and only the size is cut. The limit is 32255, so at x 32000 a width
  // may reach 255. The inner max keeps the upper bound at 1 or more, as std::clamp requires.
  r.w = std::clamp(r.w, 1, std::max(kLimit - std::max(r.x, 0), 1));
  r.h = std::clamp(r.h, 1, std::max(kLimit - std::max(r.y, 0), 1));
  return r;
}

ORV_CascadePos ORV_CascadeNext(const ORV_CascadeInput& in) {
  // Sums in a wider type: a position or size a client gave may be anywhere
  // in int's range.
  long long x = static_cast<long long>(in.place_x) + 10, y = static_cast<long long>(in.place_y) + 10;
  if (in.keep_position) x = in.x, y = in.y;
  // Each axis wraps by itself: on a 1024 wide screen, x 630 with width 400 ends at 1030 and
  // returns to min_x, while y goes on stepping. Kept positions wrap too.
  if (x + in.width > in.screen_width) x = in.min_x;
  if (y + in.height > in.screen_height) y = in.min_y;
  // Applied last, so a kept position of -50 also moves to the minimum.
  x = std::max<long long>(x, in.min_x);
  y = std::max<long long>(y, in.min_y);
  return {static_cast<int>(x), static_cast<int>(y)};
}
