// Grabbed keys and the keyboard handler: the move mode of Alt_L, the raise,
// lower and to-bar keys F15 and F17, the zoom keys.
#include "wm/ORV_Keyboard.hpp"

#include <X11/keysym.h>

#include "bar/ORV_Icons.hpp"
#include "core/ORV_Display.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"
#include "workspaces/ORV_Screen.hpp"
#include "zoom/ORV_Zoom.hpp"

// Resolves every keysym through the current keyboard map. A keysym no key carries gives code 0,
// which is AnyKey to XGrabKey and would grab the whole keyboard, so it is skipped.
void ORV_GrabKeys(ORV_Display* d, Window w) {
  for (KeySym sym : {XK_Alt_L, XK_F15, XK_F17}) {
    const KeyCode code = XKeysymToKeycode(d->display, sym);
    if (code != 0) XGrabKey(d->display, code, AnyModifier, w, True, GrabModeAsync, GrabModeAsync);
  }
}

namespace {

bool zoom_active(ORV_Display* d) { return d->zoom.zoom_active != 0; }

// Turns the 0 or -1 of ORV_QueryPointer into a bool; x and y are used by the callers only when it
// is true.
bool pointer_position(ORV_Display* d, int* x, int* y) { return ORV_QueryPointer(d, x, y) == 0; }

void key_press(ORV_Display* d, KeySym sym) {
  ORV_KeyboardState& k = d->keyboard;
  switch (sym) {
    case XK_Alt_L:
      // With owner_events False the pointer events are reported to the root window, whichever
      // client lies under the cursor, until key_release lets the grab go.
      XGrabPointer(d->display, d->root, False,
                   d->primary_mask | ButtonPressMask | ButtonReleaseMask, GrabModeAsync,
                   GrabModeAsync, None, d->cursors.move, CurrentTime);
      XGrabKeyboard(d->display, d->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
      d->move_mode = 1;
      break;
    case XK_Control_L:
    case XK_Shift_L: {
      int x, y;
      // Zoom already on: one key is still held and the other is pressed again. With Shift held,
      // releasing and pressing Control calls ORV_ZoomDec at the pointer.
      if (zoom_active(d) && pointer_position(d, &x, &y)) {
        if (sym == XK_Control_L) ORV_ZoomDec(d, x, y);
        else ORV_ZoomInc(d, x, y);
      }
      (sym == XK_Control_L ? k.control_down : k.shift_down) = 1;
      break;
    }
    default:
      break;
  }
  // Tested after the flags are set, so Control and Shift may go down in either order. The
  // zoom_active test keeps later presses from starting it twice.
  if (k.control_down && k.shift_down && !zoom_active(d)) {
    ORV_ZoomStart(d);
    XGrabPointer(d->display, d->root, False, PointerMotionMask, GrabModeAsync, GrabModeAsync,
                 None, d->cursors.zoom, CurrentTime);
    XGrabKeyboard(d->display, d->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    int x, y;
    if (pointer_position(d, &x, &y)) ORV_ZoomRefresh(d, x, y);
  }
}

void key_release(ORV_Display* d, KeySym sym) {
  ORV_KeyboardState& k = d->keyboard;
  if (sym == XK_Alt_L) {
    XUngrabPointer(d->display, CurrentTime);
    XUngrabKeyboard(d->display, CurrentTime);
    d->move_mode = 0;
    // Releasing Alt_L in the middle of a root drag ends the drag too, as the grab that served it
    // is gone.
    if (d->mode == ORV_MODE_MOVE && k.win_to_grab) ORV_EndRootDrag(d);
    XFlush(d->display);
    return;
  }
  if (sym == XK_Control_L || sym == XK_Shift_L) {
    if (sym == XK_Control_L) k.control_down = 0;
    else k.shift_down = 0;
    // Zoom outlasts the release of one key and ends when both are up, which is what lets a single
    // key be pressed again to change it.
    if (!k.control_down && !k.shift_down && zoom_active(d)) {
      ORV_ZoomEnd(d);
      XUngrabPointer(d->display, CurrentTime);
      XUngrabKeyboard(d->display, CurrentTime);
    }
    return;
  }
  // Move mode is tested before the focused window, so F15 with Alt_L held brings up the bar or
  // overview and leaves the focused client alone.
  if (sym == XK_F15 && d->move_mode) {
    const ORV_ScreenState& s = d->screens;
    if (d->settings.fixed_panel) {
      if (s.overview_window != None) XRaiseWindow(d->display, s.overview_window);
    } else {
      if (d->bar.bar_window != None) XRaiseWindow(d->display, d->bar.bar_window);
      if (s.overview_record) ORV_RaiseWindow(d, s.overview_record, 0);
    }
    return;
  }
  if ((sym == XK_Left || sym == XK_Right) && d->move_mode) {
    if (sym == XK_Left) ORV_CirculateScreenLeft(d);
    else ORV_CirculateScreenRight(d);
    return;
  }
  // An icon under the pointer takes F17 before the focused window does.
  if (sym == XK_F17 && d->icons.pointed_icon) {
    ORV_UnIconify(d, d->icons.pointed_icon);
    return;
  }
  ORV_Window* f = d->focused;
  if (!f || f->wm_state != ORV_STATE_NORMAL) return;
  // F15 toggles: a focused window that is not on top is raised, and the next press finds it on top
  // and lowers it.
  if (sym == XK_F15) {
    // Force: a window on the bar is only restacked.
    if (d->top_window != f) ORV_RaiseWindow(d, f, 1);
    else ORV_LowerWindow(d, f);
    // top_window is read again here because the restacking above may have changed it.
    ORV_Title_Shift_And_Lower(d, d->top_window);
  } else if (sym == XK_F17) {
    if (f->on_bar) ORV_RaiseWindow(d, f, 0);
    else ORV_ToBarWindow(d, f);
    ORV_Title_Shift_And_Lower(d, d->top_window);
  }
}

}  // namespace

int ORV_DispatchKey(ORV_Display* d, XEvent* ev) {
  if (ev->type != KeyPress && ev->type != KeyRelease) return 0;
  // Index 0 gives the unshifted keysym, so held modifiers do not change which case matches.
  const KeySym sym = XLookupKeysym(&ev->xkey, 0);
  if (ev->type == KeyPress) key_press(d, sym);
  else key_release(d, sym);
  return 1;
}
