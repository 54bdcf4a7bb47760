// Client records, the stacking-ordered list and the client's ICCCM properties.
#include "wm/ORV_Atoms.hpp"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstring>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "wm/ORV_Colormaps.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Utils.hpp"
#include "workspaces/ORV_Screen.hpp"

// ---- The client list: the only code that relinks it ----

namespace {
void unlink(ORV_Display* d, ORV_Window* w) {
  if (w->above) w->above->below = w->below;
  else d->top_window = w->below;
  if (w->below) w->below->above = w->above;
  else d->bottom_window = w->above;
  w->above = w->below = nullptr;
}
void push_top(ORV_Display* d, ORV_Window* w) {
  w->above = nullptr;
  w->below = d->top_window;
  if (d->top_window) d->top_window->above = w;
  d->top_window = w;
  if (!d->bottom_window) d->bottom_window = w;
}
void push_bottom(ORV_Display* d, ORV_Window* w) {
  w->below = nullptr;
  w->above = d->bottom_window;
  if (d->bottom_window) d->bottom_window->below = w;
  d->bottom_window = w;
  if (!d->top_window) d->top_window = w;
}
// A restack only changes the order: the threads that follow the stacking
// order (banners, miniatures) stop; a pending bar layout is left to run.
void stop_stacking_walkers(ORV_Display* d) {
  ORV_TerminateTitleThread(d);
  ORV_TerminateUpdateScreenDescrThreads(d);
}
}  // namespace

void ORV_ListInsertTop(ORV_Display* d, ORV_Window* w) {
  if (d->top_window) ORV_TerminateAllThreads(d);
  push_top(d, w);
}

void ORV_ListRemove(ORV_Display* d, ORV_Window* w) {
  ORV_TerminateAllThreads(d);
  unlink(d, w);
}

void ORV_ListMoveTop(ORV_Display* d, ORV_Window* w) {
  if (d->top_window == w) return;
  stop_stacking_walkers(d);
  unlink(d, w);
  push_top(d, w);
}

void ORV_ListMoveBottom(ORV_Display* d, ORV_Window* w) {
  stop_stacking_walkers(d);
  if (d->bottom_window == w) return;
  unlink(d, w);
  push_bottom(d, w);
}

// ---- Records ----

int ORV_AllocWindow(ORV_Display* d, Window window, ORV_Window** out) {
  ORV_Window* w = new ORV_Window;
  w->window = window;
  ORV_ListInsertTop(d, w);
  *out = w;
  return 0;
}

ORV_Window* ORV_GetSWin(ORV_Display* d, Window window) {
  for (ORV_Window* w = d->top_window; w; w = w->below)
    if (w->window == window) return w;
  return nullptr;
}

int ORV_GetAtoms(ORV_Display* d, ORV_Window* w) {
  ORV_GetWinName(d, w);
  ORV_GetTransient(d, w);
  if (!w->is_transient && ORV_GetIconName(d, w) == -1) {
    // A client that went away fails here first; the colormap step would
    // fail too, so say nothing about its icon name.
    XWindowAttributes a;
    if (!ORV_GetWindowAttributes(d->display, w->window, &a)) return -1;
    ORV_Error(d, "Error while reading the icon name");
    w->icon_name = w->name;
  }
  ORV_GetNormalHints(d, w);
  ORV_GetHints(d, w);
  if (ORV_GetColormaps(d, w) == -1) return -1;
  ORV_GetProtocols(d, w);
  return 0;
}

void ORV_GetWinName(ORV_Display* d, ORV_Window* w) {
  XTextProperty text{};
  w->name.clear();
  if (XGetWMName(d->display, w->window, &text) && text.value) {
    // The bytes as they are, whatever the encoding; nitems counts them for
    // 8-bit formats only.
    if (text.format == 8) w->name.assign(reinterpret_cast<char*>(text.value), text.nitems);
    w->name.resize(strnlen(w->name.c_str(), w->name.size()));
    XFree(text.value);
  }
}

int ORV_GetIconName(ORV_Display* d, ORV_Window* w) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d->display, w->window, XA_WM_ICON_NAME, 0, 8192, False,
                         AnyPropertyType, &type, &format, &items, &after, &data) != Success)
    return -1;
  if (data && items > 0 && format == 8) {
    w->icon_name.assign(reinterpret_cast<char*>(data), items);
    w->icon_name.resize(strnlen(w->icon_name.c_str(), w->icon_name.size()));
  } else {
    w->icon_name = w->name;
  }
  if (data) XFree(data);
  return 0;
}

void ORV_GetNormalHints(ORV_Display* d, ORV_Window* w) {
  XSizeHints property{};
  long supplied = 0;
  if (!XGetWMNormalHints(d->display, w->window, &property, &supplied)) return;
  w->hints = ORV_AdjustNormalHints(w->hints, ORV_ClampSizeHints(property), d->mode != ORV_MODE_INIT);
}

XSizeHints ORV_ClampSizeHints(const XSizeHints& in) {
  // What the protocol can express: 16-bit positions, 15-bit sizes.
  auto pos = [](int v) { return std::clamp(v, -32768, 32767); };
  auto size = [](int v, int lo) { return std::clamp(v, lo, 32767); };
  XSizeHints h = in;
  h.x = pos(h.x);
  h.y = pos(h.y);
  h.width = size(h.width, 1);
  h.height = size(h.height, 1);
  h.min_width = size(h.min_width, 0);
  h.min_height = size(h.min_height, 0);
  h.max_width = size(h.max_width, 0);
  h.max_height = size(h.max_height, 0);
  h.width_inc = size(h.width_inc, 0);
  h.height_inc = size(h.height_inc, 0);
  h.base_width = size(h.base_width, 0);
  h.base_height = size(h.base_height, 0);
  h.min_aspect.x = size(h.min_aspect.x, 0);
  h.min_aspect.y = size(h.min_aspect.y, 0);
  h.max_aspect.x = size(h.max_aspect.x, 0);
  h.max_aspect.y = size(h.max_aspect.y, 0);
  return h;
}

void ORV_GetHints(ORV_Display* d, ORV_Window* w) {
  w->wm_hints.reset(XGetWMHints(d->display, w->window));
  // State 2 is the obsolete zoomed state.
  if (w->wm_hints && (w->wm_hints->flags & StateHint) && w->wm_hints->initial_state == 2)
    w->wm_hints->initial_state = NormalState;
}

void ORV_GetTransient(ORV_Display* d, ORV_Window* w) {
  Window owner = None;
  if (XGetTransientForHint(d->display, w->window, &owner) && owner != None) {
    w->transient_for = owner;
    w->is_transient = 1;
  } else {
    w->transient_for = None;
    w->is_transient = 0;
  }
  w->restack_pending = 0;
}

int ORV_GetColormaps(ORV_Display* d, ORV_Window* w) {
  XWindowAttributes attributes;
  if (!ORV_GetWindowAttributes(d->display, w->window, &attributes)) return -1;
  w->colormap = attributes.colormap;
  Window* windows = nullptr;
  int count = 0;
  if (XGetWMColormapWindows(d->display, w->window, &windows, &count)) {
    for (int i = 0; i < count; i++) ORV_ManageColormap(d, windows[i], w->window);
    XFree(windows);
  }
  return 0;
}

void ORV_GetProtocols(ORV_Display* d, ORV_Window* w) {
  w->protocols = 0;
  Atom* atoms = nullptr;
  int count = 0;
  if (!XGetWMProtocols(d->display, w->window, &atoms, &count)) return;
  for (int i = 0; i < count; i++) {
    if (atoms[i] == d->atoms.wm_delete_window) w->protocols |= ORV_PROTO_DELETE_WINDOW;
    if (atoms[i] == d->atoms.wm_take_focus) w->protocols |= ORV_PROTO_TAKE_FOCUS;
  }
  XFree(atoms);
}

void ORV_SendWindowState(ORV_Display* d, ORV_Window* w) {
  if (!ORV_IsOverviewWindow(d, w)) {
    if (w->wm_state == ORV_STATE_NORMAL) XAddToSaveSet(d->display, w->window);
    else if (w->wm_state == ORV_STATE_WITHDRAWN) XRemoveFromSaveSet(d->display, w->window);
  }
  long data[2] = {w->wm_state, None};
  XChangeProperty(d->display, w->window, d->atoms.wm_state, d->atoms.wm_state, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
}

XSizeHints ORV_AdjustNormalHints(const XSizeHints& current, const XSizeHints& property,
                                 bool initialised) {
  XSizeHints h = property;
  if (!(initialised && (property.flags & (PPosition | USPosition)))) {
    h.x = current.x;
    h.y = current.y;
  }
  if (!(initialised && (property.flags & (PSize | USSize)))) {
    h.width = current.width;
    h.height = current.height;
  }
  if (h.flags & PMinSize) {
    h.width = std::max(h.width, h.min_width);
    h.height = std::max(h.height, h.min_height);
  }
  if (h.flags & PMaxSize) {
    h.width = std::min(h.width, h.max_width);
    h.height = std::min(h.height, h.max_height);
  }
  // Either axis fixed drops the width steps; height steps stay as they are.
  if (h.min_width == h.max_width || h.min_height == h.max_height) h.width_inc = 0;
  return h;
}
