// The extended window-manager hints: what the root and the check window
// publish, what other programs ask for with their messages, what clients say
// of themselves and what Orvane writes on them; and the manager selection,
// taken at start and given up to a window manager that replaces Orvane.
#include "wm/ORV_Ewmh.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "bar/ORV_Icons.hpp"  // iconify and restore on request
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Gnome.hpp"
#include "wm/ORV_Hooks.hpp"
#include "wm/ORV_Utils.hpp"
#include "workspaces/ORV_Screen.hpp"  // a switch another program asks for

namespace {

// Requests and publishing take separate paths. filter hands client messages to the GNOME hints
// first, then to client_message, which changes windows through the ORV_Ewmh operations. Those
// operations and the listeners set by ORV_EwmhSubscribe only mark lists, struts or single windows
// as dirty. idle later writes the hints, skipping most values equal to the copy kept in d->ewmh or
// w->ewmh. At start ORV_EwmhInit must come first, since it makes the atoms and the check window
// that ORV_EwmhAcquire and ORV_EwmhAnnounce use. The names below are indexed by ORV_NetAtom, so
// both must keep one order.
const char* const kAtomNames[ORV_NET_ATOM_COUNT] = {
    "UTF8_STRING",
    "COMPOUND_TEXT",
    "MANAGER",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_NAME",
    "_NET_WM_ICON_NAME",
    "_NET_CLIENT_LIST",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_NUMBER_OF_DESKTOPS",
    "_NET_DESKTOP_NAMES",
    "_NET_CURRENT_DESKTOP",
    "_NET_ACTIVE_WINDOW",
    "_NET_WORKAREA",
    "_NET_DESKTOP_GEOMETRY",
    "_NET_DESKTOP_VIEWPORT",
    "_NET_CLOSE_WINDOW",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_FRAME_EXTENTS",
    "_NET_WM_DESKTOP",
    "_NET_WM_STATE",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_BELOW",
    "_NET_WM_STATE_DEMANDS_ATTENTION",
    "_NET_WM_STATE_STICKY",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_STRUT",
    "_NET_WM_STRUT_PARTIAL",
    "_NET_WM_ICON",
    "_NET_WM_USER_TIME",
    "_NET_WM_PID",
    "_NET_WM_ALLOWED_ACTIONS",
    "_NET_WM_ACTION_MOVE",
    "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_MINIMIZE",
    "_NET_WM_ACTION_MAXIMIZE_HORZ",
    "_NET_WM_ACTION_MAXIMIZE_VERT",
    "_NET_WM_ACTION_FULLSCREEN",
    "_NET_WM_ACTION_CHANGE_DESKTOP",
    "_NET_WM_ACTION_CLOSE",
    "_NET_WM_ACTION_ABOVE",
    "_NET_WM_ACTION_BELOW",
    "_NET_WM_ACTION_STICK",
    "_ORV_TIMESTAMP",
};

// What _NET_SUPPORTED lists: every hint served, nothing else.
constexpr ORV_NetAtom kSupported[] = {
    ORV_NET_SUPPORTED, ORV_NET_SUPPORTING_WM_CHECK, ORV_NET_WM_NAME, ORV_NET_WM_ICON_NAME,
    ORV_NET_CLIENT_LIST, ORV_NET_CLIENT_LIST_STACKING, ORV_NET_NUMBER_OF_DESKTOPS,
    ORV_NET_DESKTOP_NAMES, ORV_NET_CURRENT_DESKTOP, ORV_NET_ACTIVE_WINDOW, ORV_NET_WORKAREA,
    ORV_NET_DESKTOP_GEOMETRY, ORV_NET_DESKTOP_VIEWPORT, ORV_NET_CLOSE_WINDOW,
    ORV_NET_MOVERESIZE_WINDOW, ORV_NET_REQUEST_FRAME_EXTENTS, ORV_NET_FRAME_EXTENTS,
    ORV_NET_WM_DESKTOP, ORV_NET_WM_STATE, ORV_NET_WM_STATE_FULLSCREEN,
    ORV_NET_WM_STATE_MAXIMIZED_VERT, ORV_NET_WM_STATE_MAXIMIZED_HORZ, ORV_NET_WM_STATE_HIDDEN,
    ORV_NET_WM_STATE_ABOVE, ORV_NET_WM_STATE_BELOW, ORV_NET_WM_STATE_DEMANDS_ATTENTION,
    ORV_NET_WM_STATE_STICKY, ORV_NET_WM_WINDOW_TYPE, ORV_NET_WM_WINDOW_TYPE_NORMAL,
    ORV_NET_WM_WINDOW_TYPE_DIALOG, ORV_NET_WM_WINDOW_TYPE_UTILITY, ORV_NET_WM_WINDOW_TYPE_TOOLBAR,
    ORV_NET_WM_WINDOW_TYPE_DOCK, ORV_NET_WM_WINDOW_TYPE_DESKTOP, ORV_NET_WM_WINDOW_TYPE_SPLASH,
    ORV_NET_WM_WINDOW_TYPE_NOTIFICATION, ORV_NET_WM_WINDOW_TYPE_TOOLTIP,
    ORV_NET_WM_WINDOW_TYPE_MENU, ORV_NET_WM_WINDOW_TYPE_DROPDOWN_MENU,
    ORV_NET_WM_WINDOW_TYPE_POPUP_MENU, ORV_NET_WM_WINDOW_TYPE_COMBO, ORV_NET_WM_WINDOW_TYPE_DND,
    ORV_NET_WM_STRUT, ORV_NET_WM_STRUT_PARTIAL, ORV_NET_WM_ICON, ORV_NET_WM_USER_TIME,
    ORV_NET_WM_ALLOWED_ACTIONS, ORV_NET_WM_ACTION_MOVE, ORV_NET_WM_ACTION_RESIZE,
    ORV_NET_WM_ACTION_MINIMIZE, ORV_NET_WM_ACTION_MAXIMIZE_HORZ, ORV_NET_WM_ACTION_MAXIMIZE_VERT,
    ORV_NET_WM_ACTION_FULLSCREEN, ORV_NET_WM_ACTION_CHANGE_DESKTOP, ORV_NET_WM_ACTION_CLOSE,
    ORV_NET_WM_ACTION_ABOVE, ORV_NET_WM_ACTION_BELOW, ORV_NET_WM_ACTION_STICK,
};

// The state atoms in the order of the ORV_EWMH_ bits.
constexpr ORV_NetAtom kStateAtoms[] = {
    ORV_NET_WM_STATE_FULLSCREEN, ORV_NET_WM_STATE_MAXIMIZED_VERT, ORV_NET_WM_STATE_MAXIMIZED_HORZ,
    ORV_NET_WM_STATE_HIDDEN,     ORV_NET_WM_STATE_ABOVE,          ORV_NET_WM_STATE_BELOW,
    ORV_NET_WM_STATE_DEMANDS_ATTENTION, ORV_NET_WM_STATE_STICKY,
};
// The allowed actions, in the order of their bits.
constexpr ORV_NetAtom kActionAtoms[] = {
    ORV_NET_WM_ACTION_MOVE,          ORV_NET_WM_ACTION_RESIZE,        ORV_NET_WM_ACTION_MINIMIZE,
    ORV_NET_WM_ACTION_MAXIMIZE_HORZ, ORV_NET_WM_ACTION_MAXIMIZE_VERT, ORV_NET_WM_ACTION_FULLSCREEN,
    ORV_NET_WM_ACTION_CHANGE_DESKTOP, ORV_NET_WM_ACTION_CLOSE,        ORV_NET_WM_ACTION_ABOVE,
    ORV_NET_WM_ACTION_BELOW,         ORV_NET_WM_ACTION_STICK,
};
// Bit i here stands for entry i of kActionAtoms, since atoms_of tests 1u << i while it walks that
// table. An action added in the middle of one has to be added at the same place in the other, or
// the client would be told of a different action.
enum : unsigned {
  kMove = 1u << 0, kResize = 1u << 1, kMinimize = 1u << 2, kMaximizeHorz = 1u << 3,
  kMaximizeVert = 1u << 4, kFullscreen = 1u << 5, kChangeDesktop = 1u << 6, kClose = 1u << 7,
  kAbove = 1u << 8, kBelow = 1u << 9, kStick = 1u << 10,
};

// _NET_WM_ICON holds several pictures of up to this side; anything larger
// is no icon, and the property is read up to this many items.
constexpr long kMaxIconSide = 1024;
// How long a replaced window manager may take to let go.
constexpr auto kReplaceWait = std::chrono::seconds(10);
// The GNOME sticky bit of _WIN_STATE.
constexpr long kWinStateSticky = 1;
// The value of _NET_WM_DESKTOP that stands for all workspaces. desktop_value writes it for a
// window with all_workspaces set, and ORV_EwmhDesktopValue turns it back into -1.
constexpr unsigned long kAllDesktops = 0xffffffffUL;

// Gives a useful atom only once ORV_EwmhInit has filled the table; the index is not checked.
Atom atom(ORV_Display* d, ORV_NetAtom a) { return d->ewmh.atoms[a]; }

// Format 32 items of a property read through Xlib (longs) or prefetched
// (32-bit words); nothing when the type differs.
std::vector<long> read_longs(ORV_Display* d, Window w, Atom property, Atom type, long max_items) {
  // Every failure gives the same empty list: no such atom, a window that is gone, another type or
  // another format. Callers therefore treat an unreadable property as one that was never set.
  std::vector<long> out;
  if (property == None) return out;
  Atom actual = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // The window belongs to another program and may be destroyed at any moment, so the request is
  // made with X errors held. XGetWindowProperty waits for its reply, so an error of its own has
  // arrived by the time ORV_XErrorEnd runs.
  ORV_XErrorBegin(d);
  const int status = XGetWindowProperty(d->display, w, property, 0, max_items, False, type,
                                        &actual, &format, &items, &after, &data);
  ORV_XErrorEnd(d);
  if (status == Success && data && format == 32 && (type == AnyPropertyType || actual == type)) {
    // Xlib hands format 32 items over as longs, which are 8 bytes wide on 64-bit systems, and may
    // extend the sign. Going through uint32_t makes 0xffffffff come out there as 4294967295 and
    // not as -1, the same value longs_of gives.
    const long* v = reinterpret_cast<const long*>(data);
    // Only the low 32 bits were sent.
    for (unsigned long i = 0; i < items; i++) out.push_back(static_cast<long>(static_cast<uint32_t>(v[i])));
  }
  // Freed also when the type or the format was refused, since Xlib may have allocated a buffer all
  // the same.
  if (data) XFree(data);
  return out;
}

// The counterpart of read_longs for a property that was fetched in advance, with the same rule
// that a wrong type or format gives an empty list.
std::vector<long> longs_of(const ORV_Prefetch::Property& p, Atom type) {
  std::vector<long> out;
  if (!p.present || p.format != 32 || (type != AnyPropertyType && p.type != type)) return out;
  // The item count is bounded by the bytes really held: 3 items announced with 10 bytes of data
  // give min(3, 10 / 4) = 2 values.
  const size_t n = std::min<size_t>(p.items, p.data.size() / 4);
  out.reserve(n);
  for (size_t i = 0; i < n; i++) {
    // Copied byte by byte because the buffer need not be aligned for a 32-bit read.
    uint32_t v;
    std::memcpy(&v, p.data.data() + 4 * i, 4);
    out.push_back(static_cast<long>(v));
  }
  return out;
}

// Replaces the whole property. Xlib expects an array of long for format 32 whatever the size of a
// long, so a vector of 32-bit integers would be read wrongly on 64-bit systems. An empty vector
// leaves the property present with no items.
void put_longs(ORV_Display* d, Window w, ORV_NetAtom property, Atom type,
               const std::vector<long>& values) {
  XChangeProperty(d->display, w, atom(d, property), type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

// The known types of a window's list, in its order.
std::vector<ORV_NetAtom> known_types(ORV_Display* d, const std::vector<long>& list) {
  // The loop relies on the window type atoms being consecutive in ORV_NetAtom, from NORMAL to DND.
  // Types that are not in that range are dropped, so a client may list one of its own first and a
  // standard one as the fallback.
  std::vector<ORV_NetAtom> out;
  for (long a : list)
    for (int t = ORV_NET_WM_WINDOW_TYPE_NORMAL; t <= ORV_NET_WM_WINDOW_TYPE_DND; t++)
      if (atom(d, static_cast<ORV_NetAtom>(t)) == static_cast<Atom>(a))
        out.push_back(static_cast<ORV_NetAtom>(t));
  return out;
}

// The reverse of atoms_of for states: an atom found at place i of kStateAtoms sets bit i. Unknown
// atoms and a zero entry, such as the unused second state of a message, add nothing.
unsigned state_bits(ORV_Display* d, const std::vector<long>& list) {
  unsigned bits = 0;
  for (long a : list)
    for (size_t i = 0; i < std::size(kStateAtoms); i++)
      if (atom(d, kStateAtoms[i]) == static_cast<Atom>(a)) bits |= 1u << i;
  return bits;
}

// The partial form wins when it has at least its four widths; only these are used, and the start
// and end positions that follow them are ignored. A shorter list falls back to the plain strut.
ORV_Strut strut_of(ORV_Display* d, const std::vector<long>& partial, const std::vector<long>& plain) {
  return ORV_EwmhStrut(partial.size() >= 4 ? partial : plain, d->screen_width, d->screen_height);
}

// Asks the server for both forms, up to 12 items for the partial one and 4 for the plain one. This
// costs two round trips, which is why adoption uses the prefetched values when it has them.
ORV_Strut read_strut(ORV_Display* d, Window w) {
  return strut_of(d, read_longs(d, w, atom(d, ORV_NET_WM_STRUT_PARTIAL), XA_CARDINAL, 12),
                  read_longs(d, w, atom(d, ORV_NET_WM_STRUT), XA_CARDINAL, 4));
}

// Whether the decorations belong on the screen at this moment. ORV_EwmhSetFullscreen asks before
// it maps them again, so that leaving the full screen on another workspace does not show a frame
// there.
bool shown_now(ORV_Display* d, const ORV_Window* w) {
  return w->framed && w->wm_state == ORV_STATE_NORMAL && !w->on_bar && !w->hidden_by_switch &&
         (w->all_workspaces || w->workspace == d->screens.current_workspace);
}

// Calls fn on each decoration window that exists. A transient stops after the title and its two
// buttons, as it has no iconify button and no resize corners to handle.
void for_each_piece(const ORV_Window* w, void (*fn)(Display*, Window), Display* dpy) {
  for (Window p : {w->title, w->close_button, w->to_bar_button})
    if (p) fn(dpy, p);
  if (w->is_transient) return;
  for (Window p : {w->iconify_button, w->resize_left, w->resize_right})
    if (p) fn(dpy, p);
}
void unmap_one(Display* dpy, Window w) { XUnmapWindow(dpy, w); }
void map_one(Display* dpy, Window w) { XMapWindow(dpy, w); }

// The window a request about `w` concerns: a transient goes where its
// owner goes (the first owner up the chain that is no transient).
ORV_Window* group_leader(ORV_Display* d, ORV_Window* w) {
  // The set stops a ring of owners. With A transient for B and B for A, starting at A: B is new
  // and becomes w, then A is already in the set, so the loop ends and B is returned. An owner that
  // is not managed ends the walk too.
  std::unordered_set<const ORV_Window*> seen{w};
  while (w->is_transient) {
    ORV_Window* owner = ORV_GetSWin(d, w->transient_for);
    if (!owner || !seen.insert(owner).second) break;
    w = owner;
  }
  return w;
}

// Calls f on the leader and then on the transients that name it directly; a transient of a
// transient is not reached. The walk reads t->below after f returns, so f must neither restack the
// list nor release a record.
template <typename F>
void for_group(ORV_Display* d, ORV_Window* leader, F f) {
  f(leader);
  for (ORV_Window* t = d->top_window; t; t = t->below)
    if (t != leader && t->is_transient && t->transient_for == leader->window) f(t);
}

// ---------------------------------------------------------------- publishing

long desktop_value(const ORV_Window* w) {
  // A window on all workspaces still keeps a workspace number in its record; that number is not
  // what other programs are told.
  return w->all_workspaces ? static_cast<long>(kAllDesktops) : w->workspace;
}

// Builds the ORV_EWMH_ bits afresh from the record, so there is no second copy of the state to
// keep in step. Both an iconic window and one on the bar count as hidden. Maximised sets the
// vertical and the horizontal bit together.
unsigned published_state(const ORV_Window* w) {
  unsigned s = 0;
  if (w->ewmh.fullscreen) s |= ORV_EWMH_FULLSCREEN;
  if (w->maximized) s |= ORV_EWMH_MAXIMIZED;
  if (w->wm_state == ORV_STATE_ICONIC || w->on_bar) s |= ORV_EWMH_HIDDEN;
  if (w->ewmh.layer > 0) s |= ORV_EWMH_ABOVE;
  if (w->ewmh.layer < 0) s |= ORV_EWMH_BELOW;
  if (w->ewmh.attention) s |= ORV_EWMH_ATTENTION;
  if (w->all_workspaces) s |= ORV_EWMH_STICKY;
  return s;
}

unsigned allowed_actions(const ORV_Window* w) {
  unsigned a = kMove | kClose | kFullscreen | kAbove | kBelow;
  const XSizeHints& h = w->hints;
  // Equal minimum and maximum in both directions mean a size the user cannot change: 300x200 for
  // both removes the resize action. Any maximum at all, even a larger one, removes the two
  // maximise actions.
  const bool fixed = (h.flags & PMinSize) && (h.flags & PMaxSize) && h.min_width == h.max_width &&
                     h.min_height == h.max_height;
  if (!fixed && !w->is_transient) a |= kResize;
  if (!(h.flags & PMaxSize)) a |= kMaximizeHorz | kMaximizeVert;
  // A transient goes with its owner: no icon, no workspace of its own.
  if (!w->is_transient) a |= kMinimize | kChangeDesktop | kStick;
  return a;
}

// Turns bits into atoms, entry i of the table for bit i. The result may be empty, which put_longs
// then writes as an empty property, so a state that ended is really taken away.
std::vector<long> atoms_of(ORV_Display* d, unsigned bits, const ORV_NetAtom* table, size_t n) {
  std::vector<long> out;
  for (size_t i = 0; i < n; i++)
    if (bits & (1u << i)) out.push_back(static_cast<long>(atom(d, table[i])));
  return out;
}

// Writes only when the value differs from the last one written, or when nothing is published yet.
// It is shared by publish_client and ORV_EwmhWindowDesktop, so the hint is not sent twice when
// both run for the same change.
void write_desktop(ORV_Display* d, ORV_Window* w) {
  const long value = desktop_value(w);
  if (w->ewmh.published && w->ewmh.desktop == value) return;
  put_longs(d, w->window, ORV_NET_WM_DESKTOP, XA_CARDINAL, {value});
  w->ewmh.desktop = value;
}

// What the client shows of its state, written where it changed.
void publish_client(ORV_Display* d, ORV_Window* w) {
  ORV_EwmhClient& e = w->ewmh;
  if (w->is_overview) return;
  // A withdrawn window that was never published is left alone, because the state on it may be the
  // client's own request. The withdrawn mark set here makes the MapRequested listener read the
  // state again when the window comes back.
  if (!w->framed || w->wm_state == ORV_STATE_WITHDRAWN) {
    // A withdrawn window carries neither: it may set its state anew before
    // it is mapped again.
    if (!e.published) return;
    XDeleteProperty(d->display, w->window, atom(d, ORV_NET_WM_STATE));
    XDeleteProperty(d->display, w->window, atom(d, ORV_NET_WM_DESKTOP));
    e.published = false;
    e.withdrawn = true;
    return;
  }
  const unsigned state = published_state(w);
  const unsigned actions = allowed_actions(w);
  // A full-screen window shows no decorations, so its extents are published as four zeros.
  // Otherwise they follow from the frame sizes and from whether the window is a transient.
  const ORV_Extents x = e.fullscreen ? ORV_Extents{} : ORV_EwmhFrameExtents(ORV_GetFrameSizes(d), w->is_transient);
  const int extents[4] = {x.left, x.right, x.top, x.bottom};
  const long win_state = w->all_workspaces ? kWinStateSticky : 0;
  // On the first publication the stored copies mean nothing yet, so every property is written
  // whatever they hold. Later calls send only what differs.
  const bool all = !e.published;
  if (all || e.state != state) {
    put_longs(d, w->window, ORV_NET_WM_STATE, XA_ATOM, atoms_of(d, state, kStateAtoms, std::size(kStateAtoms)));
    e.state = state;
  }
  if (all || e.actions != actions) {
    put_longs(d, w->window, ORV_NET_WM_ALLOWED_ACTIONS, XA_ATOM,
              atoms_of(d, actions, kActionAtoms, std::size(kActionAtoms)));
    e.actions = actions;
  }
  // Extents are kept and sent in the order left, right, top, bottom that _NET_FRAME_EXTENTS uses;
  // the comparison depends on both arrays having that order.
  if (all || !std::equal(extents, extents + 4, e.extents)) {
    put_longs(d, w->window, ORV_NET_FRAME_EXTENTS, XA_CARDINAL, {x.left, x.right, x.top, x.bottom});
    std::copy(extents, extents + 4, e.extents);
  }
  if (all || e.win_state != win_state) {
    const long v = win_state;
    XChangeProperty(d->display, w->window, d->gnome.atoms.state, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&v), 1);
    e.win_state = win_state;
  }
  if (all) {
    put_longs(d, w->window, ORV_NET_WM_DESKTOP, XA_CARDINAL, {desktop_value(w)});
    e.desktop = desktop_value(w);
  }
  e.published = true;
  write_desktop(d, w);
}

// Collects the reserved edges of unframed docks and of managed windows in the normal state. An
// iconic window gives its space back while it is iconic, and an all-zero strut is skipped.
std::vector<ORV_Strut> all_struts(ORV_Display* d) {
  std::vector<ORV_Strut> struts;
  for (const auto& [window, u] : d->ewmh.unframed) struts.push_back(u.strut);
  for (ORV_Window* w = d->top_window; w; w = w->below)
    if (w->wm_state == ORV_STATE_NORMAL && w->ewmh.strut != ORV_Strut{}) struts.push_back(w->ewmh.strut);
  return struts;
}

void publish_desktops(ORV_Display* d) {
  ORV_EwmhState& e = d->ewmh;
  Display* dpy = d->display;
  const long count = d->screens.workspace_count;
  // Remembered before e.count is updated, because the work area below must also be written again
  // when only the number of workspaces changed.
  const bool count_changed = count != e.count;
  if (count_changed) {
    put_longs(d, d->root, ORV_NET_NUMBER_OF_DESKTOPS, XA_CARDINAL, {count});
    e.count = count;
  }
  const std::vector<std::string>& all = d->settings.workspace_name;
  // There may be fewer names than workspaces, or more: 4 workspaces with 10 names publish 4 names,
  // and 4 workspaces with 2 names publish 2.
  const size_t n = std::min(static_cast<size_t>(std::max(count, 0L)), all.size());
  if (!e.names_written || e.names.size() != n || !std::equal(e.names.begin(), e.names.end(), all.begin())) {
    e.names.assign(all.begin(), all.begin() + static_cast<long>(n));
    // One NUL after each name: a list of UTF-8 strings.
    std::string bytes;
    for (const std::string& name : e.names) bytes += ORV_AsUtf8(name) + '\0';
    XChangeProperty(dpy, d->root, atom(d, ORV_NET_DESKTOP_NAMES), atom(d, ORV_UTF8_STRING), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(bytes.data()),
                    static_cast<int>(bytes.size()));
    e.names_written = true;
  }
  // Collecting the struts walks every window, so the free area is kept and worked out again only
  // after a strut, or a window that could carry one, changed. The bar is added afterwards on each
  // call, since it can move without marking anything here.
  if (e.struts_dirty) {
    e.struts_dirty = false;
    e.free_area = ORV_EwmhFreeArea(d->screen_width, d->screen_height, all_struts(d));
  }
  const ORV_BarState& b = d->bar;
  const ORV_Rect area = ORV_EwmhWorkArea(e.free_area, b.bar_present, b.bar_y, b.bar_height);
  if (count_changed || !(area == e.workarea)) {
    std::vector<long> v;
    // The hint holds one rectangle of four values for each workspace, all equal here: 4 workspaces
    // give 16 numbers.
    for (long i = 0; i < count; i++) v.insert(v.end(), {area.x, area.y, area.w, area.h});
    put_longs(d, d->root, ORV_NET_WORKAREA, XA_CARDINAL, v);
    e.workarea = area;
  }
}

void publish_lists(ORV_Display* d) {
  ORV_EwmhState& e = d->ewmh;
  // Walked from bottom to top, the order _NET_CLIENT_LIST_STACKING asks for. Withdrawn windows,
  // windows without a frame and overviews are left out.
  std::vector<long> stacking;
  for (ORV_Window* w = d->bottom_window; w; w = w->above)
    if (w->framed && w->wm_state != ORV_STATE_WITHDRAWN && !w->is_overview)
      stacking.push_back(static_cast<long>(w->window));
  // A window that comes or goes changes the stacking list too, so comparing that list alone is
  // enough to know whether either of the two needs work. A plain restack rewrites the stacking
  // list but leaves _NET_CLIENT_LIST untouched.
  if (!e.lists_written || stacking != e.stacking) {
    // The mapping order: those already listed keep their places, new ones
    // come last.
    std::unordered_set<long> now(stacking.begin(), stacking.end());
    // With 1, 2, 3 listed and 3, 4, 1 now stacked from the bottom, the first loop keeps 1 and 3,
    // and the second adds 4: the new list is 1, 3, 4. The sets keep this linear in the number of
    // windows.
    std::vector<long> list;
    std::unordered_set<long> listed;
    for (long w : e.client_list) {
      if (!now.count(w)) continue;
      list.push_back(w);
      listed.insert(w);
    }
    for (ORV_Window* w = d->bottom_window; w; w = w->above) {
      const long id = static_cast<long>(w->window);
      if (now.count(id) && !listed.count(id)) list.push_back(id);
    }
    if (!e.lists_written || list != e.client_list) put_longs(d, d->root, ORV_NET_CLIENT_LIST, XA_WINDOW, list);
    put_longs(d, d->root, ORV_NET_CLIENT_LIST_STACKING, XA_WINDOW, stacking);
    e.client_list = std::move(list);
    e.stacking = std::move(stacking);
    e.lists_written = true;
  }
  // Zero is None, which says that no client has the focus. A focused overview is reported that way
  // as well, because it is not in the client lists.
  const long active = d->focused && !d->focused->is_overview ? static_cast<long>(d->focused->window) : 0;
  if (active != e.active) {
    put_longs(d, d->root, ORV_NET_ACTIVE_WINDOW, XA_WINDOW, {active});
    e.active = active;
  }
}

// A record whose published state may have changed (none: every record).
void mark(ORV_Display* d, const ORV_Window* w) {
  // Window ids are stored and not record pointers, since a record may be released before idle
  // runs; idle looks each id up again. Once every record is due, single ids are no longer
  // collected.
  ORV_EwmhState& e = d->ewmh;
  // A burst of changes of many windows is one walk of the list.
  if (!w || e.dirty_clients.size() >= 1024) {
    e.all_clients_dirty = true;
    e.dirty_clients.clear();
  } else if (!e.all_clients_dirty) {
    e.dirty_clients.push_back(w->window);
  }
}

void idle(ORV_Display* d) {
  ORV_EwmhState& e = d->ewmh;
  // Without a check window ORV_EwmhInit has not run, and there are no atoms to write with.
  if (e.check_window == None) return;
  if (e.lists_dirty) {
    // Each flag is cleared before its work is done, so that a change marked during that work stays
    // marked for the next idle call.
    e.lists_dirty = false;
    publish_lists(d);
  }
  if (e.all_clients_dirty) {
    e.all_clients_dirty = false;
    for (ORV_Window* w = d->top_window; w; w = w->below) publish_client(d, w);
  } else if (!e.dirty_clients.empty()) {
    std::vector<Window> ids;
    // The ids are taken out first, so that publishing works on its own copy. Sorting and removing
    // equal neighbours makes a window marked many times in one burst be published once: 7, 5, 7
    // becomes 5, 7.
    ids.swap(e.dirty_clients);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // A transient follows its owner (on all workspaces with it).
    for (Window id : ids)
      if (ORV_Window* w = ORV_GetSWin(d, id)) {
        publish_client(d, w);
        for (ORV_Window* t = d->top_window; t; t = t->below)
          if (t->is_transient && t->transient_for == id) publish_client(d, t);
      }
  }
  // Runs on every idle call, not only when something is marked: the workspace count, the names and
  // the bar are compared with what was last written.
  publish_desktops(d);
}

// ---------------------------------------------------------------- states

void set_attention(ORV_Display* d, ORV_Window* w, bool on) {
  // Returning when nothing changes keeps listeners from being told of an attention change on every
  // focus, as the Focused listener clears the mark each time.
  if (w->ewmh.attention == on) return;
  w->ewmh.attention = on;
  mark(d, w);
  ORV_Announce(d, ORV_Happening::AttentionChanged, w);
}

void set_maximized(ORV_Display* d, ORV_Window* w, bool on) {
  // ORV_MaximizeWindow is not told a direction, so it may be called only when the window is in the
  // other state; otherwise a request to maximise would undo it. A full-screen window is left as it
  // is, its own geometry being set aside.
  if (w->ewmh.fullscreen || static_cast<bool>(w->maximized) == on) return;
  ORV_MaximizeWindow(d, w);
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

void set_hidden(ORV_Display* d, ORV_Window* w, bool on) {
  // Hiding applies to a window in the normal state that is no transient, and first shows the
  // workspace it is on. Showing again is a full activation: ORV_EwmhActivate also raises the
  // window and may give it the focus.
  if (on) {
    if (w->is_transient || w->wm_state != ORV_STATE_NORMAL) return;
    ORV_CurrentScreenToWin(d, w);
    ORV_Iconify(d, w);
    ORV_Title_Shift_And_Lower(d, w);
  } else if (w->wm_state == ORV_STATE_ICONIC || w->on_bar) {
    ORV_EwmhActivate(d, w, CurrentTime);
  }
}

// Applies the states a request names, as ORV_EwmhStateAfter says they end.
void apply_states(ORV_Display* d, ORV_Window* w, unsigned now, unsigned after) {
  // The id outlives the record. Several of the calls below may release or replace the record, so
  // it is looked up again by this id after them, and the rest is dropped when the window is gone.
  const Window client = w->window;
  auto changed = [&](unsigned bit) { return (now & bit) != (after & bit); };
  if (changed(ORV_EWMH_ATTENTION)) set_attention(d, w, after & ORV_EWMH_ATTENTION);
  if (changed(ORV_EWMH_STICKY))
    ORV_EwmhMoveToWorkspace(d, w, (after & ORV_EWMH_STICKY) ? -1 : d->screens.current_workspace);
  if (!(w = ORV_GetSWin(d, client))) return;
  // The two bits form one layer value. If now has above and after has below, both bits differ, but
  // the layer is set once, straight from 1 to -1.
  if (changed(ORV_EWMH_ABOVE) || changed(ORV_EWMH_BELOW))
    ORV_EwmhSetLayer(d, w, (after & ORV_EWMH_ABOVE) ? 1 : (after & ORV_EWMH_BELOW) ? -1 : 0);
  if (changed(ORV_EWMH_HIDDEN)) set_hidden(d, w, after & ORV_EWMH_HIDDEN);
  if (!(w = ORV_GetSWin(d, client))) return;
  // Leaving the full screen first: a maximise then applies to the window's
  // own geometry.
  if (changed(ORV_EWMH_FULLSCREEN) && !(after & ORV_EWMH_FULLSCREEN)) ORV_EwmhSetFullscreen(d, w, false);
  if (changed(ORV_EWMH_MAXIMIZED_VERT)) set_maximized(d, w, after & ORV_EWMH_MAXIMIZED_VERT);
  if (changed(ORV_EWMH_FULLSCREEN) && (after & ORV_EWMH_FULLSCREEN)) ORV_EwmhSetFullscreen(d, w, true);
  if ((w = ORV_GetSWin(d, client))) mark(d, w);
}

// The states a window asked for before it was mapped, once it is framed.
void apply_asked(ORV_Display* d, ORV_Window* w) {
  if (!w->ewmh.asked_pending) return;
  // Cleared before the checks, so the request is spent even when the window turns out to have no
  // frame; a later call will not apply it by surprise.
  w->ewmh.asked_pending = false;
  if (!w->framed || w->wm_state == ORV_STATE_WITHDRAWN || w->is_overview) return;
  // Hidden is for the window manager to say; a client starts iconic
  // through WM_HINTS.
  const unsigned asked = w->ewmh.asked & ~ORV_EWMH_HIDDEN;
  // The asked states are added to the present ones as a request with action 1, so states the
  // window already has are kept. With above present and below asked, ORV_EwmhStateAfter lets below
  // win.
  apply_states(d, w, published_state(w), ORV_EwmhStateAfter(published_state(w), 1, asked));
}

// Docks stay above the windows, unless a full-screen one is on top;
// desktops below them and below the icons, which are lowered as they show.
void keep_docks(ORV_Display* d) {
  // Unframed windows are not in the manager's window list, so restacking that list does not place
  // them; they are raised or lowered again here after each restack.
  if (d->ewmh.unframed.empty()) return;
  const bool full_screen_on_top = d->top_window && d->top_window->ewmh.fullscreen;
  for (const auto& [window, u] : d->ewmh.unframed) {
    if (u.dock && !full_screen_on_top) XRaiseWindow(d->display, window);
    if (u.desktop) XLowerWindow(d->display, window);
  }
}

// Windows kept above the others stay on top of the list and of the screen,
// those kept below at its bottom.
void keep_window_layers(ORV_Display* d, ORV_Window* changed) {
  // The count of windows with a layer other than 0 lets the usual case, where there are none, end
  // without walking the list.
  if (d->ewmh.layered == 0) return;
  if (changed && changed->ewmh.layer < 0) {
    // A window kept below is lowered only if a framed, normal one lies under it. Without that test
    // each call would lower it again, and the lowering might in turn lead back here.
    for (ORV_Window* r = changed->below; r; r = r->below)
      if (r->ewmh.layer >= 0 && r->framed && r->wm_state == ORV_STATE_NORMAL) {
        ORV_LowerWindow(d, changed);
        return;
      }
  }
  // Going down from the top, a window kept above that comes after an ordinary one is out of place.
  // For the order above, ordinary, above the third sets the flag; for above, above, ordinary
  // nothing is done.
  bool normal_seen = false, out_of_place = false;
  for (ORV_Window* r = d->top_window; r; r = r->below) {
    if (r->ewmh.layer > 0 && normal_seen) out_of_place = true;
    if (r->ewmh.layer <= 0 && r->framed && r->wm_state == ORV_STATE_NORMAL) normal_seen = true;
  }
  if (!out_of_place) return;
  // Bottom first, so that they keep their order among themselves.
  std::vector<Window> above;
  // The ids are collected first because each raise changes the links being walked. With X under Y,
  // X is raised first and Y after it, so Y ends on top again.
  for (ORV_Window* r = d->bottom_window; r; r = r->above)
    if (r->ewmh.layer > 0) above.push_back(r->window);
  for (Window id : above)
    if (ORV_Window* r = ORV_GetSWin(d, id)) ORV_RaiseRevertWindow(d, r, 1);
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

// After any restack: the layers, and the docks above them all.
void keep_layers(ORV_Display* d, ORV_Window* changed) {
  keep_window_layers(d, changed);
  keep_docks(d);
}

// ---------------------------------------------------------------- requests

// A window id another program gave: a managed client, or nothing.
ORV_Window* named_client(ORV_Display* d, Window window) {
  // Overviews have records but are the manager's own windows, so requests that name one are
  // refused just like unknown ids.
  ORV_Window* w = ORV_GetSWin(d, window);
  return w && !w->is_overview ? w : nullptr;
}

void move_resize(ORV_Display* d, ORV_Window* w, const XClientMessageEvent& m) {
  // The low 8 bits are the gravity, and bits 8 to 11 say whether x, y, width and height are given.
  // 0x305 means gravity 5, which is CenterGravity, with x and y present and the size unchanged.
  const long flags = m.data.l[0];
  int gravity = static_cast<int>(flags & 0xff);
  // Gravity 0 means the window's own one: taken from its size hints when they set it, else
  // north-west.
  if (gravity == 0)
    gravity = (w->client_hints.flags & PWinGravity) ? w->client_hints.win_gravity : NorthWestGravity;
  ORV_Rect now;
  if (!ORV_ClientGeometry(d, w, &now)) return;
  auto field = [&](int bit, long value, int current) {
    // Values are clamped to the signed 16-bit range of X coordinates before they are narrowed, so
    // the sums made for the gravity cannot overflow. A field whose bit is clear keeps its present
    // value.
    return (flags & (1L << bit)) ? static_cast<int>(std::clamp<long>(value, -32768, 32767)) : current;
  };
  const int width = std::max(field(10, m.data.l[3], now.w), 1);
  const int height = std::max(field(11, m.data.l[4], now.h), 1);
  const ORV_Extents ext = ORV_EwmhFrameExtents(ORV_GetFrameSizes(d), w->is_transient);
  const ORV_Rect at = ORV_EwmhGravityPlace(gravity, field(8, m.data.l[1], now.x), field(9, m.data.l[2], now.y),
                                           width, height, ext);
  // The request is turned into the configure request a client would have sent, so that both go
  // through ORV_ReconfigureWindow. Only the fields whose bits were set enter value_mask, and with
  // none set nothing is done.
  XConfigureRequestEvent ev{};
  ev.type = ConfigureRequest;
  ev.display = d->display;
  ev.parent = d->root;
  ev.window = w->window;
  ev.x = (flags & (1L << 8)) ? at.x : now.x;
  ev.y = (flags & (1L << 9)) ? at.y : now.y;
  ev.width = width;
  ev.height = height;
  ev.border_width = 1;
  ev.detail = Above;
  ev.value_mask = ((flags & (1L << 8)) ? CWX : 0) | ((flags & (1L << 9)) ? CWY : 0) |
                  ((flags & (1L << 10)) ? CWWidth : 0) | ((flags & (1L << 11)) ? CWHeight : 0);
  if (ev.value_mask) ORV_ReconfigureWindow(d, &ev);
}

void frame_extents_for(ORV_Display* d, Window window) {
  // Asked before the window is mapped: any window of some client, never
  // one of ours, the root or a decoration.
  if (!ORV_IsSomeClients(d, window)) return;
  const ORV_Window* w = ORV_GetSWin(d, window);
  // A window without a record yet gets the extents of an ordinary framed window, an estimate that
  // publish_client corrects once the window is framed.
  const ORV_Extents x = w && w->ewmh.fullscreen
                            ? ORV_Extents{}
                            : ORV_EwmhFrameExtents(ORV_GetFrameSizes(d), w && w->is_transient);
  // The window may vanish before the write reaches the server, so the error that would follow is
  // held here.
  ORV_XErrorBegin(d);
  put_longs(d, window, ORV_NET_FRAME_EXTENTS, XA_CARDINAL, {x.left, x.right, x.top, x.bottom});
  ORV_XErrorEnd(d);
}

// Returns 1 for a message of a type served here, even when it names a window that is not managed
// and nothing happens; 0 leaves the event to others. The messages about the whole desktop come
// first, as they need no managed client.
int client_message(ORV_Display* d, const XClientMessageEvent& m) {
  if (m.format != 32) return 0;
  const Atom type = m.message_type;
  if (type == atom(d, ORV_NET_CURRENT_DESKTOP)) {
    const int to = ORV_GnomeWorkspaceValue(static_cast<unsigned long>(m.data.l[0]), d->screens.workspace_count);
    // Asking for the workspace already shown changes nothing, but the hints are written again, so
    // that a pager which guessed ahead gets the true value.
    if (to != d->screens.current_workspace) ORV_ChangeScreen(d, d->screens.current_workspace, to);
    else ORV_GnomeDesktops(d);
    return 1;
  }
  if (type == atom(d, ORV_NET_NUMBER_OF_DESKTOPS)) {
    // Read as an unsigned 32-bit number before clamping: a request for -1 arrives as 4294967295
    // and becomes ORV_MAX_WORKSPACES, while 0 becomes 1. The change itself is left to whoever
    // listens for WorkspaceCountAsked.
    const long n = std::clamp<long>(static_cast<long>(static_cast<uint32_t>(m.data.l[0])), 1, ORV_MAX_WORKSPACES);
    if (n != d->screens.workspace_count)
      ORV_Announce(d, {ORV_Happening::WorkspaceCountAsked, nullptr, nullptr, None, -1, 0, static_cast<int>(n)});
    return 1;
  }
  if (type == atom(d, ORV_NET_REQUEST_FRAME_EXTENTS)) {
    frame_extents_for(d, m.window);
    return 1;
  }
  const bool ours = type == atom(d, ORV_NET_ACTIVE_WINDOW) || type == atom(d, ORV_NET_CLOSE_WINDOW) ||
                    type == atom(d, ORV_NET_WM_DESKTOP) || type == atom(d, ORV_NET_MOVERESIZE_WINDOW) ||
                    type == atom(d, ORV_NET_WM_STATE);
  if (!ours) return 0;
  ORV_Window* w = named_client(d, m.window);
  if (!w) return 1;
  if (type == atom(d, ORV_NET_ACTIVE_WINDOW)) {
    ORV_EwmhActivate(d, w, static_cast<Time>(m.data.l[1]));
  } else if (type == atom(d, ORV_NET_CLOSE_WINDOW)) {
    ORV_CloseWindow(d, w);
  } else if (type == atom(d, ORV_NET_WM_DESKTOP)) {
    ORV_EwmhMoveToWorkspace(d, w, ORV_EwmhDesktopValue(static_cast<unsigned long>(m.data.l[0]),
                                                        d->screens.workspace_count));
  } else if (type == atom(d, ORV_NET_MOVERESIZE_WINDOW)) {
    move_resize(d, w, m);
  } else if (type == atom(d, ORV_NET_WM_STATE)) {
    // One message may name two states, which are handled together. That matters for a toggle of
    // both maximise atoms, which must count as one toggle and not as two that cancel out.
    const unsigned named = state_bits(d, {m.data.l[1], m.data.l[2]});
    const unsigned now = published_state(w);
    apply_states(d, w, now, ORV_EwmhStateAfter(now, m.data.l[0], named));
  }
  return 1;
}

// ---------------------------------------------------------------- the selection

// A server time of now: a property change of our own comes back with it.
Time server_time(ORV_Display* d) {
  ORV_EwmhState& e = d->ewmh;
  Display* dpy = d->display;
  XSelectInput(dpy, e.check_window, PropertyChangeMask);
  // Appending zero bytes leaves the property as it was but still produces a PropertyNotify, and
  // that event carries the server's time. The event mask must be selected before the change, or
  // XWindowEvent would wait for an event that never comes.
  XChangeProperty(dpy, e.check_window, atom(d, ORV_ORV_TIMESTAMP), XA_STRING, 8, PropModeAppend,
                  nullptr, 0);
  XEvent ev;
  XWindowEvent(dpy, e.check_window, PropertyChangeMask, &ev);
  XSelectInput(dpy, e.check_window, NoEventMask);
  return ev.xproperty.time;
}

// Waits until `old` is destroyed (its manager has let everything go), or
// the wait is over.
void wait_destroyed(ORV_Display* d, Window old) {
  Display* dpy = d->display;
  // A steady clock, so that setting the system time neither shortens nor stretches the wait.
  const auto until = std::chrono::steady_clock::now() + kReplaceWait;
  for (;;) {
    XEvent ev;
    if (XCheckTypedWindowEvent(dpy, old, DestroyNotify, &ev)) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Requests still in the output buffer have to leave before the poll, which does not send them
    // as Xlib's own waits do.
    XFlush(dpy);
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    // Each sleep lasts at most a second; after it, whatever arrived is read into Xlib's queue
    // without blocking, where the check at the top of the loop finds it. Events for other windows
    // stay queued.
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    XEventsQueued(dpy, QueuedAfterReading);
  }
}

// Another window manager took the selection: every client is given back
// as it stands, mapped and without decorations, and Orvane ends.
[[noreturn]] void give_up(ORV_Display* d) {
  Display* dpy = d->display;
  // The threads are ended before the list is walked, so that none of them draws or changes windows
  // while the clients are being given back.
  ORV_TerminateAllThreads(d);
  for (ORV_Window* w = d->top_window; w; w = w->below) {
    if (w->is_overview) continue;
    if (w->framed) for_each_piece(w, unmap_one, dpy);
    if (w->icon_is_client && w->icon_window != None) XUnmapWindow(dpy, w->icon_window);
    if (w->wm_state == ORV_STATE_WITHDRAWN) continue;
    XMapWindow(dpy, w->window);
    // The clients are left mapped, so WM_STATE must say NormalState; a window that was iconic
    // would otherwise be read as iconic by the next manager. The array is of longs because the
    // format is 32.
    const long state[2] = {NormalState, None};
    XChangeProperty(dpy, w->window, d->atoms.wm_state, d->atoms.wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
  }
  // std::exit does not send what Xlib still holds, so the server has to process the maps and
  // properties before the process ends.
  XSync(dpy, False);
  ORV_Error(nullptr, "Another window manager took over: exiting");
  std::exit(0);
}

// ---------------------------------------------------------------- events

int filter(ORV_Display* d, XEvent* ev) {
  // Returns 1 when the event is dealt with here. Unmap and destroy events give 0 even if they
  // removed an unframed window, and a property change is kept back only for unframed windows;
  // those of managed clients go on to their own handlers.
  ORV_EwmhState& e = d->ewmh;
  switch (ev->type) {
    case ClientMessage:
      if (ORV_GnomeClientMessage(d, &ev->xclient)) return 1;
      return client_message(d, ev->xclient);
    case SelectionClear:
      if (ev->xselectionclear.window == e.check_window && ev->xselectionclear.selection == e.manager)
        give_up(d);
      return 0;
    case UnmapNotify:
    case DestroyNotify: {
      const Window w = ev->type == UnmapNotify ? ev->xunmap.window : ev->xdestroywindow.window;
      // Only a window that really was in the map makes the struts dirty, so the many unmaps of
      // ordinary windows cost one lookup.
      if (e.unframed.erase(w)) e.struts_dirty = true;
      return 0;
    }
    case PropertyNotify: {
      const XPropertyEvent& p = ev->xproperty;
      const auto it = e.unframed.find(p.window);
      if (it == e.unframed.end()) return 0;
      if (p.atom == atom(d, ORV_NET_WM_STRUT) || p.atom == atom(d, ORV_NET_WM_STRUT_PARTIAL)) {
        it->second.strut = read_strut(d, p.window);
        e.struts_dirty = true;
      }
      return 1;
    }
    default:
      return 0;
  }
}

// What comes or goes, or changes its state: the lists and the space left
// for windows may change with it.
void list_changed(ORV_Display* d, const ORV_Change& c) {
  // Only marks; the work is done in idle, so a burst of such changes is published once.
  d->ewmh.lists_dirty = true;
  d->ewmh.struts_dirty = true;
  if (c.w) mark(d, c.w);
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

const char* ORV_EwmhAtomName(ORV_NetAtom a) {
  return a >= 0 && a < ORV_NET_ATOM_COUNT ? kAtomNames[a] : "";
}

// Gives the state bits after a request: action 0 removes, 1 adds, 2 toggles, and any other leaves
// them as they were. Naming one maximise bit names both: with both set, toggling only the vertical
// one clears the two together.
unsigned ORV_EwmhStateAfter(unsigned current, long action, unsigned named) {
  if (named & ORV_EWMH_MAXIMIZED) named |= ORV_EWMH_MAXIMIZED;
  unsigned after = current;
  switch (action) {
    case 0:
      after &= ~named;
      break;
    case 1:
      after |= named;
      break;
    case 2:
      // Maximised is one state under two names: toggled once.
      if (named & ORV_EWMH_MAXIMIZED)
        after = (current & ORV_EWMH_MAXIMIZED) ? after & ~ORV_EWMH_MAXIMIZED : after | ORV_EWMH_MAXIMIZED;
      // The maximise bits are left out of the exclusive or because they were settled just above;
      // with them in, the toggle would be undone.
      after ^= named & ~ORV_EWMH_MAXIMIZED;
      break;
    default:
      return current;
  }
  // Above and below exclude each other: the one asked for wins, and both
  // asked for is neither.
  if ((after & ORV_EWMH_ABOVE) && (after & ORV_EWMH_BELOW)) {
    // With above set and below added, both bits stand and asked holds below alone, so above is
    // dropped and below stays. If the request names both, both end up clear.
    const unsigned asked = named & (ORV_EWMH_ABOVE | ORV_EWMH_BELOW);
    after &= ~(ORV_EWMH_ABOVE | ORV_EWMH_BELOW);
    if (asked != (ORV_EWMH_ABOVE | ORV_EWMH_BELOW)) after |= asked;
  }
  return after;
}

// The first type that is understood decides, as clients list theirs in order of preference. With
// none understood, a window with an owner is treated as a transient and the others as ordinary.
ORV_WindowType ORV_EwmhTypeOf(const std::vector<ORV_NetAtom>& types, bool transient) {
  for (ORV_NetAtom t : types) {
    switch (t) {
      case ORV_NET_WM_WINDOW_TYPE_NORMAL:
      case ORV_NET_WM_WINDOW_TYPE_TOOLBAR:
        return ORV_WindowType::Normal;
      case ORV_NET_WM_WINDOW_TYPE_DIALOG:
      case ORV_NET_WM_WINDOW_TYPE_UTILITY:
        return ORV_WindowType::Transient;
      case ORV_NET_WM_WINDOW_TYPE_DOCK:
        return ORV_WindowType::Dock;
      case ORV_NET_WM_WINDOW_TYPE_DESKTOP:
        return ORV_WindowType::Desktop;
      case ORV_NET_WM_WINDOW_TYPE_SPLASH:
      case ORV_NET_WM_WINDOW_TYPE_NOTIFICATION:
      case ORV_NET_WM_WINDOW_TYPE_TOOLTIP:
      case ORV_NET_WM_WINDOW_TYPE_MENU:
      case ORV_NET_WM_WINDOW_TYPE_DROPDOWN_MENU:
      case ORV_NET_WM_WINDOW_TYPE_POPUP_MENU:
      case ORV_NET_WM_WINDOW_TYPE_COMBO:
      case ORV_NET_WM_WINDOW_TYPE_DND:
        return ORV_WindowType::Bare;
      default:
        break;
    }
  }
  return transient ? ORV_WindowType::Transient : ORV_WindowType::Normal;
}

// Each side is held between 0 and half the screen, so that a wrong value cannot take all the
// space. On 1920x1080 the list 3000, 0, 0, 40 gives left 960 and bottom 40. The order is left,
// right, top, bottom.
ORV_Strut ORV_EwmhStrut(const std::vector<long>& v, int screen_w, int screen_h) {
  if (v.size() < 4) return {};
  auto side = [](long value, int dimension) {
    return static_cast<int>(std::clamp<long>(value, 0, std::max(dimension, 0) / 2));
  };
  return {side(v[0], screen_w), side(v[1], screen_w), side(v[2], screen_h), side(v[3], screen_h)};
}

// Struts on the same edge overlap and do not add up: the largest counts. Tops of 30 and 24 with a
// bottom of 40 on 1920x1080 give x 0, y 30, width 1920, height 1010. A side never gets smaller
// than 1.
ORV_Rect ORV_EwmhFreeArea(int screen_w, int screen_h, const std::vector<ORV_Strut>& struts) {
  ORV_Strut m;
  for (const ORV_Strut& s : struts) {
    m.left = std::max(m.left, s.left);
    m.right = std::max(m.right, s.right);
    m.top = std::max(m.top, s.top);
    m.bottom = std::max(m.bottom, s.bottom);
  }
  return {m.left, m.top, std::max(screen_w - m.left - m.right, 1), std::max(screen_h - m.top - m.bottom, 1)};
}

// Takes the bar off the edge it is nearer to. With a free area from y 30 to 1040 the middle is
// 535; a bar at 1010 of height 30 has its middle at 1025, so the bottom becomes 1010 and 980 rows
// remain.
ORV_Rect ORV_EwmhWorkArea(const ORV_Rect& free, bool bar, int bar_y, int bar_h) {
  if (!bar || bar_h <= 0) return free;
  int top = free.y, bottom = free.y + free.h;
  const int middle = (top + bottom) / 2;
  if (bar_y + bar_h / 2 < middle) top = std::max(top, bar_y + bar_h);
  else bottom = std::min(bottom, bar_y);
  return {free.x, top, free.w, std::max(bottom - top, 1)};
}

// Works out how far the decorations reach past the client's border. A transient has only its
// column of buttons and its banner. For others the corners stick out by half, rounded up: a corner
// 25 wide gives 25 - 12 = 13.
ORV_Extents ORV_EwmhFrameExtents(const ORV_FrameSizes& s, bool transient) {
  ORV_Extents e;
  e.left = transient ? std::max(s.close_w, s.to_bar_w) : ORV_ButtonColumnWidth(s);
  // The banner's last row lies on the client's top border row.
  e.top = std::max(s.title_h - 1, 0);
  if (!transient) {
    e.right = std::max(s.corner_w - s.corner_w / 2, 0);
    e.bottom = std::max(s.corner_h - s.corner_h / 2, 0);
  }
  return e;
}

// Turns a reference point of the frame into the client's position. Extents of 20 left, 5 right, 19
// top and 5 bottom around 400x300 make a frame of 427x326. South-east gravity at 1000, 800 puts
// the frame at 573, 474 and the client at 593, 493. The 2 is the border's pixel on both sides.
ORV_Rect ORV_EwmhGravityPlace(int gravity, int x, int y, int width, int height, const ORV_Extents& e) {
  // Static gravity speaks of the client window itself, so the frame does not enter into it.
  if (gravity == StaticGravity) return {x, y, width, height};
  // The frame around the client's border, and where its reference point lies.
  const int fw = e.left + width + 2 + e.right, fh = e.top + height + 2 + e.bottom;
  int column = 0, row = 0;  // 0: left or top, 1: middle, 2: right or bottom
  switch (gravity) {
    case NorthGravity: column = 1; break;
    case NorthEastGravity: column = 2; break;
    case WestGravity: row = 1; break;
    case CenterGravity: column = 1, row = 1; break;
    case EastGravity: column = 2, row = 1; break;
    case SouthWestGravity: row = 2; break;
    case SouthGravity: column = 1, row = 2; break;
    case SouthEastGravity: column = 2, row = 2; break;
    default: break;
  }
  const int frame_x = x - (column == 1 ? fw / 2 : column == 2 ? fw : 0);
  const int frame_y = y - (row == 1 ? fh / 2 : row == 2 ? fh : 0);
  return {frame_x + e.left, frame_y + e.top, width, height};
}

bool ORV_EwmhPickIcon(const std::vector<long>& data, int side, ORV_EwmhIcon* out) {
  // Keeps the scale and the comparisons below meaningful if a side of 0 or less is asked for.
  side = std::max(side, 1);
  // Every whole picture: its offset, width and height.
  struct Picture {
    size_t at;
    long w, h;
  };
  std::vector<Picture> pictures;
  for (size_t i = 0; i + 2 <= data.size();) {
    const long w = data[i], h = data[i + 1];
    // A size out of range means the rest cannot be trusted to be pictures, so the walk stops, but
    // the whole pictures found before it remain usable. The limit also keeps w * h small enough
    // for any long.
    if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) break;
    const size_t n = static_cast<size_t>(w * h);
    // Written as a subtraction, which cannot wrap because the loop condition guarantees i + 2 <=
    // data.size(). A picture cut short by the read limit is dropped.
    if (data.size() - i - 2 < n) break;
    pictures.push_back({i + 2, w, h});
    i += 2 + n;
  }
  if (pictures.empty()) return false;
  // The smallest that is large enough, else the largest.
  const Picture* best = nullptr;
  for (const Picture& p : pictures) {
    const long big = std::max(p.w, p.h);
    const long best_big = best ? std::max(best->w, best->h) : 0;
    // For side 24 and pictures of 16, 32 and 48: 16 is taken first, 32 replaces it as 16 is too
    // small, and 48 is refused since 32 is enough. If all are too small, the largest stays.
    if (!best || (best_big < side ? big > best_big : (big >= side && big < best_big))) best = &p;
  }
  const long big = std::max(best->w, best->h);
  // Pictures are only ever made smaller. The longer side decides, so the shape is kept: 48x20 for
  // side 24 has scale 0.5 and becomes 24x10. Each side is at least 1.
  const double scale = big > side ? static_cast<double>(side) / static_cast<double>(big) : 1.0;
  const int w = std::max(1, static_cast<int>(static_cast<double>(best->w) * scale + 0.5));
  const int h = std::max(1, static_cast<int>(static_cast<double>(best->h) * scale + 0.5));
  out->width = w;
  out->height = h;
  out->argb.assign(static_cast<size_t>(w) * h, 0);
  // Each pixel is the average of the source pixels its box covers, their
  // colours weighted by their opacity.
  for (int y = 0; y < h; y++) {
    // The source rows of target row y, at least one. From 32 rows to 24, row 1 covers source row 1
    // only, while row 2 covers rows 2 and 3.
    const long y0 = y * best->h / h, y1 = std::max(y0 + 1, (y + 1) * best->h / h);
    for (int x = 0; x < w; x++) {
      const long x0 = x * best->w / w, x1 = std::max(x0 + 1, (x + 1) * best->w / w);
      uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
      for (long sy = y0; sy < y1; sy++)
        for (long sx = x0; sx < x1; sx++) {
          const uint32_t p = static_cast<uint32_t>(data[best->at + static_cast<size_t>(sy * best->w + sx)]);
          const uint32_t pa = p >> 24;
          a += pa;
          r += ((p >> 16) & 0xff) * pa;
          g += ((p >> 8) & 0xff) * pa;
          b += (p & 0xff) * pa;
          n++;
        }
      // Opacity is averaged over all n pixels, colour over opacity. One opaque red and one clear
      // pixel give opacity 127 and red 255, so the edge does not darken. With no opacity at all
      // the colours are 0, which avoids a division by zero.
      const uint32_t oa = static_cast<uint32_t>(a / n);
      const auto channel = [&](uint64_t sum) { return a ? static_cast<uint32_t>(sum / a) : 0u; };
      out->argb[static_cast<size_t>(y) * w + x] = (oa << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
    }
  }
  return true;
}

// Returns -1 for all workspaces; any other value goes through the same rule as the GNOME hint.
// Only the low 32 bits are compared, so a value whose sign was extended to 64 bits is recognised
// too.
int ORV_EwmhDesktopValue(unsigned long value, int count) {
  if ((value & 0xffffffffUL) == kAllDesktops) return -1;
  return ORV_GnomeWorkspaceValue(value, count);
}

// ---------------------------------------------------------------- start-up

void ORV_EwmhInit(ORV_Display* d) {
  ORV_EwmhState& e = d->ewmh;
  Display* dpy = d->display;
  XInternAtoms(dpy, const_cast<char**>(kAtomNames), ORV_NET_ATOM_COUNT, False, e.atoms);
  char selection[32];
  // There is one manager selection for each screen: WM_S0 for screen 0.
  std::snprintf(selection, sizeof selection, "WM_S%d", DefaultScreen(dpy));
  e.manager = XInternAtom(dpy, selection, False);
  // Override-redirect, so that the start-up scan does not take it for a
  // client of its own; of the root's visual and colormap, as the other
  // windows of ours that are never shown.
  XSetWindowAttributes attr{};
  attr.override_redirect = True;
  attr.background_pixel = BlackPixel(dpy, DefaultScreen(dpy));
  e.check_window = XCreateWindow(dpy, d->root, -100, -100, 1, 1, 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attr);
  // The check window names itself under this property, and ORV_EwmhAnnounce puts the same id on
  // the root. A program that finds both equal knows the hint is not left over from a manager that
  // has ended.
  put_longs(d, e.check_window, ORV_NET_SUPPORTING_WM_CHECK, XA_WINDOW, {static_cast<long>(e.check_window)});
  const char name[] = "Orvane";
  XChangeProperty(dpy, e.check_window, atom(d, ORV_NET_WM_NAME), atom(d, ORV_UTF8_STRING), 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
  // What tools show of the window manager: its class and its process.
  XClassHint hint{const_cast<char*>(name), const_cast<char*>(name)};
  XSetClassHint(dpy, e.check_window, &hint);
  put_longs(d, e.check_window, ORV_NET_WM_PID, XA_CARDINAL, {static_cast<long>(getpid())});
}

// Returns 0 once the selection is held and -1 when another manager keeps it: at once without
// replace, or when the server did not grant it. ORV_EwmhInit must have run for the selection atom
// and the check window.
int ORV_EwmhAcquire(ORV_Display* d, bool replace) {
  ORV_EwmhState& e = d->ewmh;
  Display* dpy = d->display;
  const Window old = XGetSelectionOwner(dpy, e.manager);
  if (old != None && !replace) return -1;
  if (old != None) {
    // Its destruction says it has let go; it may be gone already.
    ORV_XErrorBegin(d);
    // Selected before the selection is taken: the old manager may destroy its window as soon as it
    // loses it, and wait_destroyed would miss that event if it were asked for later.
    XSelectInput(dpy, old, StructureNotifyMask);
    XSync(dpy, False);
    ORV_XErrorEnd(d);
  }
  // The selection is taken with a real server time, which is kept for the MANAGER message.
  e.acquired = server_time(d);
  XSetSelectionOwner(dpy, e.manager, e.check_window, e.acquired);
  // XSetSelectionOwner reports no failure, so asking for the owner is the way to learn whether it
  // worked.
  if (XGetSelectionOwner(dpy, e.manager) != e.check_window) return -1;
  if (old != None) wait_destroyed(d, old);
  return 0;
}

void ORV_EwmhAnnounce(ORV_Display* d) {
  ORV_EwmhState& e = d->ewmh;
  Display* dpy = d->display;
  put_longs(d, d->root, ORV_NET_SUPPORTING_WM_CHECK, XA_WINDOW, {static_cast<long>(e.check_window)});
  std::vector<long> supported;
  for (ORV_NetAtom a : kSupported) supported.push_back(static_cast<long>(atom(d, a)));
  put_longs(d, d->root, ORV_NET_SUPPORTED, XA_ATOM, supported);
  // One viewport as large as the screen.
  put_longs(d, d->root, ORV_NET_DESKTOP_GEOMETRY, XA_CARDINAL, {d->screen_width, d->screen_height});
  put_longs(d, d->root, ORV_NET_DESKTOP_VIEWPORT, XA_CARDINAL, {0, 0});
  // Tells programs waiting for a window manager that one has arrived; the data are the time, the
  // selection and its owner. It is sent with StructureNotifyMask on the root, so those that
  // selected that mask there receive it.
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = d->root;
  ev.xclient.message_type = atom(d, ORV_MANAGER);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(e.acquired);
  ev.xclient.data.l[1] = static_cast<long>(e.manager);
  ev.xclient.data.l[2] = static_cast<long>(e.check_window);
  XSendEvent(dpy, d->root, False, StructureNotifyMask, &ev);
  XFlush(dpy);
}

void ORV_EwmhSubscribe(ORV_Display* d) {
  // The filter sees events and the listeners see what the manager did; both mostly mark, and idle
  // then writes. The order of the ORV_Listen calls matters where two listeners serve one happening
  // and one uses what the other removes.
  ORV_FilterEvents(d, filter);
  ORV_WhenIdle(d, idle);
  for (ORV_Happening what : {ORV_Happening::Framed, ORV_Happening::Released, ORV_Happening::StateChanged})
    ORV_Listen(d, what, list_changed);
  ORV_Listen(d, ORV_Happening::StackingChanging,
             [](ORV_Display* d, const ORV_Change&) { d->ewmh.lists_dirty = true; });
  for (ORV_Happening what : {ORV_Happening::Changed, ORV_Happening::WorkspaceChanged})
    ORV_Listen(d, what, [](ORV_Display* d, const ORV_Change& c) { mark(d, c.w); });
  ORV_Listen(d, ORV_Happening::Focused, [](ORV_Display* d, const ORV_Change& c) {
    d->ewmh.lists_dirty = true;
    // Activated: it has the user's attention.
    if (c.w) set_attention(d, c.w, false);
  });
  // The icons made theirs from the pictures read (they subscribed first);
  // what a window with a picture of another kind left goes.
  ORV_Listen(d, ORV_Happening::Framed,
             [](ORV_Display* d, const ORV_Change& c) { d->ewmh.icons.erase(c.w); });
  ORV_Listen(d, ORV_Happening::Releasing, [](ORV_Display* d, const ORV_Change& c) {
    d->ewmh.icons.erase(c.w);
    // Balances the increment in ORV_EwmhSetLayer. Without it the count would stay above zero and
    // keep_window_layers would walk the list for nothing from then on.
    if (c.w->ewmh.layer != 0) d->ewmh.layered--;
  });
  ORV_Listen(d, ORV_Happening::Changed, [](ORV_Display* d, const ORV_Change& c) {
    ORV_Window* w = c.w;
    // A transition or a restore may have mapped its decorations again.
    if (w && w->ewmh.fullscreen && w->framed) for_each_piece(w, unmap_one, d->display);
    keep_layers(d, w);
  });
  ORV_Listen(d, ORV_Happening::MapRequested, [](ORV_Display* d, const ORV_Change& c) {
    // Looked up by id, as a request may come for a window that got no frame; such a window has no
    // record and only the stacking is put right for it.
    ORV_Window* w = ORV_GetSWin(d, c.window);
    list_changed(d, {ORV_Happening::MapRequested, w});
    if (w && w->ewmh.withdrawn && w->wm_state != ORV_STATE_WITHDRAWN) {
      // Mapped again: what it set meanwhile holds as at its first map.
      w->ewmh.withdrawn = false;
      w->ewmh.asked = state_bits(d, read_longs(d, w->window, atom(d, ORV_NET_WM_STATE), XA_ATOM, 32));
      w->ewmh.asked_pending = w->ewmh.asked != 0;
    }
    if (w) apply_asked(d, w);
    keep_layers(d, nullptr);
  });
  ORV_Listen(d, ORV_Happening::ScanDone, [](ORV_Display* d, const ORV_Change&) {
    list_changed(d, {ORV_Happening::ScanDone});
    mark(d, nullptr);
    // Ids are gathered before any state is applied, because applying one restacks the list and may
    // release records while it would still be walked.
    std::vector<Window> asked;
    for (ORV_Window* w = d->top_window; w; w = w->below)
      if (w->ewmh.asked_pending) asked.push_back(w->window);
    for (Window id : asked)
      if (ORV_Window* w = ORV_GetSWin(d, id)) apply_asked(d, w);
    keep_layers(d, nullptr);
  });
}

// ---------------------------------------------------------------- adoption

void ORV_EwmhAdopting(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre) {
  // Reads what a client says of itself as its record is made, from the prefetched properties when
  // there are some and from the server otherwise. The states are only noted here; apply_asked
  // applies them once there is a frame.
  ORV_EwmhClient& e = w->ewmh;
  const Window c = w->window;
  const std::vector<long> types = pre ? longs_of(pre->window_type, XA_ATOM)
                                      : read_longs(d, c, atom(d, ORV_NET_WM_WINDOW_TYPE), XA_ATOM, 32);
  const ORV_WindowType type = ORV_EwmhTypeOf(known_types(d, types), w->is_transient);
  e.type = static_cast<unsigned char>(type);
  // A dialog gets a transient's decorations, with or without an owner.
  if (type == ORV_WindowType::Transient) w->is_transient = 1;
  const std::vector<long> time = pre ? longs_of(pre->user_time, XA_CARDINAL)
                                     : read_longs(d, c, atom(d, ORV_NET_WM_USER_TIME), XA_CARDINAL, 1);
  // A user time of 0 is the client's way of asking not to get the focus when it is mapped; a
  // missing property asks for nothing.
  e.no_focus_on_map = !time.empty() && time[0] == 0;
  e.strut = pre ? strut_of(d, longs_of(pre->strut_partial, XA_CARDINAL), longs_of(pre->strut, XA_CARDINAL))
                : read_strut(d, c);
  const std::vector<long> state = pre ? longs_of(pre->net_state, XA_ATOM)
                                      : read_longs(d, c, atom(d, ORV_NET_WM_STATE), XA_ATOM, 32);
  e.asked = state_bits(d, state);
  const std::vector<long> gnome = pre ? longs_of(pre->win_state, XA_CARDINAL)
                                      : read_longs(d, c, d->gnome.atoms.state, XA_CARDINAL, 1);
  if (!gnome.empty() && (gnome[0] & kWinStateSticky)) e.asked |= ORV_EWMH_STICKY;
  e.asked_pending = e.asked != 0;
  // The picture waits for the icon, which is made with the frame.
  if (pre) d->ewmh.icons[w] = longs_of(pre->net_icon, XA_CARDINAL);
  // Only at start-up is a workspace hint taken over from the window. The GNOME hint has
  // precedence: the other one counts only when that is missing. A value for all workspaces becomes
  // the sticky state, applied with the other asked ones.
  if (d->interaction.mode == ORV_MODE_INIT) {
    // Found at start: the workspace another window manager gave it, where
    // the GNOME one gives none.
    const std::vector<long> desktop = pre ? longs_of(pre->net_desktop, XA_CARDINAL)
                                          : read_longs(d, c, atom(d, ORV_NET_WM_DESKTOP), XA_CARDINAL, 1);
    const std::vector<long> win = pre ? longs_of(pre->workspace, XA_CARDINAL)
                                      : read_longs(d, c, d->gnome.atoms.workspace, XA_CARDINAL, 1);
    if (!desktop.empty() && win.empty()) {
      const int ws = ORV_EwmhDesktopValue(static_cast<unsigned long>(desktop[0]), d->screens.workspace_count);
      if (ws >= 0) {
        ORV_SetWindowWorkspace(w, ws);
      } else {
        e.asked |= ORV_EWMH_STICKY;
        e.asked_pending = true;
      }
    }
  }
}

// Returns true for windows that get no frame: docks, desktops and the bare kinds such as menus and
// tooltips. With show false it only answers and changes nothing; with show true it also maps the
// window and starts tracking it.
bool ORV_EwmhMapUnframed(ORV_Display* d, Window window, const ORV_Prefetch* pre, bool show) {
  const std::vector<long> types = pre ? longs_of(pre->window_type, XA_ATOM)
                                      : read_longs(d, window, atom(d, ORV_NET_WM_WINDOW_TYPE), XA_ATOM, 32);
  const ORV_WindowType type = ORV_EwmhTypeOf(known_types(d, types), false);
  if (type != ORV_WindowType::Dock && type != ORV_WindowType::Desktop && type != ORV_WindowType::Bare)
    return false;
  if (!show) return true;
  Display* dpy = d->display;
  // Its unmap, destruction and strut changes reach us; the client's own
  // selection is its own.
  XSelectInput(dpy, window, StructureNotifyMask | PropertyChangeMask);
  XMapWindow(dpy, window);
  if (type == ORV_WindowType::Desktop) XLowerWindow(dpy, window);
  else XRaiseWindow(dpy, window);
  ORV_EwmhState::Unframed& u = d->ewmh.unframed[window];
  u.strut = pre ? strut_of(d, longs_of(pre->strut_partial, XA_CARDINAL), longs_of(pre->strut, XA_CARDINAL))
                : read_strut(d, window);
  u.dock = type == ORV_WindowType::Dock;
  u.desktop = type == ORV_WindowType::Desktop;
  d->ewmh.struts_dirty = true;
  return true;
}

bool ORV_EwmhConfigure(ORV_Display* d, XConfigureRequestEvent* event, ORV_Window* w) {
  // Returns true when the request is settled here. An unframed window gets what it asks for, with
  // a size of at least 1, as a width or height of 0 is an error in X.
  if (!w && d->ewmh.unframed.count(event->window)) {
    XWindowChanges wc{};
    wc.x = event->x;
    wc.y = event->y;
    wc.width = std::max(event->width, 1);
    wc.height = std::max(event->height, 1);
    wc.border_width = event->border_width;
    wc.sibling = event->above;
    wc.stack_mode = event->detail;
    // A sibling that is none makes the whole request fail: stacking apart.
    XConfigureWindow(d->display, event->window,
                     event->value_mask & (CWX | CWY | CWWidth | CWHeight | CWBorderWidth), &wc);
    if (event->value_mask & CWStackMode)
      XConfigureWindow(d->display, event->window, event->value_mask & (CWSibling | CWStackMode), &wc);
    return true;
  }
  if (!w || !w->ewmh.fullscreen) return false;
  // The screen stays the window's: its stacking may change, its geometry
  // is told again.
  if (event->value_mask & CWStackMode) ORV_CycleWindow(d, w, event->above, event->detail);
  // The client asked for a geometry it will not get, so it is told the one it has; without an
  // answer it might go on waiting or draw for the wrong size. The border is 0, as
  // ORV_EwmhSetFullscreen set it.
  XEvent ev{};
  ev.xconfigure.type = ConfigureNotify;
  ev.xconfigure.event = ev.xconfigure.window = w->window;
  ev.xconfigure.x = w->geom.x;
  ev.xconfigure.y = w->geom.y;
  ev.xconfigure.width = w->geom.w;
  ev.xconfigure.height = w->geom.h;
  ev.xconfigure.border_width = 0;
  XSendEvent(d->display, w->window, False, StructureNotifyMask, &ev);
  return true;
}

// The properties publish_client itself writes on a client. The None test keeps an unset GNOME atom
// from matching an empty one.
bool ORV_EwmhOwnProperty(ORV_Display* d, Atom a) {
  return a == atom(d, ORV_NET_WM_STATE) || a == atom(d, ORV_NET_WM_DESKTOP) ||
         a == atom(d, ORV_NET_FRAME_EXTENTS) || a == atom(d, ORV_NET_WM_ALLOWED_ACTIONS) ||
         (a == d->gnome.atoms.state && a != None);
}

// Returns true for the hints served here. A new strut is read at once but the work area follows in
// idle; a new icon is only announced, and a transient, which has no icon, ignores it.
bool ORV_EwmhPropertyChanged(ORV_Display* d, XPropertyEvent* event, ORV_Window* w) {
  if (event->atom == atom(d, ORV_NET_WM_STRUT) || event->atom == atom(d, ORV_NET_WM_STRUT_PARTIAL)) {
    w->ewmh.strut = read_strut(d, w->window);
    d->ewmh.struts_dirty = true;
    return true;
  }
  if (event->atom == atom(d, ORV_NET_WM_ICON)) {
    if (!w->is_transient) ORV_Announce(d, ORV_Happening::IconChanged, w);
    return true;
  }
  return false;
}

bool ORV_EwmhTakeIcon(ORV_Display* d, ORV_Window* w, int side, ORV_EwmhIcon* out) {
  ORV_EwmhState& e = d->ewmh;
  // An entry counts even if its list is empty: adoption then found no picture, and the server is
  // not asked again. The entry is used up here, so a later icon change reads the property anew.
  const auto it = e.icons.find(w);
  std::vector<long> data;
  if (it != e.icons.end()) {
    // What the adoption read: nothing more to ask.
    data = std::move(it->second);
    e.icons.erase(it);
  } else {
    data = read_longs(d, w->window, atom(d, ORV_NET_WM_ICON), XA_CARDINAL, ORV_EWMH_ICON_ITEMS);
  }
  return ORV_EwmhPickIcon(data, side, out);
}

// ---------------------------------------------------------------- in step with GNOME

void ORV_EwmhDesktops(ORV_Display* d) {
  // The workspace code may call this before ORV_EwmhInit has made the check window; there is
  // nothing to write with until then.
  if (d->ewmh.check_window == None) return;
  put_longs(d, d->root, ORV_NET_CURRENT_DESKTOP, XA_CARDINAL, {d->screens.current_workspace});
  publish_desktops(d);
}

void ORV_EwmhWindowDesktop(ORV_Display* d, ORV_Window* w) {
  if (d->ewmh.check_window == None || w->is_overview || !w->ewmh.published) return;
  write_desktop(d, w);
}

// ---------------------------------------------------------------- operations

void ORV_EwmhMoveToWorkspace(ORV_Display* d, ORV_Window* w, int workspace) {
  if (w->is_overview) return;
  // The whole group moves with its leader, so a request about a dialog moves the window it belongs
  // to. A workspace below 0 means all of them.
  ORV_Window* leader = group_leader(d, w);
  const int current = d->screens.current_workspace;
  const int from = leader->workspace;
  const bool all = workspace < 0;
  if (all == static_cast<bool>(leader->all_workspaces) && (all || workspace == from)) return;
  // A window going to all workspaces is placed on the current one, so it has a valid number when
  // it stops being sticky. Others are clamped: 9 with 4 workspaces becomes 3.
  const int to = all ? current : std::clamp(workspace, 0, std::max(d->screens.workspace_count - 1, 0));
  // All records of the group are changed before any hint is written or anything is announced, so
  // nobody who looks at the group finds half of it moved.
  for_group(d, leader, [&](ORV_Window* r) {
    r->all_workspaces = all ? 1 : 0;
    ORV_SetWindowWorkspace(r, to);
  });
  for_group(d, leader, [&](ORV_Window* r) {
    ORV_SetGnomeWindowWorkspace(d, r);
    mark(d, r);
  });
  if (from == to) {
    // Shown where it was: only the other cells show it more, or less.
    ORV_Announce(d, {ORV_Happening::Changed, leader, nullptr, None, -1});
    return;
  }
  ORV_Announce(d, {ORV_Happening::WorkspaceChanged, leader, nullptr, None, -1, from, to});
}

void ORV_EwmhSetLayer(ORV_Display* d, ORV_Window* w, int layer) {
  layer = std::clamp(layer, -1, 1);
  if (w->ewmh.layer == layer || w->is_overview) return;
  // The count changes only when a window leaves or enters layer 0: from 0 to 1 adds one, from 1 to
  // -1 changes nothing, and from -1 to 0 takes one off. keep_window_layers relies on it.
  if (w->ewmh.layer == 0) d->ewmh.layered++;
  if (layer == 0) d->ewmh.layered--;
  w->ewmh.layer = static_cast<signed char>(layer);
  mark(d, w);
  if (layer > 0) ORV_RaiseWindow(d, w, 1);
  else if (layer < 0) ORV_LowerWindow(d, w);
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

void ORV_EwmhSetFullscreen(ORV_Display* d, ORV_Window* w, bool on) {
  if (!w->framed || w->is_overview || w->ewmh.fullscreen == on) return;
  Display* dpy = d->display;
  const Window client = w->window;
  if (on) {
    // Shown first: a window on the bar comes back from it.
    if (w->on_bar) ORV_RaiseWindow(d, w, 0);
    if (!(w = ORV_GetSWin(d, client))) return;
    // The geometry is read before anything changes, and a failure leaves the window as it was. It
    // is what leaving the full screen restores.
    ORV_Rect g;
    if (!ORV_ClientGeometry(d, w, &g)) return;
    ORV_TerminateTitleThread(d);
    w->ewmh.restore = g;
    // Set before the restacking and configuring below, as their listeners look at it: a Changed
    // happening hides the decorations again only while it is set.
    w->ewmh.fullscreen = true;
    for_each_piece(w, unmap_one, dpy);
    // The border goes first: its notification is older than the configure
    // and says nothing to the model.
    XSetWindowBorderWidth(dpy, client, 0);
    ORV_ConfigureClient(d, w, {0, 0, std::max(d->screen_width, 1), std::max(d->screen_height, 1)});
    ORV_LayDecorations(d, w, 0, 0, d->screen_width, d->screen_height, 0);
    // Above every window and the bar.
    ORV_RaiseWindow(d, w, 1);
  } else {
    ORV_TerminateTitleThread(d);
    w->ewmh.fullscreen = false;
    const ORV_Rect r = w->ewmh.restore;
    // The order of entering is undone: the border of 1 first, then the geometry, the decorations,
    // and their mapping only if the window is on the screen now. The title is drawn afresh, since
    // its window was unmapped in the meantime.
    XSetWindowBorderWidth(dpy, client, 1);
    ORV_ConfigureClient(d, w, r);
    ORV_LayDecorations(d, w, r.x, r.y, r.w, r.h, r.x);
    if (shown_now(d, w)) for_each_piece(w, map_one, dpy);
    ORV_DrawTitle(d, w, 1, d->focused == w);
    ORV_RefreshOverviewFor(d, w);
  }
  mark(d, w);
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

// Brings a window to the user: its workspace first, then back from the icon, then raised, then
// focused. The record is looked up again after each step that may release it, and a window still
// not in the normal state is left without focus.
void ORV_EwmhActivate(ORV_Display* d, ORV_Window* w, Time time) {
  const Window client = w->window;
  ORV_CurrentScreenToWin(d, w);
  if (!(w = ORV_GetSWin(d, client))) return;
  if (w->wm_state == ORV_STATE_ICONIC) {
    // Restoring maps the transients again, which may drop records.
    ORV_UnIconify(d, w);
    if (!(w = ORV_GetSWin(d, client))) return;
  }
  if (w->wm_state != ORV_STATE_NORMAL) return;
  ORV_RaiseWindow(d, w, 0);
  if (!(w = ORV_GetSWin(d, client))) return;
  // A switch refused (the last one still waits for an unmap) leaves it
  // hidden: the focus cannot go to it.
  if (!w->hidden_by_switch && !w->on_bar) ORV_InputWindow(d, w, time);
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

void ORV_EwmhMaxRows(ORV_Display* d, int* top, int* bottom) {
  // Worked out anew and not taken from the stored free area, which is brought up to date only in
  // idle and may be behind when a window is maximised. The bar is not taken off here; bottom is
  // the first row past the free ones.
  const ORV_Rect free = ORV_EwmhFreeArea(d->screen_width, d->screen_height, all_struts(d));
  *top = free.y;
  *bottom = free.y + free.h;
}
