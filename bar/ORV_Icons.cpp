// Icons of iconified windows. Not built yet: iconifying only hides the
// window (state iconic, no icon), and a map request brings it back.
#include "bar/ORV_Icons.hpp"

#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdlib>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Place.hpp"
#include "wm/ORV_Window.hpp"

void ORV_InitIconArea(ORV_Display* d) {
  ORV_IconState& s = d->icons;
  XIconSize size = {};
  size.min_width = size.min_height = 1;
  size.max_width = size.max_height = 160;
  size.width_inc = size.height_inc = 1;
  XSetIconSizes(d->display, d->root, &size, 1);
  s.icons_left = 10;
  XGCValues gcv = {};
  s.icons_gc = XCreateGC(d->display, d->root, 0, &gcv);
  s.icons_cursor = XCreateFontCursor(d->display, XC_center_ptr);
  const ORV_Settings& st = d->settings;
  if (ORV_InitIcons(d, st.default_icon_pixmap, st.icon_path) == -1) {
    ORV_ErrorF(d, "Cannot access default icon file %s/%s", st.icon_path.c_str(),
               st.default_icon_pixmap.c_str());
    exit(0);
  }
}

void ORV_InitIcon(ORV_Display*, ORV_Window*) {}

void ORV_FreeIcon(ORV_Display* d, ORV_Window* w) {
  const bool own_icon_window =
      w->wm_hints && (w->wm_hints->flags & IconWindowHint) && w->wm_hints->icon_window;
  if (own_icon_window) return;
  if (w->icon_window) XDestroyWindow(d->display, w->icon_window);
  if (w->icon_gc) XFreeGC(d->display, w->icon_gc);
  if (w->has_app_icon) {
    if (w->icon_pixmap) XFreePixmap(d->display, w->icon_pixmap);
    if (w->icon_mask) XFreePixmap(d->display, w->icon_mask);
    w->icon_pixmap = w->icon_mask = None;
    w->has_app_icon = 0;
  }
  w->icon_window = None;
  w->icon_gc = nullptr;
}

void ORV_Iconify(ORV_Display* d, ORV_Window* w) {
  w->wm_state = ORV_STATE_ICONIC;
  ORV_UnmapByWM(d, w);
  ORV_SendWindowState(d, w);
}

void ORV_UnIconify(ORV_Display* d, ORV_Window* w) {
  w->wm_state = ORV_STATE_NORMAL;
  if (w->framed) ORV_MapFrame(d, w);
  else ORV_Place(d, w);
  ORV_SendWindowState(d, w);
}

void ORV_OrderIcons(ORV_Display*) {}
void ORV_MoveIconRelative(ORV_Display*, ORV_Window*, int, int) {}
void ORV_DrawIcon(ORV_Display*, ORV_Window*) {}
void ORV_RedrawIcon(ORV_Display*, ORV_Window*) {}
void ORV_Dispatch_Icon(ORV_Display*, XEvent*, ORV_Window*) {}
