// Grabbed keys and the keyboard handler: the move mode of Alt_L and the
// raise, lower and to-bar keys F15 and F17 of the focused window. Keys the
// areas handle (the zoom's, the workspaces' and the icons' in move mode)
// are offered to them first.
#include "wm/ORV_Keyboard.hpp"

#include <X11/keysym.h>

#include "core/ORV_Display.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Hooks.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

// Resolves every keysym through the current keyboard map. A keysym no key carries gives code 0,
// which is AnyKey to XGrabKey and would grab the whole keyboard, so it is skipped.
void ORV_GrabKeys(ORV_Display* d, Window w) {
  for (KeySym sym : {XK_Alt_L, XK_F15, XK_F17}) {
    const KeyCode code = XKeysymToKeycode(d->display, sym);
    if (code != 0) XGrabKey(d->display, code, AnyModifier, w, True, GrabModeAsync, GrabModeAsync);
  }
}

void ORV_SetMoveMode(ORV_Display* d, bool on) { d->keyboard.move_mode = on ? 1 : 0; }

namespace {

void key_press(ORV_Display* d, KeySym sym) {
  if (sym != XK_Alt_L) return;
  XGrabPointer(d->display, d->root, False, d->primary_mask | ButtonPressMask | ButtonReleaseMask,
               GrabModeAsync, GrabModeAsync, None, d->frame.cursors.move, CurrentTime);
  XGrabKeyboard(d->display, d->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  d->keyboard.move_mode = 1;
}

void key_release(ORV_Display* d, KeySym sym) {
  ORV_KeyboardState& k = d->keyboard;
  if (sym == XK_Alt_L) {
    XUngrabPointer(d->display, CurrentTime);
    XUngrabKeyboard(d->display, CurrentTime);
    k.move_mode = 0;
    if (d->interaction.mode == ORV_MODE_MOVE && k.win_to_grab) ORV_EndRootDrag(d);
    XFlush(d->display);
    return;
  }
  ORV_Window* f = d->focused;
  if (!f || f->wm_state != ORV_STATE_NORMAL) return;
  if (sym == XK_F15) {
    // Force: a window on the bar is only restacked.
    if (d->top_window != f) ORV_RaiseWindow(d, f, 1);
    else ORV_LowerWindow(d, f);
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
  // Every key event is used up here, by an area or by the window manager.
  if (ORV_Offer(d, d->hooks.keys, ev)) return 1;
  const KeySym sym = XLookupKeysym(&ev->xkey, 0);
  if (ev->type == KeyPress) key_press(d, sym);
  else key_release(d, sym);
  return 1;
}
