// The sub-windows that clients name in WM_COLORMAP_WINDOWS and the colormap
// installation that follows the pointer into them.
#include "wm/ORV_Colormaps.hpp"

#include "core/ORV_Display.hpp"
#include "core/ORV_Mutex.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_GetWinAttr.hpp"

// Registers a sub-window once; a second call for the same id returns early and keeps the first
// owner.
void ORV_ManageColormap(ORV_Display* d, Window sub_window, Window owner) {
  for (const ORV_ColormapEntry& e : d->colormaps.entries)
    if (e.sub_window == sub_window) return;
  XWindowAttributes attributes;
  ORV_XErrorBegin(d);
  const Status ok = ORV_GetWindowAttributes(d->display, sub_window, &attributes);
  // ORV_XErrorEnd stands first in the test so that it runs whatever the status, which closes the
  // bracket opened by ORV_XErrorBegin.
  if (ORV_XErrorEnd(d) || !ok) return;
  d->colormaps.entries.push_front({sub_window, owner, attributes.colormap});
  // XSelectInput replaces this connection's whole mask, so the events already selected are added
  // back in.
  XSelectInput(d->display, sub_window,
               attributes.your_event_mask | ColormapChangeMask | EnterWindowMask |
                   LeaveWindowMask);
}

void ORV_RemoveColormap(ORV_Display* d, Window owner) {
  d->colormaps.entries.remove_if([owner](const ORV_ColormapEntry& e) { return e.owner == owner; });
}

// Handles the event for the one entry that matches, then returns. Events of other windows pass
// through without effect.
void ORV_DispatchColormaps(ORV_Display* d, XEvent* event) {
  for (ORV_ColormapEntry& e : d->colormaps.entries) {
    if (e.sub_window != event->xany.window) continue;
    switch (event->type) {
      case EnterNotify:
        if (e.colormap != None) XInstallColormap(d->display, e.colormap);
        XFlush(d->display);
        break;
      case LeaveNotify: {
        // The owner's record may be missing or have no colormap, in which case the screen's
        // default is installed.
        ORV_Window* w = ORV_GetSWin(d, e.owner);
        XInstallColormap(d->display, w && w->colormap != None
                                         ? w->colormap
                                         : DefaultColormap(d->display, DefaultScreen(d->display)));
        XFlush(d->display);
        break;
      }
      case ColormapNotify:
        // c_new tells a changed colormap from one merely installed or uninstalled.
        if (event->xcolormap.c_new) {
          XWindowAttributes attributes;
          ORV_XErrorBegin(d);
          const Status ok = ORV_GetWindowAttributes(d->display, e.sub_window, &attributes);
          if (!ORV_XErrorEnd(d) && ok) e.colormap = attributes.colormap;
        }
        break;
    }
    return;
  }
}

void ORV_GetWindowColormap(ORV_Display* d, ORV_Window* w, XColormapEvent* event) {
  // Accepts a null record.
  if (!w || event->window != w->window || !event->c_new) return;
  XWindowAttributes attributes;
  ORV_XErrorBegin(d);
  const Status ok = ORV_GetWindowAttributes(d->display, w->window, &attributes);
  if (!ORV_XErrorEnd(d) && ok) w->colormap = attributes.colormap;
}
