// Icons of iconified windows: the picture of each framed window's icon, the
// columns they are laid out in, iconifying and restoring with the
// transitions, and the icon's own mouse behaviour.
#include "bar/ORV_Icons.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bar/ORV_Bar.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Mutex.hpp"
#include "core/ORV_Error.hpp"
#include "menu/ORV_AppIcons.hpp"
#include "notify/ORV_ToolTip.hpp"
#include "sound/ORV_Sound.hpp"
#include "transitions/ORV_Joli.hpp"
#include "transitions/ORV_OpenGL.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"
#include "workspaces/ORV_Screen.hpp"

namespace {

// A client pixmap larger than this is shown cut to it.
constexpr int kMaxIconSide = 160;

bool on_current_workspace(ORV_Display* d, const ORV_Window* w) {
  return w->all_workspaces || w->workspace == d->screens.current_workspace;
}

int screen_depth(ORV_Display* d) { return DefaultDepth(d->display, DefaultScreen(d->display)); }

// The outputs are written only on success, and None fails without a request. The server's unsigned
// sizes are capped at 32767, so they stay positive as int.
bool geometry(ORV_Display* d, Drawable drawable, int* width, int* height, int* depth) {
  Window root;
  int x, y;
  unsigned w, h, border, dep;
  if (drawable == None || !XGetGeometry(d->display, drawable, &root, &x, &y, &w, &h, &border, &dep))
    return false;
  *width = static_cast<int>(std::min(w, 32767u));
  *height = static_cast<int>(std::min(h, 32767u));
  *depth = static_cast<int>(dep);
  return true;
}

// The picture can be read over the icon's size: the mask when there is one,
// else the pixmap.
bool readable(ORV_Display* d, const ORV_Window* w) {
  // The mask is tested in place of the pixmap, not as well as it. Only whether an image came back
  // counts; its pixels are not looked at. icon_width and icon_height must be set before the call,
  // since they give the area read.
  const Pixmap p = w->icon_mask != None ? w->icon_mask : w->icon_pixmap;
  if (p == None) return false;
  ORV_ImagePtr image(ORV_GetImage(d->display, p, 0, 0, w->icon_width, w->icon_height, AllPlanes,
                                  ZPixmap));
  return image != nullptr;
}

void clear_block(ORV_Window* w) {
  w->icon_moved = 0;
  w->icon_window = None;
  w->icon_gc = nullptr;
  w->uses_default_icon = 0;
  w->icon_is_client = 0;
  w->icon_miniature = 0;
  w->icon_own_picture = 0;
}

// The client's _NET_WM_ICON as the icon's picture and mask, at most as
// large as the default icon (the screen's colours computed: TrueColor only).
bool picture_of_hints(ORV_Display* d, ORV_Window* w) {
  if (!d->rgb.true_color) return false;
  const ORV_PixmapPiece& def = d->pixmaps.default_icon;
  const int side = std::clamp(std::max(def.width, def.height), 16, kMaxIconSide);
  ORV_EwmhIcon icon;
  if (!ORV_EwmhTakeIcon(d, w, side, &icon)) return false;
  Display* dpy = d->display;
  const int depth = screen_depth(d);
  const int width = icon.width, height = icon.height;
  XImage* picture = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), depth, ZPixmap, 0,
                                 nullptr, width, height, 32, 0);
  XImage* shape = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 1, XYBitmap, 0,
                               nullptr, width, height, 8, 0);
  ORV_ImagePtr held_picture(picture), held_shape(shape);
  if (!picture || !shape) return false;
  picture->data = static_cast<char*>(ORV_malloc(static_cast<size_t>(picture->bytes_per_line) * height));
  shape->data = static_cast<char*>(ORV_malloc(static_cast<size_t>(shape->bytes_per_line) * height));
  bool opaque = true;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint32_t p = icon.argb[static_cast<size_t>(y) * width + x];
      const auto c = [&](int shift) { return static_cast<unsigned short>(((p >> shift) & 0xff) * 257); };
      XPutPixel(picture, x, y, ORV_ComposePixel(d->rgb, c(16), c(8), c(0)));
      const bool shown = (p >> 24) >= 128;
      XPutPixel(shape, x, y, shown ? 1 : 0);
      opaque = opaque && shown;
    }
  ORV_PixmapOwner pixmap(dpy, XCreatePixmap(dpy, d->root, width, height, depth));
  XPutImage(dpy, pixmap.get(), d->plain_gc, picture, 0, 0, 0, 0, width, height);
  Pixmap mask = None;
  if (!opaque) {
    mask = XCreatePixmap(dpy, d->root, width, height, 1);
    XGCValues v{};
    v.graphics_exposures = False;
    const ORV_GCOwner gc(dpy, XCreateGC(dpy, mask, GCGraphicsExposures, &v));
    XPutImage(dpy, mask, gc.get(), shape, 0, 0, 0, 0, width, height);
  }
  w->icon_pixmap = pixmap.release();
  w->icon_mask = mask;
  w->icon_width = width;
  w->icon_height = height;
  w->icon_depth = depth;
  w->icon_own_picture = 1;
  return true;
}

// The client's own icon window becomes the icon: the client draws it. Any
// other window a hint names (the root, one of ours, another client's, a
// managed one, a pixmap, a dead id) is refused: selecting input on it,
// making it override-redirect and reparenting it would take it from its
// owner, and the root's event mask would lose our redirect.
bool adopt_client_icon(ORV_Display* d, ORV_Window* w, Window icon) {
  XWindowAttributes a0;
  if (!ORV_IsClientsOwn(d, w->window, icon) || !ORV_QueryAttributes(d, icon, &a0) ||
      a0.root != d->root) {
    // Named by the client, not by the id: a client naming ids at random
    // repeats one message, which the log folds.
    ORV_ErrorF(d, "Icon window of '%.60s' is not its own: ignored", w->name.c_str());
    return false;
  }
  const int width = std::clamp(a0.width, 1, 32767), height = std::clamp(a0.height, 1, 32767);
  ORV_IconState& s = d->icons;
  Display* dpy = d->display;
  w->icon_window = icon;
  w->icon_is_client = 1;
  w->icon_width = std::max(width, 1);
  w->icon_height = std::max(height, 1);
  w->icon_pixmap = w->icon_mask = None;
  XSelectInput(dpy, icon, ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                              ButtonMotionMask);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.cursor = s.icons_cursor;
  XChangeWindowAttributes(dpy, icon, CWOverrideRedirect | CWCursor, &a);
  XReparentWindow(dpy, icon, d->root, s.icons_left, s.icons_top);
  w->icon_x = s.icons_left;
  w->icon_y = s.icons_top;
  ORV_IndexWindow(d, icon, w);
  ORV_RouteWindow(d, icon, ORV_Dispatch_Icon, w);
  return true;
}

void create_icon_window(ORV_Display* d, ORV_Window* w, int x, int y) {
  ORV_IconState& s = d->icons;
  Display* dpy = d->display;
  XSetWindowAttributes a{};
  unsigned long mask = CWOverrideRedirect | CWCursor | CWEventMask | CWBorderPixel;
  a.override_redirect = True;
  a.cursor = s.icons_cursor;
  a.border_pixel = d->black_pixel;
  a.event_mask = ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                 ButtonMotionMask;
  if (d->backing_store) {
    a.backing_store = Always;
    mask |= CWBackingStore;
  }
  if (!d->has_shape) {
    // The root shows around the picture, which is painted on exposures.
    a.background_pixmap = ParentRelative;
    mask |= CWBackPixmap;
    if (!d->backing_store) a.event_mask |= ExposureMask;
  }
  w->icon_window = XCreateWindow(dpy, d->root, x, y, w->icon_width, w->icon_height, 0,
                                 CopyFromParent, InputOutput, CopyFromParent, mask, &a);
  w->icon_x = x;
  w->icon_y = y;
  XGCValues gcv{};
  gcv.foreground = d->black_pixel;
  gcv.background = d->white_pixel;
  gcv.function = GXcopy;
  gcv.graphics_exposures = False;  // no NoExpose for every copy
  w->icon_gc = XCreateGC(dpy, w->icon_window,
                         GCForeground | GCBackground | GCFunction | GCGraphicsExposures, &gcv);
  ORV_IndexWindow(d, w->icon_window, w);
  ORV_RouteWindow(d, w->icon_window, ORV_Dispatch_Icon, w);
  if (!d->has_shape) {
    ORV_DrawIcon(d, w);
    return;
  }
  if (w->icon_mask != None)
    XShapeCombineMask(dpy, w->icon_window, ShapeBounding, 0, 0, w->icon_mask, ShapeSet);
  // The picture is the window's background: the server repaints it. A
  // picture of another depth is copied by its first plane, black on white.
  if (w->icon_depth == screen_depth(d)) {
    XSetWindowBackgroundPixmap(dpy, w->icon_window, w->icon_pixmap);
  } else {
    const ORV_PixmapOwner canvas(
        dpy, XCreatePixmap(dpy, w->icon_window, w->icon_width, w->icon_height, screen_depth(d)));
    XCopyPlane(dpy, w->icon_pixmap, canvas.get(), w->icon_gc, 0, 0, w->icon_width, w->icon_height,
               0, 0, 1);
    XSetWindowBackgroundPixmap(dpy, w->icon_window, canvas.get());
  }
  XClearWindow(dpy, w->icon_window);
}

// The picture itself, over the window (the caller has cleared or shaped it).
void copy_picture(ORV_Display* d, ORV_Window* w) {
  Display* dpy = d->display;
  // XCopyArea works only between drawables of equal depth. XCopyPlane takes any depth, but reads
  // one plane and draws its set bits in the context's foreground and the others in its background.
  if (w->icon_depth == screen_depth(d))
    XCopyArea(dpy, w->icon_pixmap, w->icon_window, w->icon_gc, 0, 0, w->icon_width,
              w->icon_height, 0, 0);
  else
    XCopyPlane(dpy, w->icon_pixmap, w->icon_window, w->icon_gc, 0, 0, w->icon_width,
               w->icon_height, 0, 0, 1);
}

// The map keeps each record's list iterator, so no search through the list is needed, and
// std::list keeps the other iterators valid. The list entry goes first because its iterator lives
// in the map entry. A record not listed is left alone.
void remove_iconified(ORV_Display* d, ORV_Window* w) {
  ORV_IconState& s = d->icons;
  const auto it = s.iconified_at.find(w);
  if (it == s.iconified_at.end()) return;
  s.iconified.erase(it->second);
  s.iconified_at.erase(it);
}

bool is_transient_of(const ORV_Window* t, const ORV_Window* owner) {
  return t != owner && t->is_transient && t->transient_for == owner->window;
}

// The text of the icon's tooltip: its icon name, else the window's name.
const std::string& tip_text(const ORV_Window* w) {
  return w->icon_name.empty() ? w->name : w->icon_name;
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

ORV_IconSize ORV_IconSizeFor(int w, int h, int mask_w, int mask_h) {
  // A pixmap of 200x48 with a mask of 64x64 gives 160x48 after the clamp and 64x48 after the mask.
  // A mask side of 0 means no mask and limits nothing.
  ORV_IconSize s{std::clamp(w, 1, kMaxIconSide), std::clamp(h, 1, kMaxIconSide)};
  if (mask_w > 0) s.w = std::min(s.w, mask_w);
  if (mask_h > 0) s.h = std::min(s.h, mask_h);
  return s;
}

// Downwards with left 10, top 10 and height 100, icons of 40x40, 60x40 and 40x40 go to (10,10),
// (10,55) and (75,10): the third would end at 140, so a new column starts at 10 + 60 + 5. Upwards
// from base 700, an icon 48 high gets y 652 and the next one ends at 647.
std::vector<ORV_IconPlace> ORV_IconColumns(const std::vector<ORV_IconSize>& sizes, int left,
                                           int top, int screen_height, bool upward, int base) {
  std::vector<ORV_IconPlace> places;
  places.reserve(sizes.size());
  const int start = upward ? base : top;
  int x = left, y = start, column_width = 0, in_column = 0;
  for (const ORV_IconSize& s : sizes) {
    // Upwards the highest y allowed is 10; downwards an icon may end exactly at screen_height.
    const bool full = upward ? y - s.h <= 9 : y + s.h > screen_height;
    // A first icon too large for any column stays at the column's start.
    if (full && in_column > 0) {
      x += column_width + 5;
      y = start;
      column_width = 0;
      in_column = 0;
    }
    if (upward) {
      places.push_back({x, y - s.h});
      y -= s.h + 5;
    } else {
      places.push_back({x, y});
      y += s.h + 5;
    }
    column_width = std::max(column_width, s.w);
    in_column++;
  }
  return places;
}

// ---------------------------------------------------------------- building

void ORV_InitIconArea(ORV_Display* d) {
  ORV_IconState& s = d->icons;
  XIconSize size = {};
  size.min_width = size.min_height = 1;
  size.max_width = size.max_height = kMaxIconSide;
  size.width_inc = size.height_inc = 1;
  XSetIconSizes(d->display, d->root, &size, 1);
  s.icons_left = 10;
  XGCValues gcv = {};
  s.icons_gc = XCreateGC(d->display, d->root, 0, &gcv);
  s.icons_cursor = ORV_FontCursor(d->display, XC_center_ptr);
  const ORV_Settings& st = d->settings;
  if (ORV_InitIcons(d, st.default_icon_pixmap, st.icon_path) == -1) {
    ORV_ErrorF(d, "Cannot access default icon file %s/%s", st.icon_path.c_str(),
               st.default_icon_pixmap.c_str());
    exit(1);
  }
}

void ORV_InitIcon(ORV_Display* d, ORV_Window* w) {
  // Each failed picture drops one hint: two rounds, and the default icon.
  for (int round = 0; round < 3; round++) {
    clear_block(w);
    w->has_app_icon = ORV_AppIcons(d, w) ? 1 : 0;
    XWMHints* h = w->wm_hints.get();
    const bool hint_pixmap = h && (h->flags & IconPixmapHint) && h->icon_pixmap != None;
    const bool hint_window = h && (h->flags & IconWindowHint) && h->icon_window != None;
    bool ok = true;
    if (!w->has_app_icon && hint_pixmap) {
      w->icon_pixmap = h->icon_pixmap;
      w->icon_mask = (h->flags & IconMaskHint) ? h->icon_mask : None;
      int pw, ph, pd, mw = 0, mh = 0, md;
      ok = geometry(d, w->icon_pixmap, &pw, &ph, &pd) &&
           (w->icon_mask == None || geometry(d, w->icon_mask, &mw, &mh, &md));
      if (ok) {
        const ORV_IconSize size = ORV_IconSizeFor(pw, ph, mw, mh);
        w->icon_width = size.w;
        w->icon_height = size.h;
        w->icon_depth = pd;
        ok = readable(d, w);
      }
    } else if (!w->has_app_icon && hint_window) {
      if (adopt_client_icon(d, w, h->icon_window)) return;
      // Refused, and said so: the next choice without another message.
      h->flags &= ~IconWindowHint;
      continue;
    } else if (!w->has_app_icon && picture_of_hints(d, w)) {
      // The picture the client gave in its extended hints.
    } else if (!w->has_app_icon) {
      // The theme's own picture, read and checked at start.
      const ORV_PixmapPiece& p = d->pixmaps.default_icon;
      w->icon_pixmap = p.pixmap;
      w->icon_mask = p.mask;
      w->icon_width = std::max(p.width, 1);
      w->icon_height = std::max(p.height, 1);
      w->icon_depth = d->pixmaps.default_icon_depth;
      w->uses_default_icon = 1;
    } else {
      w->icon_width = std::clamp(w->icon_width, 1, kMaxIconSide);
      w->icon_height = std::clamp(w->icon_height, 1, kMaxIconSide);
      w->icon_depth = screen_depth(d);
      ok = readable(d, w);
    }
    if (!ok) {
      ORV_Error(d, "Cannot create icon : bad pixmaps");
      if (w->has_app_icon || !h) {
        ORV_Error(d, "Application icon not defined correctly");
        return;
      }
      if (h->flags & IconPixmapHint) h->flags &= ~IconPixmapHint;
      else if (h->flags & IconWindowHint) h->flags &= ~IconWindowHint;
      else return;
      w->icon_pixmap = w->icon_mask = None;
      continue;
    }
    create_icon_window(d, w, d->icons.icons_left, d->icons.icons_top);
    return;
  }
}

void ORV_FreeIcon(ORV_Display* d, ORV_Window* w) {
  Display* dpy = d->display;
  if (w->icon_window != None) {
    if (ORV_RecordOf(d, w->icon_window) == w) ORV_UnindexWindow(d, w->icon_window);
    ORV_UnrouteWindow(d, w->icon_window);
    // The client's own icon window stays the client's; it is shown only
    // while the window is iconic.
    if (w->icon_is_client) XUnmapWindow(dpy, w->icon_window);
    else XDestroyWindow(dpy, w->icon_window);
  }
  if (w->icon_gc) XFreeGC(dpy, w->icon_gc);
  if (w->has_app_icon) {
    if (w->icon_pixmap) XFreePixmap(dpy, w->icon_pixmap);
    if (w->icon_mask) XFreePixmap(dpy, w->icon_mask);
    w->has_app_icon = 0;
  }
  if (w->icon_miniature && w->icon_pixmap) XFreePixmap(dpy, w->icon_pixmap);
  w->icon_miniature = 0;
  if (w->icon_own_picture) {
    if (w->icon_pixmap) XFreePixmap(dpy, w->icon_pixmap);
    if (w->icon_mask) XFreePixmap(dpy, w->icon_mask);
    w->icon_own_picture = 0;
  }
  if (d->icons.pointed_icon == w) d->icons.pointed_icon = nullptr;
  w->icon_pixmap = w->icon_mask = None;
  w->icon_window = None;
  w->icon_gc = nullptr;
  w->icon_is_client = 0;
  w->uses_default_icon = 0;
}

void ORV_IconWindowGone(ORV_Display* d, ORV_Window* w) {
  ORV_UnindexWindow(d, w->icon_window);
  ORV_UnrouteWindow(d, w->icon_window);
  // Nothing is left to unmap or free of it.
  w->icon_window = None;
  w->icon_is_client = 0;
  if (w->wm_hints) w->wm_hints->flags &= ~IconWindowHint;
  ORV_FreeIcon(d, w);
  ORV_InitIcon(d, w);
  if (w->wm_state == ORV_STATE_ICONIC && ORV_IsIconified(d, w) && w->icon_window != None) {
    ORV_OrderIcons(d);
    XMapWindow(d->display, w->icon_window);
    XLowerWindow(d->display, w->icon_window);
  }
}

void ORV_ForgetPointedIcon(ORV_Display* d) { d->icons.pointed_icon = nullptr; }

void ORV_ForgetIcon(ORV_Display* d, ORV_Window* w) {
  // Done even for a record that is not listed, so that pointed_icon never outlives the record.
  if (d->icons.pointed_icon == w) d->icons.pointed_icon = nullptr;
  if (!ORV_IsIconified(d, w)) return;
  // The icons after it close the gap.
  remove_iconified(d, w);
  ORV_OrderIcons(d);
}

// The list answers, not wm_state: a transient hidden along with its owner is iconic too, but has
// no entry.
int ORV_IsIconified(ORV_Display* d, const ORV_Window* w) {
  return d->icons.iconified_at.count(w) ? 1 : 0;
}

// ---------------------------------------------------------------- painting

void ORV_DrawIcon(ORV_Display* d, ORV_Window* w) {
  if (w->icon_window == None || w->icon_is_client || w->icon_pixmap == None) return;
  Display* dpy = d->display;
  GC gc = w->icon_gc;
  // Brings back the root's look where the picture does not cover the window, before anything is
  // drawn.
  XClearWindow(dpy, w->icon_window);
  if (w->icon_depth == 1) {
    // A bitmap: white through the mask, then the bitmap's own bits in black.
    if (w->icon_mask != None) {
      // FillStippled paints only where the stipple has a set bit and leaves the other pixels
      // alone, so the white stays inside the mask.
      XSetStipple(dpy, gc, w->icon_mask);
      XSetFillStyle(dpy, gc, FillStippled);
      XSetForeground(dpy, gc, d->white_pixel);
      XFillRectangle(dpy, w->icon_window, gc, 0, 0, w->icon_width, w->icon_height);
      // The context is kept for the icon's whole life, so its foreground, fill style and clip mask
      // are each put back after use for the next paint.
      XSetForeground(dpy, gc, d->black_pixel);
    }
    XSetStipple(dpy, gc, w->icon_pixmap);
    XSetFillStyle(dpy, gc, FillStippled);
    XFillRectangle(dpy, w->icon_window, gc, 0, 0, w->icon_width, w->icon_height);
    XSetFillStyle(dpy, gc, FillSolid);
    return;
  }
  // The mask clips the picture as a shape would; without one it is whole.
  if (w->icon_mask != None) XSetClipMask(dpy, gc, w->icon_mask);
  copy_picture(d, w);
  if (w->icon_mask != None) XSetClipMask(dpy, gc, None);
}

void ORV_RedrawIcon(ORV_Display* d, ORV_Window* w) {
  if (w->icon_window == None || w->icon_is_client || w->icon_pixmap == None) return;
  // With SHAPE the picture is the background already.
  if (d->has_shape) XClearWindow(d->display, w->icon_window);
  else ORV_DrawIcon(d, w);
}

// ---------------------------------------------------------------- layout

void ORV_SetIconsTop(ORV_Display* d, int top, bool relayout) {
  d->icons.icons_top = top;
  if (relayout) ORV_OrderIcons(d);
}

void ORV_OrderIcons(ORV_Display* d) {
  // Icons moved by hand, without a window or on another workspace are skipped and leave no gap. So
  // is a record being restored: ORV_UnIconify sets its state to normal before it takes it off the
  // list.
  ORV_IconState& s = d->icons;
  std::vector<ORV_Window*> laid;
  std::vector<ORV_IconSize> sizes;
  for (ORV_Window* w : s.iconified) {
    if (w->wm_state != ORV_STATE_ICONIC || w->icon_moved || w->icon_window == None ||
        !on_current_workspace(d, w))
      continue;
    laid.push_back(w);
    sizes.push_back({w->icon_width, w->icon_height});
  }
  if (laid.empty()) return;
  const ORV_BarState& b = d->bar;
  // Below the middle of the screen the icons stand on the bar.
  const bool upward = b.bar_present && s.icons_top * 2 >= d->screen_height;
  // The base is the bottom edge of the lowest icon. With bar_y 740 and bar_height 30 it is 720, so
  // an icon 48 high stands at y 672.
  const int base = b.bar_y - b.bar_height + 10;
  const std::vector<ORV_IconPlace> places =
      ORV_IconColumns(sizes, s.icons_left, s.icons_top, d->screen_height, upward, base);
  for (size_t i = 0; i < laid.size(); i++) {
    ORV_Window* w = laid[i];
    if (w->icon_x == places[i].x && w->icon_y == places[i].y) continue;
    w->icon_x = places[i].x;
    w->icon_y = places[i].y;
    XMoveWindow(d->display, w->icon_window, w->icon_x, w->icon_y);
  }
}

void ORV_ShowIcon(ORV_Display* d, ORV_Window* w) {
  if (w->icon_window == None) return;
  Display* dpy = d->display;
  XMapWindow(dpy, w->icon_window);
  if (!d->backing_store) ORV_RedrawIcon(d, w);
  XLowerWindow(dpy, w->icon_window);
}

void ORV_IconFromImage(ORV_Display* d, ORV_Window* w, XImage* image) {
  Display* dpy = d->display;
  const int depth = screen_depth(d);
  if (w->icon_window == None || w->icon_is_client || image->width < 1 || image->height < 1 ||
      image->depth != depth) {
    ORV_ShowIcon(d, w);
    return;
  }
  ORV_PixmapOwner picture(
      dpy, XCreatePixmap(dpy, d->root, static_cast<unsigned>(image->width),
                         static_cast<unsigned>(image->height), static_cast<unsigned>(depth)));
  XPutImage(dpy, picture.get(), d->icons.icons_gc, image, 0, 0, 0, 0,
            static_cast<unsigned>(image->width), static_cast<unsigned>(image->height));
  // The old window, its context and an earlier miniature go; the default
  // icon stays the display's.
  const int x = w->icon_x, y = w->icon_y;
  if (ORV_RecordOf(d, w->icon_window) == w) ORV_UnindexWindow(d, w->icon_window);
  XDestroyWindow(dpy, w->icon_window);
  if (w->icon_gc) XFreeGC(dpy, w->icon_gc);
  if (w->icon_miniature && w->icon_pixmap) XFreePixmap(dpy, w->icon_pixmap);
  w->icon_pixmap = picture.get();
  w->icon_mask = None;
  w->icon_miniature = 1;
  w->icon_depth = depth;
  w->icon_width = image->width;
  w->icon_height = image->height;
  create_icon_window(d, w, x, y);
  // The window shows the pixmap as its background: the record keeps it.
  picture.release();
  ORV_ShowIcon(d, w);
  // The icons after it make room for its new size.
  ORV_OrderIcons(d);
}

void ORV_MoveIconRelative(ORV_Display* d, ORV_Window* w, int dx, int dy) {
  if (w->icon_window == None) return;
  // Window positions are 16-bit in the X protocol; the clamp keeps the stored position equal to
  // the one sent.
  w->icon_x = std::clamp(w->icon_x + dx, -32768, 32767);
  w->icon_y = std::clamp(w->icon_y + dy, -32768, 32767);
  XMoveWindow(d->display, w->icon_window, w->icon_x, w->icon_y);
}

// ---------------------------------------------------------------- iconify

void ORV_Iconify(ORV_Display* d, ORV_Window* w) {
  // A window that asks to start iconic comes here already marked iconic,
  // with its frame just mapped: being in the list is what "iconified" means.
  if (!w->framed || w->wm_state == ORV_STATE_WITHDRAWN || ORV_IsIconified(d, w)) return;
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_Iconify));
  if (w->on_bar) {
    // The whole frame goes to the icon and comes back with its own look.
    ORV_SetOnBar(d, w, false);
    ORV_DrawTitle(d, w, 1, 0);
  }
  ORV_IconState& s = d->icons;
  s.iconified_at[w] = s.iconified.insert(s.iconified.end(), w);
  ORV_SetWindowState(w, ORV_STATE_ICONIC);
  ORV_SendWindowState(d, w);
  ORV_OrderIcons(d);
  const bool gl = d->gl.gl_available;
  if (gl) ORV_GLWinToIcon(d, w);
  else ORV_WinToIcon(d, w);
  // The GL transition may have found OpenGL unusable and drawn instead.
  if (gl && d->gl.gl_available && w->uses_default_icon) {
    ORV_GLUpdateIcon(d, w);
  } else {
    if (gl) ORV_GLUnmapWindow(d);
    ORV_ShowIcon(d, w);
  }
  for (ORV_Window* t = d->top_window; t; t = t->below) {
    if (!is_transient_of(t, w) || !t->open_with_owner || t->wm_state != ORV_STATE_NORMAL) continue;
    ORV_UnmapByWM(d, t);
    ORV_SetWindowState(t, ORV_STATE_ICONIC);
    ORV_SendWindowState(d, t);
  }
  ORV_RefreshOverviewOf(d, w);
}

void ORV_UnIconify(ORV_Display* d, ORV_Window* w) {
  if (w->wm_state != ORV_STATE_ICONIC) return;
  const bool listed = ORV_IsIconified(d, w);
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_UnIconify));
  if (w->icon_window != None) XUnmapWindow(d->display, w->icon_window);
  ORV_UnmapToolTip(d);
  if (d->icons.pointed_icon == w) d->icons.pointed_icon = nullptr;
  ORV_SetWindowState(w, ORV_STATE_NORMAL);
  if (d->gl.gl_available) ORV_GLWinFromIcon(d, w);
  else ORV_WinFromIcon(d, w);
  ORV_SendWindowState(d, w);
  ORV_SetShownWithOwner(w, true);

  // Re-adopting a transient may restack: each is found again from the top.
  const Window self = w->window;
  std::vector<Window> done;
  for (;;) {
    ORV_Window* t = nullptr;
    for (ORV_Window* c = d->top_window; c && !t; c = c->below)
      if (is_transient_of(c, w) && c->open_with_owner && c->wm_state == ORV_STATE_ICONIC &&
          std::find(done.begin(), done.end(), c->window) == done.end())
        t = c;
    if (!t) break;
    done.push_back(t->window);
    ORV_SetWindowState(t, ORV_STATE_WITHDRAWN);
    ORV_AddWindow(d, t->window);
    w = ORV_GetSWin(d, self);
    if (!w) return;
  }

  if (!listed) {
    // A transient hidden with its owner is restored by its own request;
    // any other iconic window is always in the list.
    if (!w->is_transient) ORV_Error(d, "Internal error while updating S_OrderIcons !");
    return;
  }
  remove_iconified(d, w);
  ORV_OrderIcons(d);
  ORV_RefreshOverviewOf(d, w);
}

// ---------------------------------------------------------------- events

void ORV_Dispatch_Icon(ORV_Display* d, XEvent* ev, ORV_Window* w) {
  ORV_Gesture g;
  g.mode = ORV_MODE_ICON_DRAG;
  // Only the primary button drags; either clicks.
  g.primary_starts_only = true;
  g.release_needs_mode = false;
  g.leave_needs_idle = true;
  g.press = [&](const XButtonEvent&) { ORV_UnmapToolTip(d); };
  g.drag = [&](const XMotionEvent&, ORV_DragStep step) {
    ORV_MoveIconRelative(d, w, step.dx, step.dy);
    if (!d->has_shape) ORV_DrawIcon(d, w);
  };
  g.moved = [&] { w->icon_moved = 1; };
  g.release = [&](const XButtonEvent& b, bool moved) {
    if (moved) {
      if (!d->has_shape) ORV_DrawIcon(d, w);
      return;
    }
    // The secondary button restores only when let go over the icon.
    const bool primary = static_cast<int>(b.button) == d->primary_button;
    if (!primary && !(b.x >= 0 && b.y >= 0 && b.x <= w->icon_width && b.y <= w->icon_height)) return;
    const Window self = w->window;
    if (w->below) ORV_Title_Shift_And_Lower(d, w->below);
    ORV_UnIconify(d, w);
    // The icon's unmap makes the pointer leave it: no spin for that.
    d->icons.rotation_flag = 0;
    w = ORV_GetSWin(d, self);
    if (!w) return;
    if (primary) ORV_RaiseWindow(d, w, 0);
    ORV_Title_Shift_And_Lower(d, w);
  };
  g.enter = [&](const XCrossingEvent& c) {
    d->icons.rotation_flag = 1;
    const std::string& text = tip_text(w);
    if (!text.empty()) ORV_MapToolTip(d, text.c_str(), c.x_root + 10, c.y_root + 10);
    d->icons.pointed_icon = w;
  };
  g.leave = [&](const XCrossingEvent& c) {
    if (d->icons.pointed_icon == w) d->icons.pointed_icon = nullptr;
    // A grab taken or released is no move of the pointer off the icon.
    if (d->gl.gl_available && d->icons.rotation_flag && c.mode == NotifyNormal &&
        w->wm_state == ORV_STATE_ICONIC)
      ORV_GLRotateIcon(d, w);
  };
  if (ORV_HandleGesture(d, ev, g)) return;
  switch (ev->type) {
    case Expose:
      if (ev->xexpose.count == 0) ORV_RedrawIcon(d, w);
      break;
    case DestroyNotify:
      // The client's own icon window may die before the client does.
      if (w->icon_is_client && ev->xdestroywindow.window == w->icon_window) ORV_IconWindowGone(d, w);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- subscribing

namespace {

void rebuild_icon(ORV_Display* d, ORV_Window* w) {
  if (!w->framed) return;
  ORV_FreeIcon(d, w);
  ORV_InitIcon(d, w);
  if (w->wm_state != ORV_STATE_ICONIC) return;
  ORV_OrderIcons(d);
  if (w->icon_window) {
    XMapWindow(d->display, w->icon_window);
    XLowerWindow(d->display, w->icon_window);
  }
}

// F17 over an icon restores its window.
int icon_keys(ORV_Display* d, XEvent* ev) {
  if (ev->type != KeyRelease || !d->icons.pointed_icon) return 0;
  if (XLookupKeysym(&ev->xkey, 0) != XK_F17) return 0;
  ORV_UnIconify(d, d->icons.pointed_icon);
  return 1;
}

}  // namespace

void ORV_IconsSubscribe(ORV_Display* d) {
  ORV_HandleKeys(d, icon_keys);
  ORV_Listen(d, ORV_Happening::Framed, [](ORV_Display* d, const ORV_Change& c) {
    if (!c.w->is_transient) ORV_InitIcon(d, c.w);
  });
  ORV_Listen(d, ORV_Happening::Releasing, [](ORV_Display* d, const ORV_Change& c) {
    if (!c.w->framed) return;
    ORV_FreeIcon(d, c.w);
    ORV_ForgetIcon(d, c.w);
  });
  for (ORV_Happening what : {ORV_Happening::HintsChanged, ORV_Happening::IconChanged})
    ORV_Listen(d, what, [](ORV_Display* d, const ORV_Change& c) { rebuild_icon(d, c.w); });
}
