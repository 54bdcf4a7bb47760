// The magnifier. Not built yet: it never becomes active.
#include "zoom/ORV_Zoom.hpp"

#include <X11/keysym.h>
#include <X11/cursorfont.h>

#include "core/ORV_Display.hpp"
#include "wm/ORV_Utils.hpp"

void ORV_ZoomStart(ORV_Display*) {}
void ORV_ZoomRefresh(ORV_Display*, int, int) {}
void ORV_ZoomInc(ORV_Display*, int, int) {}
void ORV_ZoomDec(ORV_Display*, int, int) {}
void ORV_ZoomEnd(ORV_Display*) {}
int ORV_DispatchZoom(ORV_Display*, XEvent*) { return 0; }

// ---------------------------------------------------------------- keys

namespace {

bool pointer_at(ORV_Display* d, int* x, int* y) { return ORV_QueryPointer(d, x, y) == 0; }

}  // namespace

int ORV_ZoomKeys(ORV_Display* d, XEvent* ev) {
  ORV_ZoomState& z = d->zoom;
  const KeySym sym = XLookupKeysym(&ev->xkey, 0);
  const bool ours = sym == XK_Control_L || sym == XK_Shift_L;
  if (ev->type == KeyPress) {
    int x, y;
    if (ours) {
      if (z.zoom_active && pointer_at(d, &x, &y)) {
        if (sym == XK_Control_L) ORV_ZoomDec(d, x, y);
        else ORV_ZoomInc(d, x, y);
      }
      (sym == XK_Control_L ? z.control_down : z.shift_down) = 1;
    }
    // After any key press: both held starts it.
    if (z.control_down && z.shift_down && !z.zoom_active) {
      if (z.cursor == None) z.cursor = ORV_FontCursor(d->display, XC_ul_angle);
      ORV_ZoomStart(d);
      XGrabPointer(d->display, d->root, False, PointerMotionMask, GrabModeAsync, GrabModeAsync,
                   None, z.cursor, CurrentTime);
      XGrabKeyboard(d->display, d->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
      if (pointer_at(d, &x, &y)) ORV_ZoomRefresh(d, x, y);
    }
    return ours ? 1 : 0;
  }
  if (!ours) return 0;
  (sym == XK_Control_L ? z.control_down : z.shift_down) = 0;
  if (!z.control_down && !z.shift_down && z.zoom_active) {
    ORV_ZoomEnd(d);
    XUngrabPointer(d->display, CurrentTime);
    XUngrabKeyboard(d->display, CurrentTime);
  }
  return 1;
}

void ORV_ZoomSubscribe(ORV_Display* d) {
  ORV_HandleKeys(d, ORV_ZoomKeys);
  ORV_FilterEvents(d, ORV_DispatchZoom);
}
