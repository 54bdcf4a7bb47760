// GNOME window-manager hints (the _WIN_ properties): how pagers and panels
// find the window manager, see the workspaces and the clients, switch
// workspaces, layer windows and receive the clicks on the root.
#include "wm/ORV_Gnome.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/ORV_Display.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "wm/ORV_Window.hpp"
#include "workspaces/ORV_Screen.hpp"

namespace {

// For showing an unmanaged window only exact matches of 2, 6 and 10 count; for managed windows 4
// is the dividing line and everything around it is a range.
constexpr int kLayerBelow = 2, kLayerNormal = 4, kLayerOnTop = 6, kLayerAboveDock = 10;
constexpr long kStateSticky = 1;
// Caps a layer before it becomes an int: 0xffffffff turns into 65536, not -1, which ORV_GnomeLayer
// keeps for a window without the hint.
constexpr int kMaxLayer = 1 << 16;

// Xlib takes format 32 data as an array of long even where a long has 64 bits, hence the element
// type. An empty vector still replaces the property, leaving it present with no items.
void put_cardinals(ORV_Display* d, Window w, Atom property, const std::vector<long>& values) {
  XChangeProperty(d->display, w, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

// The first 32-bit item of a property, if it has one.
bool first_item(ORV_Display* d, Window w, Atom property, Atom type, long length,
                unsigned long* value) {
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units. A property of another type than the one asked for also returns
  // Success, but with no items, so the status alone proves nothing.
  const int status = XGetWindowProperty(d->display, w, property, 0, length, False, type, &actual,
                                        &format, &items, &after, &data);
  bool ok = false;
  if (status == Success && data && format == 32 && items > 0) {
    // Format 32 comes as longs; only the low 32 bits were sent.
    *value = static_cast<unsigned long>(reinterpret_cast<long*>(data)[0]) & 0xffffffffUL;
    ok = true;
  }
  // Xlib may hand back a buffer even when the property is empty or of the wrong type, so it is
  // freed whether or not a value was taken.
  if (data) XFree(data);
  return ok;
}

// The first 32-bit item of a prefetched property, as first_item reads it.
bool first_item(const ORV_Prefetch::Property& p, Atom type, unsigned long* value) {
  // Prefetched bytes are read as packed 4-byte items, unlike the longs Xlib returns, so the size
  // is checked against 4 before the copy below.
  if (!p.present || p.format != 32 || p.items < 1 || p.data.size() < 4) return false;
  if (type != AnyPropertyType && p.type != type) return false;
  uint32_t v;
  std::memcpy(&v, p.data.data(), 4);
  *value = v;
  return true;
}

}  // namespace

// With 4 workspaces, 2 stays 2 while 7 and 0xffffffff both become 3. A count of 0 is treated as 1;
// otherwise the subtraction would give -1 and wrap to a huge limit.
int ORV_GnomeWorkspaceValue(unsigned long value, int count) {
  const unsigned long last = static_cast<unsigned long>(std::max(count, 1) - 1);
  return static_cast<int>(std::min(value & 0xffffffffUL, last));
}

// Values between the named layers, such as 5 or 8, keep the stacking, as does the -1 of a window
// without the hint.
ORV_GnomeStacking ORV_GnomeLayerStacking(int layer) {
  if (layer == kLayerBelow) return ORV_GnomeStacking::Lower;
  if (layer == kLayerOnTop || layer == kLayerAboveDock) return ORV_GnomeStacking::Raise;
  return ORV_GnomeStacking::Keep;
}

int ORV_GnomeLayerValue(unsigned long value) {
  return static_cast<int>(std::min<unsigned long>(value & 0xffffffffUL, kMaxLayer));
}

// Layers 0 to 3 give -1, 4 gives 0, 5 and up give 1. The -1 that ORV_GnomeLayer returns for no
// hint would also land below, so callers must sort that case out first.
int ORV_GnomeManagedLayer(int layer) {
  return layer < kLayerNormal ? -1 : layer == kLayerNormal ? 0 : 1;
}

// Has to run before the other functions here, which read the atoms and the check window it stores.
// Resetting desktops_published makes the next ORV_GnomeDesktops write the count and the names
// again.
void ORV_GnomeInit(ORV_Display* d) {
  ORV_GnomeState& g = d->gnome;
  Display* dpy = d->display;
  g.desktops_published = 0;
  const char* names[] = {"_WIN_SUPPORTING_WM_CHECK", "_WIN_DESKTOP_BUTTON_PROXY",
                         "_WIN_PROTOCOLS",           "_WIN_CLIENT_LIST",
                         "_WIN_WORKSPACE",           "_WIN_WORKSPACE_COUNT",
                         "_WIN_WORKSPACE_NAMES",     "_WIN_LAYER",
                         "_WIN_STATE"};
  Atom atoms[9] = {};
  XInternAtoms(dpy, const_cast<char**>(names), 9, False, atoms);
  ORV_GnomeAtoms& a = g.atoms;
  a.supporting_wm_check = atoms[0];
  a.desktop_button_proxy = atoms[1];
  a.protocols = atoms[2];
  a.client_list = atoms[3];
  a.workspace = atoms[4];
  a.workspace_count = atoms[5];
  a.workspace_names = atoms[6];
  a.layer = atoms[7];
  a.state = atoms[8];

  // Override-redirect, so that the start-up scan does not take it for a
  // client of its own.
  XSetWindowAttributes attr{};
  attr.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
  attr.override_redirect = True;
  g.check_window = XCreateWindow(dpy, d->root, -200, -200, 5, 5, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWBackPixel | CWOverrideRedirect, &attr);
  // The root and the check window both name the check window. A client can follow the root's value
  // and find the same value there, which tells a living window from an id left behind by an
  // earlier window manager.
  const std::vector<long> check = {static_cast<long>(g.check_window)};
  for (Window w : {d->root, g.check_window}) {
    put_cardinals(d, w, a.supporting_wm_check, check);
    put_cardinals(d, w, a.desktop_button_proxy, check);
  }
  const long protocols[] = {static_cast<long>(a.workspace), static_cast<long>(a.workspace_count),
                            static_cast<long>(a.workspace_names), static_cast<long>(a.client_list),
                            static_cast<long>(a.layer), static_cast<long>(a.state)};
  XChangeProperty(dpy, d->root, a.protocols, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(protocols), 6);
}

// Any property type is accepted here, whereas the workspace readers insist on a cardinal. A null
// `pre` costs a round trip to the server.
int ORV_GnomeLayer(ORV_Display* d, Window window, const ORV_Prefetch* pre) {
  unsigned long value = 0;
  const bool has = pre ? first_item(pre->layer, AnyPropertyType, &value)
                       : first_item(d, window, d->gnome.atoms.layer, AnyPropertyType, 1, &value);
  return has ? ORV_GnomeLayerValue(value) : -1;
}

void ORV_MapGnome(ORV_Display* d, Window window, int layer) {
  XMapWindow(d->display, window);
  switch (ORV_GnomeLayerStacking(layer)) {
    case ORV_GnomeStacking::Lower:
      XLowerWindow(d->display, window);
      break;
    case ORV_GnomeStacking::Raise:
      XRaiseWindow(d->display, window);
      break;
    case ORV_GnomeStacking::Keep:
      break;
  }
}

// Walks from the top of the stacking order down, so the topmost client comes first. With no client
// left, the empty list is still written and replaces the old one.
void ORV_GnomeUpdateClientList(ORV_Display* d) {
  std::vector<long> clients;
  for (ORV_Window* w = d->top_window; w; w = w->below)
    if (w->framed && w->wm_state != ORV_STATE_WITHDRAWN && !w->is_overview)
      clients.push_back(static_cast<long>(w->window));
  put_cardinals(d, d->root, d->gnome.atoms.client_list, clients);
}

void ORV_GnomeDesktops(ORV_Display* d) {
  ORV_GnomeState& g = d->gnome;
  Display* dpy = d->display;
  put_cardinals(d, d->root, g.atoms.workspace, {d->screens.current_workspace});
  // A count the panel or a pager changed is a new list of workspaces.
  if (!g.desktops_published || g.published_count != d->screens.workspace_count) {
    g.desktops_published = 1;
    g.published_count = d->screens.workspace_count;
    put_cardinals(d, d->root, g.atoms.workspace_count, {d->screens.workspace_count});
    const std::vector<std::string>& names = d->settings.workspace_name;
    std::vector<char*> list;
    // The pointers borrow the settings' strings, which must stay untouched until the conversion
    // below. With 6 workspaces and 4 names, only 4 names are published.
    for (int i = 0; i < d->screens.workspace_count && i < static_cast<int>(names.size()); i++)
      list.push_back(const_cast<char*>(names[i].c_str()));
    XTextProperty text{};
    // A zero result means that the conversion failed and allocated nothing, so there is nothing to
    // set or free.
    if (XStringListToTextProperty(list.data(), static_cast<int>(list.size()), &text)) {
      XSetTextProperty(dpy, d->root, &text, g.atoms.workspace_names);
      XFree(text.value);
    }
  }
  ORV_EwmhDesktops(d);
  XFlush(dpy);
}

// Changes no state: the number is lowered to the last workspace before it is compared. With 4
// workspaces and the last on show, a request for 9 becomes 3 and returns -1.
int ORV_GnomeWorkspace(ORV_Display* d, XPropertyEvent* ev) {
  if (ev->window != d->root || ev->atom != d->gnome.atoms.workspace || ev->state != PropertyNewValue)
    return -1;
  unsigned long value = 0;
  if (!first_item(d, d->root, d->gnome.atoms.workspace, XA_CARDINAL, 32, &value)) return -1;
  // Our own writes come back with the workspace on show and change nothing.
  const int workspace = ORV_GnomeWorkspaceValue(value, d->screens.workspace_count);
  return workspace == d->screens.current_workspace ? -1 : workspace;
}

void ORV_GnomeEvent(ORV_Display* d, XEvent* ev) {
  // A button press leaves the pointer grabbed by this client until the release. Giving it up first
  // lets the program that receives the click grab the pointer itself, for a menu for instance.
  XUngrabPointer(d->display, CurrentTime);
  XSendEvent(d->display, d->gnome.check_window, False, SubstructureNotifyMask, ev);
}

void ORV_SetGnomeWindowWorkspace(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre) {
  Display* dpy = d->display;
  const Atom atom = d->gnome.atoms.workspace;
  // Its notification is ours and says nothing new (ORV_GetGnomeWindowWorkspace).
  // The overview's threads share the connection: the serial read and the
  // request go out together.
  XLockDisplay(dpy);
  // The property change must be the very next request: if it goes out as number 812, its
  // notification carries serial 812, and that is how ORV_GetGnomeWindowWorkspace knows it. A
  // request slipping in between would make our own write look like another program's.
  w->workspace_write_serial = NextRequest(dpy);
  put_cardinals(d, w->window, atom, {w->workspace});
  XUnlockDisplay(dpy);
  ORV_EwmhWindowDesktop(d, w);
  XFlush(dpy);
  unsigned long leader = None;
  const bool has = pre ? first_item(pre->client_leader, XA_WINDOW, &leader)
                       : first_item(d, w->window, d->atoms.wm_client_leader, XA_WINDOW, 1, &leader);
  if (!has || leader == None) return;
  if (leader == w->window) {
    w->workspace = std::min(w->workspace, d->screens.workspace_count - 1);
  } else if (ORV_IsClientsOwn(d, w->window, leader)) {
    // The session file is read from leaders (ORV_Session).
    put_cardinals(d, leader, atom, {w->workspace});
    XFlush(dpy);
  }
}

int ORV_GetGnomeWindowWorkspace(ORV_Display* d, XPropertyEvent* ev, ORV_Window* w) {
  if (ev->atom != d->gnome.atoms.workspace || ev->state != PropertyNewValue) return 0;
  if (w->workspace_write_serial != 0 && ev->serial == w->workspace_write_serial) {
    // Zero stands for no write awaited, so each stored serial silences one notification at most.
    w->workspace_write_serial = 0;
    return 0;
  }
  unsigned long value = 0;
  if (!first_item(d, w->window, d->gnome.atoms.workspace, XA_CARDINAL, 1, &value)) return 0;
  const int workspace = ORV_GnomeWorkspaceValue(value, d->screens.workspace_count);
  if (workspace == w->workspace) return 0;
  w->workspace = workspace;
  return 1;
}

// Returns 1 for a recognised message even when nothing comes of it, such as a layer sent to the
// root or a window without a record; 0 means the message is of another kind.
int ORV_GnomeClientMessage(ORV_Display* d, const XClientMessageEvent* m) {
  const ORV_GnomeAtoms& a = d->gnome.atoms;
  const Atom type = m->message_type;
  // An atom field still None would match a message type of None, so that type is turned away
  // first.
  if (m->format != 32 || type == None ||
      (type != a.workspace && type != a.layer && type != a.state))
    return 0;
  const unsigned long value = static_cast<unsigned long>(m->data.l[0]);
  if (m->window == d->root) {
    if (type != a.workspace) return 1;
    const int to = ORV_GnomeWorkspaceValue(value, d->screens.workspace_count);
    if (to != d->screens.current_workspace) ORV_ChangeScreen(d, d->screens.current_workspace, to);
    return 1;
  }
  ORV_Window* w = ORV_GetSWin(d, m->window);
  if (!w || w->is_overview) return 1;
  if (type == a.workspace) {
    ORV_EwmhMoveToWorkspace(d, w, ORV_GnomeWorkspaceValue(value, d->screens.workspace_count));
  } else if (type == a.layer) {
    // Two steps: the raw value is bounded, then reduced to a place. Layer 6 gives 1, layer 2 gives
    // -1.
    ORV_EwmhSetLayer(d, w, ORV_GnomeManagedLayer(ORV_GnomeLayerValue(value)));
  } else if (value & kStateSticky) {
    // Of the members to change, sticky is the one served.
    const bool sticky = static_cast<unsigned long>(m->data.l[1]) & kStateSticky;
    // The first item says which bits to change, the second their new values: 1 and 1 show the
    // window on all workspaces (-1), 1 and 0 bring it to the one on show. A mask without bit 1
    // changes nothing.
    ORV_EwmhMoveToWorkspace(d, w, sticky ? -1 : d->screens.current_workspace);
  }
  return 1;
}
