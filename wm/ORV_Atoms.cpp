// Client records, the stacking-ordered list and the client's ICCCM properties.
#include "wm/ORV_Atoms.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "theme/ORV_Draw.hpp"
#include "wm/ORV_Colormaps.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Utils.hpp"

// ---- The client list: the only code that relinks it ----

namespace {
// Takes a record out of the list, moving the ends of the list when it was one of them. The record
// must be linked: one with both links null looks like the sole entry, and both ends would be set
// to null.
void unlink(ORV_Display* d, ORV_Window* w) {
  if (w->above) w->above->below = w->below;
  else d->top_window = w->below;
  if (w->below) w->below->above = w->above;
  else d->bottom_window = w->above;
  w->above = w->below = nullptr;
}
// Expects a record that is not linked, so ORV_ListMoveTop unlinks first. The old top must get its
// back link before d->top_window changes, or it could no longer be reached from here.
void push_top(ORV_Display* d, ORV_Window* w) {
  w->above = nullptr;
  w->below = d->top_window;
  if (d->top_window) d->top_window->above = w;
  d->top_window = w;
  // The first record on an empty list is both top and bottom.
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
  // Both halves must come before any relinking, since a walker may be holding a neighbour's
  // pointer.
  ORV_TerminateTitleThread(d);
  ORV_Announce(d, ORV_Happening::StackingChanging);
}
}  // namespace

void ORV_ListInsertTop(ORV_Display* d, ORV_Window* w) {
  if (d->top_window) ORV_TerminateAllThreads(d);
  push_top(d, w);
}

// Stops the threads before the links change, then only relinks: the record is not freed and its
// entries in window_index stay, so a caller that deletes it must call ORV_UnindexWindow as well.
void ORV_ListRemove(ORV_Display* d, ORV_Window* w) {
  ORV_TerminateAllThreads(d);
  unlink(d, w);
}

void ORV_ListMoveTop(ORV_Display* d, ORV_Window* w) {
  // Already on top: the order does not change, so the walkers may keep running.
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

// Several windows may lead to one record, which is why ORV_GetSWin checks which window it was
// asked about. A second call for the same window replaces the entry, and None is never a key.
void ORV_IndexWindow(ORV_Display* d, Window window, ORV_Window* w) {
  if (window != None) d->window_index[window] = w;
}

void ORV_UnindexWindow(ORV_Display* d, Window window) { d->window_index.erase(window); }

// Looks up with find, because operator[] would add a null entry for each unknown window asked
// about.
ORV_Window* ORV_RecordOf(ORV_Display* d, Window window) {
  const auto it = d->window_index.find(window);
  return it == d->window_index.end() ? nullptr : it->second;
}

// Tells from the ids alone whether `other` was created by the same X client as `client`; the
// server is not asked, so the window may be gone already. With a resource_id_mask of 0x1fffff,
// 0x2400003 and 0x2400010 both have the base 0x2400000 and match, while 0x2600001 has the base
// 0x2600000 and does not. self_ok decides the answer when both are the same window.
bool ORV_IsClientsOwn(ORV_Display* d, Window client, Window other, bool self_ok) {
  if (other == None || client == None || other == d->root) return false;
  if (other == client) return self_ok;
  // A window that already leads to a record is refused, even when its id has the right base.
  if (ORV_RecordOf(d, other)) return false;
  // Every client allocates its ids within a base of its own under the mask
  // the server gives all clients alike.
  const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(d->display));
  const XID base_mask = ~XID(setup->resource_id_mask);
  const XID ours = setup->resource_id_base & base_mask;
  // The last test refuses windows made on this connection, which would otherwise match when
  // `client` is one of them too.
  return (other & base_mask) == (client & base_mask) && (other & base_mask) != ours;
}

// Wider than ORV_IsClientsOwn: any id base but this connection's will do. A window indexed to a
// record passes the first test only if it is that record's client window. True says nothing about
// whether the window still exists.
bool ORV_IsSomeClients(ORV_Display* d, Window window) {
  if (window == None || window == d->root) return false;
  if (ORV_Window* w = ORV_RecordOf(d, window); w && w->window != window) return false;
  const xcb_setup_t* setup = xcb_get_setup(XGetXCBConnection(d->display));
  const XID base_mask = ~XID(setup->resource_id_mask);
  return (window & base_mask) != (setup->resource_id_base & base_mask);
}

// ---- Records ----

int ORV_AllocWindow(ORV_Display* d, Window window, ORV_Window** out) {
  // The list and the index both keep this pointer, so the record has to leave both before it is
  // deleted.
  ORV_Window* w = new ORV_Window;
  w->window = window;
  // Without the test for None, a record made for no window would count as the overview whenever
  // overview_window is None.
  w->is_overview = window != None && window == d->screens.overview_window;
  ORV_ListInsertTop(d, w);
  ORV_IndexWindow(d, window, w);
  *out = w;
  return 0;
}

// Finds a record by its client window only; another window indexed to the same record gives null.
ORV_Window* ORV_GetSWin(ORV_Display* d, Window window) {
  ORV_Window* w = ORV_RecordOf(d, window);
  return w && w->window == window ? w : nullptr;
}

namespace {

// ---- Property values, decoded as Xlib's readers decode them ----

using Property = ORV_Prefetch::Property;

// Each listed sub-window costs a query: a client listing thousands must not
// stall the screen. A window has a few colormaps at most.
constexpr int kMaxColormapWindows = 64;

// XCB delivers 32-bit items packed, where Xlib hands out longs, so each is widened here. The
// widening is unsigned: a stored -10 becomes 4294967286 where long has 64 bits, and the callers'
// int() turns it back into -10. The loop also stops at the end of the bytes received: 4 items
// claimed with 8 bytes present give two values. Any format but 32 gives an empty list, which
// callers treat as no property.
std::vector<long> Longs(const Property& p) {
  std::vector<long> out;
  if (p.format != 32) return out;
  const auto* v = reinterpret_cast<const uint32_t*>(p.data.data());
  for (unsigned long i = 0; i < p.items && (i + 1) * 4 <= p.data.size(); i++) out.push_back(long(v[i]));
  return out;
}

// The first string of an 8-bit text, in UTF-8 whatever its encoding.
std::string Text(ORV_Display* d, const Property& p) {
  if (!p.present || p.format != 8) return "";
  return ORV_TextAsUtf8(d, p.type, p.data.data(), std::min<size_t>(p.items, p.data.size()));
}

// A _NET_WM_NAME or _NET_WM_ICON_NAME: UTF-8 only, and only when set.
bool NetText(ORV_Display* d, const Property& p, std::string* out) {
  // An empty or wrongly typed value counts as unset and leaves *out alone, so that the caller can
  // fall back to the older property.
  if (!p.present || p.format != 8 || p.type != d->ewmh.atoms[ORV_UTF8_STRING] || p.items == 0)
    return false;
  *out = Text(d, p);
  return true;
}

// The same read from the server.
bool ReadNetText(ORV_Display* d, Window window, ORV_NetAtom property, std::string* out) {
  const Atom utf8 = d->ewmh.atoms[ORV_UTF8_STRING], name = d->ewmh.atoms[property];
  // With either atom None there is nothing to ask for, and the caller goes on to the older
  // property.
  if (utf8 == None || name == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  bool ok = false;
  // The length is in 32-bit units, so this reads up to 4 MiB. If the property has another type,
  // the call still succeeds but returns no items, hence the checks on type and count.
  if (XGetWindowProperty(d->display, window, name, 0, 1 << 20, False, utf8, &type, &format, &items,
                         &after, &data) == Success &&
      data && type == utf8 && format == 8 && items > 0) {
    *out = ORV_CleanUtf8(std::string_view(reinterpret_cast<char*>(data), items));
    ok = true;
  }
  // Data may have been allocated even when the value was refused, so it is freed on both paths.
  if (data) XFree(data);
  return ok;
}

// Decodes WM_NORMAL_HINTS by position. On false *h is untouched; on true every field is set, those
// not sent being zero.
bool SizeHints(const Property& p, XSizeHints* h) {
  // The older 15-item form lacks the base size and gravity.
  const std::vector<long> v = Longs(p);
  if (p.type != XA_WM_SIZE_HINTS || v.size() < 15) return false;
  *h = XSizeHints{};
  h->flags = v[0];
  h->x = int(v[1]), h->y = int(v[2]), h->width = int(v[3]), h->height = int(v[4]);
  h->min_width = int(v[5]), h->min_height = int(v[6]);
  h->max_width = int(v[7]), h->max_height = int(v[8]);
  h->width_inc = int(v[9]), h->height_inc = int(v[10]);
  h->min_aspect.x = int(v[11]), h->min_aspect.y = int(v[12]);
  h->max_aspect.x = int(v[13]), h->max_aspect.y = int(v[14]);
  if (v.size() >= 18) {
    h->base_width = int(v[15]), h->base_height = int(v[16]), h->win_gravity = int(v[17]);
  } else {
    // Clears the flags along with the absent fields, so that no reader takes their zeros for
    // values the client sent.
    h->flags &= ~(PBaseSize | PWinGravity);
  }
  return true;
}

// Returns null for a wrong type or fewer than 8 items, and the caller's reset then leaves the
// record without hints. The ninth item, the window group, may be absent; its flag is then cleared.
// The record owns the result.
XWMHints* WMHints(const Property& p) {
  const std::vector<long> v = Longs(p);
  if (p.type != XA_WM_HINTS || v.size() < 8) return nullptr;
  // Freed with XFree, which is free().
  auto* h = static_cast<XWMHints*>(std::calloc(1, sizeof(XWMHints)));
  if (!h) return nullptr;
  h->flags = v[0];
  h->input = v[1] != 0;
  h->initial_state = int(v[2]);
  h->icon_pixmap = Pixmap(v[3]);
  h->icon_window = Window(v[4]);
  h->icon_x = int(v[5]), h->icon_y = int(v[6]);
  h->icon_mask = Pixmap(v[7]);
  if (v.size() >= 9) h->window_group = XID(v[8]);
  else h->flags &= ~WindowGroupHint;
  return h;
}

// Shared by the prefetch and the direct read. Any owner but None makes the window a transient, and
// setting the owner drops a restack still pending.
void SetTransient(ORV_Window* w, Window owner) {
  w->transient_for = owner;
  w->is_transient = owner != None;
  w->restack_pending = 0;
}

void SetProtocols(ORV_Display* d, ORV_Window* w, const Atom* atoms, size_t count) {
  // Starts from nothing, so a protocol the client no longer lists loses its bit. A count of 0
  // clears both bits.
  w->protocols = 0;
  for (size_t i = 0; i < count; i++) {
    if (atoms[i] == d->atoms.wm_delete_window) w->protocols |= ORV_PROTO_DELETE_WINDOW;
    if (atoms[i] == d->atoms.wm_take_focus) w->protocols |= ORV_PROTO_TAKE_FOCUS;
  }
}

void FixZoomed(ORV_Window* w) {
  // State 2 is the obsolete zoomed state.
  if (w->wm_hints && (w->wm_hints->flags & StateHint) && w->wm_hints->initial_state == 2)
    w->wm_hints->initial_state = NormalState;
}

// The same properties as the readers take, from a prefetch.
void AtomsFrom(ORV_Display* d, ORV_Window* w, const ORV_Prefetch& pre) {
  // The name comes first because the icon name below falls back to it, and the owner comes before
  // the icon name because transients do not get one.
  if (!NetText(d, pre.net_name, &w->name)) w->name = Text(d, pre.name);
  {
    const std::vector<long> v = Longs(pre.transient_for);
    SetTransient(w, pre.transient_for.type == XA_WINDOW && !v.empty() ? Window(v[0]) : None);
  }
  if (!w->is_transient) {
    const Property& p = pre.icon_name;
    if (!NetText(d, pre.net_icon_name, &w->icon_name))
      w->icon_name = p.present && p.items > 0 && p.format == 8 ? Text(d, p) : w->name;
  }
  XSizeHints property{};
  if (SizeHints(pre.normal_hints, &property)) {
    w->client_hints = ORV_ClampSizeHints(property);
    // The old w->hints supply the position and size wherever the property's are not used, so they
    // should hold the window's geometry before this runs. In ORV_MODE_INIT the property's position
    // and size are ignored altogether.
    w->hints = ORV_AdjustNormalHints(w->hints, w->client_hints, d->interaction.mode != ORV_MODE_INIT);
  }
  w->wm_hints.reset(WMHints(pre.wm_hints));
  FixZoomed(w);
  w->colormap = pre.attributes.colormap;
  // The request capped this list at kMaxColormapWindows. Ids that are not the client's own are
  // skipped; the client window itself may be listed.
  if (pre.colormap_windows.type == XA_WINDOW)
    for (long sub : Longs(pre.colormap_windows))
      if (ORV_IsClientsOwn(d, w->window, Window(sub), true))
        ORV_ManageColormap(d, Window(sub), w->window);
  std::vector<Atom> atoms;
  if (pre.protocols.type == XA_ATOM)
    for (long a : Longs(pre.protocols)) atoms.push_back(Atom(a));
  SetProtocols(d, w, atoms.data(), atoms.size());
}

}  // namespace

// Gathers in one go what the readers below ask for one by one, for ORV_GetAtoms to decode. Returns
// true only when both attributes and geometry arrived; a missing property, child list or pointer
// position does not make it fail.
bool ORV_PrefetchClient(ORV_Display* d, Window window, ORV_Prefetch* out) {
  *out = ORV_Prefetch{};
  xcb_connection_t* c = XGetXCBConnection(d->display);
  // Every request first, then every reply: one round trip for all.
  const auto attributes = xcb_get_window_attributes(c, window);
  const auto geometry = xcb_get_geometry(c, window);
  const Atom win_workspace = XInternAtom(d->display, "_WIN_WORKSPACE", False);
  const Atom* e = d->ewmh.atoms;
  // One row per property: where the reply goes, what to ask for, the most to fetch in 32-bit
  // units, and the cookie that ties the reply to its row.
  struct Ask {
    Property* into;
    Atom atom, type;
    uint32_t longs;
    xcb_get_property_cookie_t cookie;
  } asks[] = {
      {&out->name, XA_WM_NAME, AnyPropertyType, 1u << 20, {}},
      {&out->transient_for, XA_WM_TRANSIENT_FOR, XA_WINDOW, 1, {}},
      {&out->icon_name, XA_WM_ICON_NAME, AnyPropertyType, 8192, {}},
      {&out->normal_hints, XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, 18, {}},
      {&out->wm_hints, XA_WM_HINTS, XA_WM_HINTS, 9, {}},
      {&out->colormap_windows, XInternAtom(d->display, "WM_COLORMAP_WINDOWS", False), XA_WINDOW,
       kMaxColormapWindows, {}},
      {&out->protocols, d->atoms.wm_protocols, XA_ATOM, 1u << 16, {}},
      {&out->workspace, win_workspace, XA_CARDINAL, 1, {}},
      {&out->layer, d->gnome.atoms.layer, AnyPropertyType, 1, {}},
      {&out->client_leader, d->atoms.wm_client_leader, XA_WINDOW, 1, {}},
      {&out->net_name, e[ORV_NET_WM_NAME], e[ORV_UTF8_STRING], 1u << 20, {}},
      {&out->net_icon_name, e[ORV_NET_WM_ICON_NAME], e[ORV_UTF8_STRING], 8192, {}},
      {&out->window_type, e[ORV_NET_WM_WINDOW_TYPE], XA_ATOM, 32, {}},
      {&out->net_state, e[ORV_NET_WM_STATE], XA_ATOM, 32, {}},
      {&out->strut, e[ORV_NET_WM_STRUT], XA_CARDINAL, 4, {}},
      {&out->strut_partial, e[ORV_NET_WM_STRUT_PARTIAL], XA_CARDINAL, 12, {}},
      {&out->user_time, e[ORV_NET_WM_USER_TIME], XA_CARDINAL, 1, {}},
      {&out->net_icon, e[ORV_NET_WM_ICON], XA_CARDINAL, ORV_EWMH_ICON_ITEMS, {}},
      {&out->net_desktop, e[ORV_NET_WM_DESKTOP], XA_CARDINAL, 1, {}},
      {&out->win_state, d->gnome.atoms.state, XA_CARDINAL, 1, {}},
  };
  // An atom not interned (a context that never started the hints) is not asked.
  for (Ask& a : asks)
    if (a.atom != None)
      a.cookie = xcb_get_property(c, 0, window, xcb_atom_t(a.atom), xcb_atom_t(a.type), 0, a.longs);
  // These two are sent before the first reply is awaited as well; moving them below the replies
  // would cost another wait.
  const auto tree = xcb_query_tree(c, window);
  const auto pointer = xcb_query_pointer(c, xcb_window_t(d->root));

  // Errors come back here, never to the error handler: a window that is
  // gone simply has no replies.
  xcb_generic_error_t* error = nullptr;
  if (auto* r = xcb_get_window_attributes_reply(c, attributes, &error)) {
    // XWindowAttributes is pieced together from two replies, this one and the geometry. Fields
    // neither carries, such as visual and screen, are not filled in.
    XWindowAttributes& a = out->attributes;
    a.map_state = r->map_state;
    a.override_redirect = r->override_redirect;
    a.colormap = r->colormap;
    a.your_event_mask = long(r->your_event_mask);
    a.all_event_masks = long(r->all_event_masks);
    a.do_not_propagate_mask = long(r->do_not_propagate_mask);
    a.c_class = r->_class;
    a.bit_gravity = r->bit_gravity;
    a.win_gravity = r->win_gravity;
    a.backing_store = r->backing_store;
    a.save_under = r->save_under;
    a.map_installed = r->map_is_installed;
    out->have_attributes = true;
    free(r);
  }
  free(error);
  // Cleared before each reply, so that free(error) never meets a pointer already freed.
  error = nullptr;
  if (auto* r = xcb_get_geometry_reply(c, geometry, &error)) {
    XWindowAttributes& a = out->attributes;
    a.root = r->root;
    a.x = r->x, a.y = r->y, a.width = r->width, a.height = r->height;
    a.border_width = r->border_width;
    a.depth = r->depth;
    free(r);
  } else {
    // The window can vanish between the two requests; attributes without a geometry count as none.
    out->have_attributes = false;
  }
  free(error);
  for (Ask& a : asks) {
    // A row skipped when asking has no request behind its cookie, so there is no reply to wait
    // for.
    if (a.atom == None) continue;
    error = nullptr;
    if (auto* r = xcb_get_property_reply(c, a.cookie, &error)) {
      // No type means the property is not set. One stored with another type than asked for comes
      // back with its real type and no value: present, but with 0 items. That is why the decoders
      // check type and count too.
      if (r->type != XCB_NONE) {
        a.into->present = true;
        a.into->type = r->type;
        a.into->format = r->format;
        // Items count elements while data holds bytes: four cardinals give items 4 and 16 bytes.
        a.into->items = r->value_len;
        const auto* bytes = static_cast<const unsigned char*>(xcb_get_property_value(r));
        a.into->data.assign(bytes, bytes + xcb_get_property_value_length(r));
      }
      free(r);
    }
    free(error);
  }
  error = nullptr;
  if (auto* r = xcb_query_tree_reply(c, tree, &error)) {
    const xcb_window_t* kids = xcb_query_tree_children(r);
    out->children.assign(kids, kids + xcb_query_tree_children_length(r));
    // Tells a window without children from a query that failed.
    out->have_children = true;
    free(r);
  }
  free(error);
  error = nullptr;
  if (auto* r = xcb_query_pointer_reply(c, pointer, &error)) {
    out->pointer_x = r->root_x;
    out->pointer_y = r->root_y;
    out->have_pointer = true;
    free(r);
  }
  free(error);
  return out->have_attributes;
}

// Fills the record from the prefetch when there is one, otherwise by reading each property.
// Returns -1 when the client is gone; the record may then be partly filled.
int ORV_GetAtoms(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre) {
  if (pre) {
    if (!pre->have_attributes) return -1;
    AtomsFrom(d, w, *pre);
    return 0;
  }
  // The order matters: the icon name can fall back to the name, and is read only once the window
  // is known not to be a transient.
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

// The type decides the decoding: UTF-8 is cleaned, compound text is converted by Xlib, and
// anything else is read as Latin-1. Compound text that Xlib cannot convert ends up as Latin-1 too.
std::string ORV_TextAsUtf8(ORV_Display* d, Atom type, const unsigned char* data, size_t length) {
  const std::string bytes(reinterpret_cast<const char*>(data), length);
  const Atom utf8 = d->ewmh.atoms[ORV_UTF8_STRING], compound = d->ewmh.atoms[ORV_COMPOUND_TEXT];
  if (utf8 != None && type == utf8) return ORV_CleanUtf8(bytes);
  if (compound != None && type == compound) {
    XTextProperty text{reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.c_str())), type, 8,
                       bytes.size()};
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters with no UTF-8 form, drawn as the
    // default string: the rest is right.
    int result;
    {
      std::lock_guard<std::mutex> hold(ORV_TextLock());
      result = Xutf8TextPropertyToTextList(d->display, &text, &list, &count);
    }
    std::string out;
    // Only the first string of the list is kept.
    if (result >= 0 && list && count > 0 && list[0]) out = ORV_CleanUtf8(list[0]);
    if (list) XFreeStringList(list);
    // A successful conversion ends here even when it gave no text; only a negative result goes on
    // to Latin-1.
    if (result >= 0) return out;
  }
  return ORV_Latin1ToUtf8(bytes);
}

// Prefers _NET_WM_NAME and falls back to WM_NAME. The result is empty when neither gives text.
std::string ORV_ReadClientName(ORV_Display* d, Window window) {
  std::string name;
  if (ReadNetText(d, window, ORV_NET_WM_NAME, &name)) return name;
  XTextProperty text{};
  if (XGetWMName(d->display, window, &text) && text.value) {
    // nitems counts bytes for 8-bit formats only.
    if (text.format == 8) name = ORV_TextAsUtf8(d, text.encoding, text.value, text.nitems);
    XFree(text.value);
  }
  return name;
}

// Unlike ORV_GetIconName this does not fall back to the window's name: an empty result means that
// no icon name could be read.
std::string ORV_ReadClientIconName(ORV_Display* d, Window window) {
  std::string name;
  if (ReadNetText(d, window, ORV_NET_WM_ICON_NAME, &name)) return name;
  XTextProperty text{};
  if (XGetWMIconName(d->display, window, &text) && text.value) {
    if (text.format == 8) name = ORV_TextAsUtf8(d, text.encoding, text.value, text.nitems);
    XFree(text.value);
  }
  return name;
}

void ORV_GetWinName(ORV_Display* d, ORV_Window* w) { w->name = ORV_ReadClientName(d, w->window); }

// Needs w->name to be current, as it stands in for an icon name that is missing, empty or not
// 8-bit. Returns -1 only when the query itself fails, and w->icon_name is then unchanged.
int ORV_GetIconName(ORV_Display* d, ORV_Window* w) {
  if (ReadNetText(d, w->window, ORV_NET_WM_ICON_NAME, &w->icon_name)) return 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d->display, w->window, XA_WM_ICON_NAME, 0, 8192, False,
                         AnyPropertyType, &type, &format, &items, &after, &data) != Success)
    return -1;
  if (data && items > 0 && format == 8) w->icon_name = ORV_TextAsUtf8(d, type, data, items);
  else w->icon_name = w->name;
  if (data) XFree(data);
  return 0;
}

void ORV_GetNormalHints(ORV_Display* d, ORV_Window* w) {
  XSizeHints property{};
  long supplied = 0;
  // Without a usable property, both sets of hints stay as they were.
  if (!XGetWMNormalHints(d->display, w->window, &property, &supplied)) return;
  // client_hints keeps what the client asked for, within range; hints is that merged with the
  // window's own geometry.
  w->client_hints = ORV_ClampSizeHints(property);
  w->hints = ORV_AdjustNormalHints(w->hints, w->client_hints, d->interaction.mode != ORV_MODE_INIT);
}

// Brings the numbers into range and leaves the flags and gravity alone. A width of 40000 becomes
// 32767 and one of -5 becomes 1.
XSizeHints ORV_ClampSizeHints(const XSizeHints& in) {
  // What the protocol can express: 16-bit positions, 15-bit sizes.
  auto pos = [](int v) { return std::clamp(v, -32768, 32767); };
  auto size = [](int v, int lo) { return std::clamp(v, lo, 32767); };
  XSizeHints h = in;
  h.x = pos(h.x);
  h.y = pos(h.y);
  // 0 must stay 0 here, since ORV_AdjustNormalHints reads it as a size left unset; raising it to 1
  // would ask for a window one pixel wide.
  h.width = h.width == 0 ? 0 : size(h.width, 1);
  h.height = h.height == 0 ? 0 : size(h.height, 1);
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
  FixZoomed(w);
}

void ORV_GetTransient(ORV_Display* d, ORV_Window* w) {
  Window owner = None;
  if (!XGetTransientForHint(d->display, w->window, &owner)) owner = None;
  SetTransient(w, owner);
}

int ORV_GetColormaps(ORV_Display* d, ORV_Window* w) {
  XWindowAttributes attributes;
  // Fails before anything in the record has changed, and ORV_GetAtoms takes that as the client
  // being gone.
  if (!ORV_GetWindowAttributes(d->display, w->window, &attributes)) return -1;
  w->colormap = attributes.colormap;
  Window* windows = nullptr;
  int count = 0;
  if (XGetWMColormapWindows(d->display, w->window, &windows, &count)) {
    // XGetWMColormapWindows returns the whole list, so the cap is applied here rather than in the
    // request.
    for (int i = 0; i < std::min(count, kMaxColormapWindows); i++)
      if (ORV_IsClientsOwn(d, w->window, windows[i], true))
        ORV_ManageColormap(d, windows[i], w->window);
    XFree(windows);
  }
  return 0;
}

void ORV_GetProtocols(ORV_Display* d, ORV_Window* w) {
  // Cleared before the read, so a client without the property ends up with no protocols.
  w->protocols = 0;
  Atom* atoms = nullptr;
  int count = 0;
  if (!XGetWMProtocols(d->display, w->window, &atoms, &count)) return;
  SetProtocols(d, w, atoms, static_cast<size_t>(count));
  XFree(atoms);
}

// Publishes w->wm_state, which ORV_SetWindowState changes in the record only; call it after that,
// or the client's property keeps the old state. The overview gets the property but is kept out of
// the save-set code.
void ORV_SendWindowState(ORV_Display* d, ORV_Window* w) {
  // An iconic window is saved too: should the window manager die, the
  // server maps it rather than leaving it unreachable, and WM_STATE tells
  // the next one that it was iconic.
  if (!w->is_overview) {
    if (w->wm_state == ORV_STATE_WITHDRAWN) XRemoveFromSaveSet(d->display, w->window);
    else XAddToSaveSet(d->display, w->window);
  }
  // Xlib takes format 32 data as an array of long, even where long has 64 bits. The second item is
  // the icon window, of which there is none.
  long data[2] = {w->wm_state, None};
  XChangeProperty(d->display, w->window, d->atoms.wm_state, d->atoms.wm_state, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
}

void ORV_SetWindowState(ORV_Window* w, int state) { w->wm_state = state; }
void ORV_SetWindowWorkspace(ORV_Window* w, int workspace) { w->workspace = workspace; }
void ORV_SetHiddenBySwitch(ORV_Window* w, bool hidden) { w->hidden_by_switch = hidden ? 1 : 0; }
void ORV_SetShownWithOwner(ORV_Window* w, bool with_owner) { w->open_with_owner = with_owner ? 1 : 0; }

// Does not check that the client takes part in the protocol; the bits in w->protocols tell that.
void ORV_SendProtocol(ORV_Display* d, Window client, Atom protocol, Time time) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = client;
  ev.xclient.message_type = d->atoms.wm_protocols;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(protocol);
  ev.xclient.data.l[1] = static_cast<long>(time);
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  XSendEvent(d->display, client, False, NoEventMask, &ev);
}

// The property exists only while the window is on the bar. An unchanged state sends nothing, so
// the flag has to be changed through here for the two to agree.
void ORV_SetOnBar(ORV_Display* d, ORV_Window* w, bool on) {
  if (w->on_bar == on) return;
  w->on_bar = on;
  if (on) {
    const long one = 1;
    XChangeProperty(d->display, w->window, d->atoms.on_bar, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&one), 1);
  } else {
    XDeleteProperty(d->display, w->window, d->atoms.on_bar);
  }
}

// Merges the client's hints into the window's current ones: limits, steps and gravity come from
// the property, position and size only where it sets them. With a current width of 200 and a
// property giving PSize 300 and a maximum of 250, the result is 250; with `initialised` false the
// 300 is ignored and it stays 200.
XSizeHints ORV_AdjustNormalHints(const XSizeHints& current, const XSizeHints& property,
                                 bool initialised) {
  XSizeHints h = property;
  // A field of 0 is the obsolete field left unset: the window's own value holds.
  const bool position = initialised && (property.flags & (PPosition | USPosition));
  if (!position || property.x == 0) h.x = current.x;
  if (!position || property.y == 0) h.y = current.y;
  const bool size = initialised && (property.flags & (PSize | USSize));
  if (!size || property.width == 0) h.width = current.width;
  if (!size || property.height == 0) h.height = current.height;
  if (h.flags & PMinSize) {
    h.width = std::max(h.width, h.min_width);
    h.height = std::max(h.height, h.min_height);
  }
  // The maximum is applied last and so wins over a larger minimum: a width of 200 with minimum 400
  // and maximum 300 goes to 400, then to 300.
  if (h.flags & PMaxSize) {
    h.width = std::min(h.width, h.max_width);
    h.height = std::min(h.height, h.max_height);
  }
  // Either axis fixed drops the width steps; height steps stay as they are.
  if (h.min_width == h.max_width || h.min_height == h.max_height) h.width_inc = 0;
  return h;
}
