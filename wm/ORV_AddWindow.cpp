// Adopting and releasing clients: the start-up scan, map requests, unmaps,
// destruction, configure requests and property changes.
#include "wm/ORV_AddWindow.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "bar/ORV_Icons.hpp"  // restore on a client's map request
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "notify/ORV_Status.hpp"
#include "notify/ORV_ToolTip.hpp"
#include "sound/ORV_Sound.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Colormaps.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Gnome.hpp"
#include "wm/ORV_Hooks.hpp"
#include "wm/ORV_Place.hpp"
#include "wm/ORV_Session.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

namespace {

void for_each_decoration(ORV_Window* w, void (*fn)(Display*, Window), Display* dpy) {
  const Window pieces[] = {w->title, w->close_button, w->to_bar_button};
  for (Window p : pieces)
    if (p) fn(dpy, p);
  if (!w->is_transient) {
    const Window more[] = {w->iconify_button, w->resize_left, w->resize_right};
    for (Window p : more)
      if (p) fn(dpy, p);
  }
}
void unmap_one(Display* dpy, Window w) { XUnmapWindow(dpy, w); }
void map_one(Display* dpy, Window w) { XMapWindow(dpy, w); }
void destroy_one(Display* dpy, Window w) { XDestroyWindow(dpy, w); }

bool in_chain(const std::vector<Window>& chain, Window w) {
  return std::find(chain.begin(), chain.end(), w) != chain.end();
}

void focus_if_pointer_inside(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre = nullptr) {
  const bool inside = pre && pre->have_pointer
                          ? ORV_PointInWindow(d, w, pre->pointer_x, pre->pointer_y)
                          : ORV_PointerInWindow(d, w);
  if (inside) ORV_InputWindow(d, w, 0);
}

void send_reparent_notify(ORV_Display* d, ORV_Window* w) {
  XEvent ev{};
  ev.xreparent.type = ReparentNotify;
  ev.xreparent.event = w->window;
  ev.xreparent.window = w->window;
  ev.xreparent.parent = d->root;
  ev.xreparent.x = w->hints.x;
  ev.xreparent.y = w->hints.y;
  ev.xreparent.override_redirect = False;
  if (!XSendEvent(d->display, w->window, False, StructureNotifyMask | SubstructureNotifyMask,
                  &ev))
    ORV_Error(d, "Error while sending ReparentNotify");
}

void add_window(ORV_Display* d, Window window, std::vector<Window>& chain);

void map_known_window(ORV_Display* d, ORV_Window* w, std::vector<Window>& chain) {
  // A record left unframed by the start-up scan is framed and mapped raised:
  // it goes to the top of the list too, so the list keeps the server's order.
  if (!w->framed) ORV_ListMoveTop(d, w);
  if (w->wm_state == ORV_STATE_ICONIC) {
    ORV_UnIconify(d, w);
  } else {
    w->wm_state = ORV_STATE_NORMAL;
    if (w->framed && w->on_bar) {
      // The client came back by itself from the bar: its banner takes the
      // title look again before the frame shows, and later unmaps count.
      ORV_SetOnBar(d, w, false);
      ORV_TitleHighlights(d, w, 1, d->focused == w);
      ORV_PrintTitle(d, w, ORV_BannerText(w).c_str());
    }
    if (w->framed) ORV_MapFrame(d, w);
    else ORV_Place(d, w);
  }
  ORV_SendWindowState(d, w);
  const int previous = w->workspace;
  w->workspace = d->screens.current_workspace;
  ORV_SetGnomeWindowWorkspace(d, w);
  focus_if_pointer_inside(d, w);
  w->open_with_owner = 1;
  if (w->unmap_state == ORV_UNMAP_BY_WM) w->unmap_state = ORV_UNMAP_IGNORE;

  const Window self = w->window;
  chain.push_back(self);
  auto shown_with_owner = [](const ORV_Window* t) {
    return t->open_with_owner && t->wm_state != ORV_STATE_WITHDRAWN;
  };
  std::vector<Window> done;  // each transient once, whatever mapping it does
  for (;;) {
    ORV_Window* t = nullptr;
    for (ORV_Window* c = d->top_window; c && !t; c = c->below)
      if (c->is_transient && c->transient_for == self && !in_chain(chain, c->window) &&
          !in_chain(done, c->window) && shown_with_owner(c))
        t = c;
    if (!t) break;
    done.push_back(t->window);
    add_window(d, t->window, chain);
  }
  chain.pop_back();

  // Mapping the transients restacks; find the record again to be safe.
  w = ORV_GetSWin(d, self);
  if (!w) return;
  ORV_Title_Shift_And_Lower(d, w);
  if (previous != d->screens.current_workspace)
    ORV_Announce(d, {ORV_Happening::Changed, w, nullptr, None, w->all_workspaces ? -1 : previous});
}

void adopt_window(ORV_Display* d, Window window, const ORV_Prefetch& pre) {
  ORV_Announce(d, ORV_Happening::ListUnsettled);
  ORV_Window* w = nullptr;
  ORV_AllocWindow(d, window, &w);
  // What the prefetch found stands for the model, the properties, the tree
  // and the pointer: nothing asks again.
  const XWindowAttributes& a = pre.attributes;
  w->geom = {a.x, a.y, a.width, a.height};
  w->geom_valid = true;
  // Where the size hints leave position or size out, the window's own hold.
  w->hints.x = a.x;
  w->hints.y = a.y;
  w->hints.width = a.width;
  w->hints.height = a.height;
  if (ORV_GetAtoms(d, w, &pre) == -1) {
    // Its attributes are gone: the window was destroyed after asking to be
    // mapped. Its DestroyNotify will find no record.
    ORV_DeleteRevertWindow(d, window);
    ORV_Announce(d, ORV_Happening::ListSettled);
    return;
  }
  w->wm_state = ORV_STATE_NORMAL;
  if (w->wm_hints && (w->wm_hints->flags & StateHint) &&
      w->wm_hints->initial_state == IconicState)
    w->wm_state = ORV_STATE_ICONIC;
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_CreateWindow));
  ORV_EwmhAdopting(d, w, &pre);
  ORV_Place(d, w, &pre);
  w->workspace = d->screens.current_workspace;
  ORV_CheckSession(d, w);
  // A client mapping without the user's doing (user time 0) is not focused.
  if (!w->ewmh.no_focus_on_map) focus_if_pointer_inside(d, w, &pre);
  ORV_SendWindowState(d, w);
  send_reparent_notify(d, w);
  ORV_GnomeUpdateClientList(d);
  ORV_SetGnomeWindowWorkspace(d, w, &pre);
  ORV_Title_Shift_And_Lower(d, w);
  ORV_Announce(d, ORV_Happening::ListSettled);
}

void add_window(ORV_Display* d, Window window, std::vector<Window>& chain) {
  if (ORV_Window* w = ORV_GetSWin(d, window)) {
    map_known_window(d, w, chain);
    return;
  }
  // A client's own icon window stays what the client made it: an icon.
  if (ORV_RecordOf(d, window)) return;
  // A window gone already has no replies: no capture needed.
  ORV_Prefetch pre;
  if (!ORV_PrefetchClient(d, window, &pre)) return;
  const XWindowAttributes& a = pre.attributes;
  const std::vector<Window>* children = pre.have_children ? &pre.children : nullptr;

  const long keys = KeyPressMask | KeyReleaseMask;
  if (ORV_Claimed(d, window)) {
    ORV_EventMaskSubWins(d, window, keys, children);
    return;
  }
  if (const int layer = ORV_GnomeLayer(d, window, &pre); layer != -1) {
    ORV_MapGnome(d, window, layer);
    ORV_Announce(d, {ORV_Happening::UnmanagedMapped, nullptr, nullptr, window});
    ORV_EventMaskSubWins(d, window, keys, children);
    return;
  }
  // Docks, desktops, splashes and their like are never framed either.
  if (!a.override_redirect && a.root == d->root && ORV_EwmhMapUnframed(d, window, &pre, true)) {
    ORV_Announce(d, {ORV_Happening::UnmanagedMapped, nullptr, nullptr, window});
    ORV_EventMaskSubWins(d, window, keys, children);
    return;
  }
  // Redirecting the substructure of these windows would leave their own
  // children's map requests unanswered, so only their notifications are
  // followed; the window asked to be mapped and is.
  if (a.override_redirect) {
    XSelectInput(d->display, window, a.your_event_mask | SubstructureNotifyMask);
    XMapWindow(d->display, window);
    ORV_Announce(d, {ORV_Happening::UnmanagedMapped, nullptr, nullptr, window});
    ORV_EventMaskSubWins(d, window, keys, children);
    return;
  }
  if (a.root != d->root) {
    XSelectInput(d->display, window, keys | ButtonMotionMask | SubstructureNotifyMask);
    ORV_EventMaskSubWins(d, window, keys | ButtonMotionMask, children);
    return;
  }
  adopt_window(d, window, pre);
}

// The records that go with a window: its own and those transient for it at
// any depth, each once whatever loops the links make, deepest first. Taken
// as records, not looked up again by id: a link may name anything.
std::vector<ORV_Window*> records_to_release(ORV_Display* d, Window window) {
  std::vector<ORV_Window*> found;
  std::unordered_set<const ORV_Window*> seen;
  if (ORV_Window* w = ORV_GetSWin(d, window)) {
    found.push_back(w);
    seen.insert(w);
  }
  std::vector<Window> owners{window};
  for (size_t next = 0; next < owners.size(); next++)
    for (ORV_Window* t = d->top_window; t; t = t->below)
      if (t->is_transient && t->transient_for == owners[next] && seen.insert(t).second) {
        found.push_back(t);
        owners.push_back(t->window);
      }
  std::reverse(found.begin(), found.end());
  return found;
}

void release_one(ORV_Display* d, ORV_Window* w) {
  // The background threads stop before anything they may use is destroyed.
  ORV_ListRemove(d, w);
  ORV_Announce(d, ORV_Happening::ListUnsettled);
  // What the areas keep of the record (its bar cell, its icon) goes first.
  ORV_Announce(d, ORV_Happening::Releasing, w);
  if (w->framed) for_each_decoration(w, destroy_one, d->display);
  ORV_RemoveColormap(d, w->window);
  for (Window piece : {w->window, w->title, w->close_button, w->to_bar_button, w->iconify_button,
                       w->resize_left, w->resize_right, w->bar_cell, w->icon_window})
    if (piece != None && ORV_RecordOf(d, piece) == w) ORV_UnindexWindow(d, piece);
  if (d->focused == w) d->focused = nullptr;
  // A drag of this window ends with it: nothing may point at the record.
  ORV_KeyboardState& k = d->keyboard;
  if (d->interaction.mode == ORV_MODE_MOVE &&
      (k.win_to_grab == w || (!k.win_to_grab && k.save_win == w->window)))
    ORV_SetMode(d, ORV_MODE_IDLE);
  if (k.win_to_grab == w) k.win_to_grab = nullptr;
  const bool all = w->all_workspaces;
  const int workspace = w->workspace;
  delete w;  // name, hints, wm_hints, texture and miniature go with it
  ORV_Announce(d, ORV_Happening::ListSettled);
  ORV_Announce(d, {ORV_Happening::Released, nullptr, nullptr, None, all ? -1 : workspace});
}

void select_descendants(ORV_Display* d, Window window, long mask, int depth);

void select_children(ORV_Display* d, const Window* children, size_t count, long mask, int depth) {
  for (size_t i = 0; i < count; i++) {
    if (ORV_Window* r = ORV_GetSWin(d, children[i]); r && r->is_overview) continue;
    long m = mask;
    // Colormap sub-windows keep the events their entry needs.
    for (const ORV_ColormapEntry& e : d->colormaps.entries)
      if (e.sub_window == children[i]) m |= ColormapChangeMask | EnterWindowMask | LeaveWindowMask;
    XSelectInput(d->display, children[i], m);
    // Depth is bounded by the server; the guard only keeps a hostile tree
    // from exhausting our stack.
    if (depth < 256) select_descendants(d, children[i], mask, depth + 1);
  }
}

void select_descendants(ORV_Display* d, Window window, long mask, int depth) {
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d->display, window, &root, &parent, &children, &count)) return;
  select_children(d, children, count, mask, depth);
  if (children) XFree(children);
}

// The first 32-bit item of a property of the given type, or -1.
long read_cardinal(ORV_Display* d, Window window, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(d->display, window, property, 0, 1, False, type, &actual, &format, &items,
                         &after, &data) == Success &&
      actual == type && format == 32 && items >= 1)
    value = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return value;
}

}  // namespace

int ORV_ScanRootWindows(ORV_Display* d) {
  Window root = None, parent = None, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d->display, d->root, &root, &parent, &children, &count)) count = 0;
  std::vector<Window> windows(children, children + count);
  if (children) XFree(children);

  for (Window child : windows) {
    XWindowAttributes a;
    ORV_XErrorBegin(d);
    const Status ok = ORV_GetWindowAttributes(d->display, child, &a);
    if (ORV_XErrorEnd(d) || !ok) continue;
    if (ORV_Claimed(d, child)) continue;
    if (const int layer = ORV_GnomeLayer(d, child); layer != -1) {
      ORV_MapGnome(d, child, layer);
      continue;
    }
    if (a.override_redirect) continue;
    // The extended hints in one round trip (none when the window went).
    ORV_Prefetch pre;
    const ORV_Prefetch* hints = ORV_PrefetchClient(d, child, &pre) ? &pre : nullptr;
    // A dock on show stays so; one not mapped yet is shown when it asks.
    if (ORV_EwmhMapUnframed(d, child, hints, a.map_state == IsViewable)) continue;

    // What a window manager before us published: an iconic window comes
    // back iconic (the server maps a saved one when its manager dies), and
    // one on the bar comes back on the bar.
    const long published = read_cardinal(d, child, d->atoms.wm_state, d->atoms.wm_state);
    const bool was_on_bar = read_cardinal(d, child, d->atoms.on_bar, XA_CARDINAL) == 1;
    ORV_Window* w = nullptr;
    ORV_AllocWindow(d, child, &w);
    w->wm_state = published == ORV_STATE_ICONIC ? ORV_STATE_ICONIC
                  : a.map_state == IsViewable   ? ORV_STATE_NORMAL
                                                : ORV_STATE_WITHDRAWN;
    if (ORV_GetAtoms(d, w) == -1) {
      // A window that vanished during the scan is no reason to give up on
      // the screen: drop it and go on.
      ORV_Error(d, "Error while reading atoms");
      ORV_DeleteRevertWindow(d, child);
      continue;
    }
    ORV_EwmhAdopting(d, w, hints);
    w->hints.x = a.x;
    w->hints.y = a.y;
    w->hints.width = a.width;
    w->hints.height = a.height;
    w->geom = {a.x, a.y, a.width, a.height};
    w->geom_valid = true;
    const std::string message = "Initializing window '" + w->name + "'";
    ORV_StatusMessage(d, message.c_str());
    ORV_Place(d, w);
    w->unmap_state = ORV_UNMAP_REAL;
    ORV_SetGnomeWindowWorkspace(d, w);
    ORV_SendWindowState(d, w);
    if (was_on_bar && w->framed && w->wm_state == ORV_STATE_NORMAL) ORV_ToBarWindow(d, w);
    ORV_Title_Shift_And_Lower(d, w);
  }
  ORV_Announce(d, ORV_Happening::ScanDone);
  ORV_GnomeUpdateClientList(d);
  return 0;
}

void ORV_AddWindow(ORV_Display* d, Window window) {
  std::vector<Window> chain;
  add_window(d, window, chain);
}

void ORV_DeleteWindow(ORV_Display* d, Window window) {
  if (!ORV_GetSWin(d, window)) return;
  ORV_UnmapToolTip(d);
  ORV_Announce(d, {ORV_Happening::Unmapped, nullptr, nullptr, window});
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_DestroyWindow));
  ORV_TerminateAllThreads(d);
  ORV_DeleteRevertWindow(d, window);
  ORV_GnomeUpdateClientList(d);
}

void ORV_DeleteRevertWindow(ORV_Display* d, Window window) {
  for (ORV_Window* w : records_to_release(d, window)) release_one(d, w);
}

void ORV_UnmapWindow(ORV_Display* d, Window window) {
  ORV_Window* w = ORV_GetSWin(d, window);
  if (!w) return;
  ORV_UnmapToolTip(d);
  ORV_Announce(d, {ORV_Happening::Unmapped, nullptr, nullptr, window});
  if (w->on_bar || w->unmap_state == ORV_UNMAP_IGNORE) return;

  w->unmap_state = ORV_UNMAP_REAL;
  if (w->framed) for_each_decoration(w, unmap_one, d->display);
  if (w->wm_state != ORV_STATE_ICONIC && !w->hidden_by_switch) {
    w->wm_state = ORV_STATE_WITHDRAWN;
    // The keys that act on the focused window must not reach a withdrawn one.
    if (d->focused == w) ORV_InputWindow(d, nullptr, CurrentTime);
  }
  if (w->is_transient) {
    ORV_Window* owner = ORV_GetSWin(d, w->transient_for);
    if (owner && owner->wm_state == ORV_STATE_NORMAL) w->open_with_owner = 0;
  }
  for (ORV_Window* t = d->top_window; t; t = t->below) {
    if (t == w || !t->is_transient || t->transient_for != window || !t->open_with_owner)
      continue;
    ORV_UnmapByWM(d, t);
  }
  if (w->wm_state == ORV_STATE_ICONIC || w->hidden_by_switch) return;
  // A window that no longer exists stops here: one round trip.
  XWindowAttributes a;
  if (!ORV_QueryAttributes(d, window, &a)) return;
  ORV_RefreshOverviewOf(d, w);
  ORV_SendWindowState(d, w);
  ORV_Announce(d, ORV_Happening::StateChanged, w);
}

void ORV_UnmapNotify(ORV_Display* d, const XUnmapEvent* event) {
  ORV_Window* w = ORV_GetSWin(d, event->window);
  if (!w) return;
  if (!event->send_event && w->transition_unmap_serial != 0 &&
      event->serial == w->transition_unmap_serial) {
    w->transition_unmap_serial = 0;
    return;
  }
  if (event->send_event) {
    // A client's withdrawal: it counts even while on the bar (its client is
    // unmapped already, so no real notification comes) or after our own unmap.
    if (w->wm_state == ORV_STATE_WITHDRAWN && !w->on_bar) return;
    ORV_SetOnBar(d, w, false);
    w->unmap_state = ORV_UNMAP_REAL;
  } else if (w->unmap_state == ORV_UNMAP_IGNORE) {
    if (w->wm_unmap_serial == 0 || event->serial < w->wm_unmap_serial) return;
    // Ours came and went: this one is the client's own.
    w->unmap_state = ORV_UNMAP_REAL;
  }
  ORV_UnmapWindow(d, event->window);
}

void ORV_UnmapForTransition(ORV_Display* d, ORV_Window* w) {
  w->transition_unmap_serial = NextRequest(d->display);
  XUnmapWindow(d->display, w->window);
}

void ORV_UnmapByWM(ORV_Display* d, ORV_Window* w) {
  XUnmapWindow(d->display, w->window);
  w->unmap_state = ORV_UNMAP_BY_WM;
  w->wm_unmap_serial = NextRequest(d->display);
}

void ORV_ReparentWindow(ORV_Display* d, const XReparentEvent* event) {
  if (event->send_event || event->parent == d->root) return;
  if (!ORV_GetSWin(d, event->window)) return;
  // Embedded in another window, it is no longer ours to frame; it may come
  // back with a map request on the root and is adopted afresh then.
  ORV_UnmapToolTip(d);
  ORV_TerminateAllThreads(d);
  ORV_XErrorBegin(d);
  XRemoveFromSaveSet(d->display, event->window);
  ORV_XErrorEnd(d);
  ORV_DeleteRevertWindow(d, event->window);
  ORV_GnomeUpdateClientList(d);
}

void ORV_ReconfigureWindow(ORV_Display* d, XConfigureRequestEvent* event) {
  // A dock is placed where it asks; a full-screen window keeps the screen.
  if (ORV_EwmhConfigure(d, event, ORV_GetSWin(d, event->window))) return;
  const int min_x = ORV_ButtonColumnWidth(d);
  const int min_y = d->title_height + d->bar.bar_height + 10;
  event->x = std::max(event->x, min_x);
  event->y = std::max(event->y, min_y);
  // The frame around it must stay where X coordinates reach.
  const ORV_Rect fit = ORV_FitInCoordinates({event->x, event->y, event->width, event->height});
  if (fit.w != event->width) event->value_mask |= CWWidth;
  if (fit.h != event->height) event->value_mask |= CWHeight;
  event->width = fit.w;
  event->height = fit.h;
  const unsigned long geometry = event->value_mask & (CWX | CWY | CWWidth | CWHeight);

  XWindowChanges wc{};
  wc.x = event->x;
  wc.y = event->y;
  wc.width = event->width;
  wc.height = event->height;
  wc.border_width = 1;
  wc.sibling = event->above;
  wc.stack_mode = event->detail;

  ORV_Window* w = ORV_GetSWin(d, event->window);
  // The banners are about to move under the title thread's feet.
  if (w) ORV_TerminateTitleThread(d);
  // Where the client ends: the request's fields over what the model (or,
  // for a window it does not know, the request itself) says it has now.
  ORV_Rect now{event->x, event->y, event->width, event->height};
  if (w && w->geom_valid) now = w->geom;
  const ORV_Rect after{(event->value_mask & CWX) ? wc.x : now.x, (event->value_mask & CWY) ? wc.y : now.y,
                       (event->value_mask & CWWidth) ? wc.width : now.w,
                       (event->value_mask & CWHeight) ? wc.height : now.h};
  // Only our copy of the requested position and size changes in the size
  // hints; the client's other hints (its limits) stay. A window not yet
  // managed has its property read (first, so the client is answered after
  // the one wait); a managed one's is known.
  XSizeHints hints{};
  if (geometry) {
    long supplied = 0;
    if (w) hints = w->client_hints;
    else if (!XGetWMNormalHints(d->display, event->window, &hints, &supplied)) hints = XSizeHints{};
    if (event->value_mask & (CWX | CWY)) {
      hints.flags |= PPosition;
      hints.x = wc.x;
      hints.y = wc.y;
    }
    if (event->value_mask & (CWWidth | CWHeight)) {
      hints.flags |= PSize;
      hints.width = wc.width;
      hints.height = wc.height;
    }
  }
  // Geometry and stacking go separately: a client naming a sibling that is
  // not one must not lose its move or resize to the BadMatch. Nothing else
  // waits for the server; a window already destroyed makes errors nobody
  // waits for, and its DestroyNotify releases its record.
  if (w) {
    w->geom_serial = NextRequest(d->display);
    w->geom = after;
    w->geom_valid = true;
  }
  XConfigureWindow(d->display, event->window, geometry | CWBorderWidth, &wc);
  if (event->value_mask & CWStackMode)
    XConfigureWindow(d->display, event->window,
                     event->value_mask & (CWSibling | CWStackMode), &wc);
  ORV_SendConfigure(d, event->window, after);

  if (geometry) {
    if (w) {
      w->client_hints = hints;
      // A client that never reads its notifications cannot make this grow.
      if (w->own_hints_writes.size() >= 64) w->own_hints_writes.erase(w->own_hints_writes.begin());
      w->own_hints_writes.push_back(NextRequest(d->display));
    }
    XSetWMNormalHints(d->display, event->window, &hints);
  }

  if (!w) return;
  // A restack alone keeps a maximised window's saved geometry for its restore.
  if (geometry) ORV_GetWinSize(d, w);
  if (event->value_mask & (CWSibling | CWStackMode)) {
    ORV_CycleWindow(d, w, event->above, event->detail);
    ORV_CurrentScreenToWin(d, w);
  }
  if (event->value_mask & CWX) w->hints.x = wc.x;
  if (event->value_mask & CWY) w->hints.y = wc.y;
  if (event->value_mask & CWWidth) w->hints.width = wc.width;
  if (event->value_mask & CWHeight) w->hints.height = wc.height;
  if (geometry) w->maximized = 0;
  if (w->framed && geometry) {
    if (d->interaction.mode == ORV_MODE_MOVE) w->recover_pending = 1;
    ORV_MoveDecorations(d, w);
    ORV_Title_Shift_And_Lower(d, d->top_window);
    ORV_RefreshOverviewOf(d, w);
  }
}

void ORV_ChangeProperty(ORV_Display* d, XPropertyEvent* event, ORV_Window* w) {
  if (!w || event->state == PropertyDelete) return;
  const Atom* net = d->ewmh.atoms;
  if (event->atom == XA_WM_NAME || event->atom == net[ORV_NET_WM_NAME]) {
    ORV_ChangeWinName(d, w);
  } else if (event->atom == XA_WM_ICON_NAME || event->atom == net[ORV_NET_WM_ICON_NAME]) {
    if (!w->is_transient) ORV_ChangeIconName(d, w);
  } else if (event->atom == XA_WM_HINTS) {
    if (w->is_transient) return;
    ORV_GetHints(d, w);
    ORV_Announce(d, ORV_Happening::HintsChanged, w);
  } else if (ORV_EwmhPropertyChanged(d, event, w)) {
    // A strut or a picture.
  } else {
    const int old_ws = w->workspace;
    if (ORV_GetGnomeWindowWorkspace(d, event, w))
      ORV_Announce(d, {ORV_Happening::WorkspaceChanged, w, nullptr, None, -1, old_ws, w->workspace});
  }
}

void ORV_ChangeWinName(ORV_Display* d, ORV_Window* w) {
  const std::string name = ORV_ReadClientName(d, w->window);
  if (name == w->name) return;
  w->name = name;
  // A new name ends what the banner showed in its place.
  w->banner_override = false;
  // An unframed record keeps the name for the frame it gets when mapped.
  if (!w->framed) return;
  w->title_w = ORV_TitleTextWidth(d, w->name.c_str());
  XResizeWindow(d->display, w->title, w->title_w, std::max(d->title_height, 1));
  ORV_TitleHighlights(d, w, 1, ORV_PointerInWindow(d, w));
  ORV_PrintTitle(d, w, w->name.c_str());
  ORV_Announce(d, ORV_Happening::Renamed, w);
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

void ORV_ChangeIconName(ORV_Display* d, ORV_Window* w) {
  const std::string name = ORV_ReadClientIconName(d, w->window);
  if (!name.empty() && name != w->icon_name) w->icon_name = name;
}

void ORV_MapFrame(ORV_Display* d, ORV_Window* w) {
  // A full-screen window shows no decorations.
  if (!w->ewmh.fullscreen) for_each_decoration(w, map_one, d->display);
  XMapWindow(d->display, w->window);
  w->hidden_by_switch = 0;
}

void ORV_EventMaskSubWins(ORV_Display* d, Window window, long event_mask,
                          const std::vector<Window>* children) {
  // The overview's cells keep their own events.
  if (window == d->screens.overview_window) return;
  if (children) select_children(d, children->data(), children->size(), event_mask, 0);
  else select_descendants(d, window, event_mask, 0);
}
