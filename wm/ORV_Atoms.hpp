// Client records, the stacking-ordered list and the client's ICCCM properties.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "wm/ORV_Window.hpp"

struct ORV_Display;

// The client list is relinked here only. Adding and removing a record stop
// every background thread first (ORV_TerminateAllThreads); moving one to an
// end stops the title and overview threads. Moving to the top does nothing
// when the record is there already; moving to the bottom always stops them.
void ORV_ListInsertTop(ORV_Display* d, ORV_Window* w);
void ORV_ListRemove(ORV_Display* d, ORV_Window* w);
void ORV_ListMoveTop(ORV_Display* d, ORV_Window* w);
void ORV_ListMoveBottom(ORV_Display* d, ORV_Window* w);

// Every window of a record (client, decorations, bar cell, icon) is found
// from its id in constant time; whoever creates one of them indexes it, and
// releasing the record forgets them all.
void ORV_IndexWindow(ORV_Display* d, Window window, ORV_Window* w);
void ORV_UnindexWindow(ORV_Display* d, Window window);
// The record that owns the window (as client or piece), or nullptr.
ORV_Window* ORV_RecordOf(ORV_Display* d, Window window);

// True when `other` is a window of the same X client as `client`: not the
// root, not one of the window manager's own, not a window any record
// already holds (a managed client, a decoration, an icon, a bar cell)
// except `client` itself when `self_ok`. Ids a client puts in its
// properties may name anybody's window; only its own may be touched.
// Asks the server nothing.
bool ORV_IsClientsOwn(ORV_Display* d, Window client, Window other, bool self_ok = false);
// True when `window` may be some client's own: not the root, not one of the
// window manager's, not a piece of a record (a managed client's own window
// is). For a request naming a window Orvane has no record of yet.
bool ORV_IsSomeClients(ORV_Display* d, Window window);

// Creates a cleared record for the client window and links it at the top.
// Returns 0.
int ORV_AllocWindow(ORV_Display* d, Window window, ORV_Window** out);
// The record of a client window, or nullptr.
ORV_Window* ORV_GetSWin(ORV_Display* d, Window window);
// What adoption needs to know of a client, asked for in one go: its
// attributes, every property the readers below take, its children and the
// pointer. The requests go out together and their replies come back in one
// round trip, instead of one round trip each.
struct ORV_Prefetch {
  struct Property {
    bool present = false;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;  // of `format` bits
    std::vector<unsigned char> data;
  };
  bool have_attributes = false;  // false: the window is gone
  XWindowAttributes attributes{};
  Property name, transient_for, icon_name, normal_hints, wm_hints, colormap_windows, protocols,
      workspace, layer, client_leader;
  // The extended hints (wm/ORV_Ewmh) and the GNOME state.
  Property net_name, net_icon_name, window_type, net_state, strut, strut_partial, user_time,
      net_icon, net_desktop, win_state;
  bool have_children = false;
  std::vector<Window> children;
  bool have_pointer = false;
  int pointer_x = 0, pointer_y = 0;
};
// Fills *out; false when the window's attributes cannot be read.
bool ORV_PrefetchClient(ORV_Display* d, Window window, ORV_Prefetch* out);

// Reads every property; -1 only when the client's attributes cannot be read.
// With a prefetch, the properties come from it and nothing is asked again.
int ORV_GetAtoms(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre = nullptr);

// Names are kept in UTF-8: _NET_WM_NAME (_NET_WM_ICON_NAME) when the
// client sets it, else WM_NAME (WM_ICON_NAME) decoded from its type.
void ORV_GetWinName(ORV_Display* d, ORV_Window* w);
int ORV_GetIconName(ORV_Display* d, ORV_Window* w);
void ORV_GetNormalHints(ORV_Display* d, ORV_Window* w);
void ORV_GetHints(ORV_Display* d, ORV_Window* w);
void ORV_GetTransient(ORV_Display* d, ORV_Window* w);
int ORV_GetColormaps(ORV_Display* d, ORV_Window* w);
void ORV_GetProtocols(ORV_Display* d, ORV_Window* w);

// The record's state as the window manager keeps it; the areas change it
// through these (publishing stays the caller's: ORV_SendWindowState,
// ORV_SetGnomeWindowWorkspace).
void ORV_SetWindowState(ORV_Window* w, int state);
void ORV_SetWindowWorkspace(ORV_Window* w, int workspace);
// The workspace switch unmapped the window (1), or it is on show again.
void ORV_SetHiddenBySwitch(ORV_Window* w, bool hidden);
// A transient that comes and goes with its owner.
void ORV_SetShownWithOwner(ORV_Window* w, bool with_owner);

// The client's name as ORV_GetWinName reads it, and its icon name (empty
// when it has none).
std::string ORV_ReadClientName(ORV_Display* d, Window window);
std::string ORV_ReadClientIconName(ORV_Display* d, Window window);
// An 8-bit text property as UTF-8, its first string: UTF8_STRING checked,
// COMPOUND_TEXT converted by Xlib, STRING and any other type as Latin-1.
std::string ORV_TextAsUtf8(ORV_Display* d, Atom type, const unsigned char* data, size_t length);

// Sends the client a WM_PROTOCOLS message naming `protocol` (WM_DELETE_WINDOW,
// WM_TAKE_FOCUS) with the time.
void ORV_SendProtocol(ORV_Display* d, Window client, Atom protocol, Time time);

// Publishes wm_state as WM_STATE and keeps the save set in step with it.
void ORV_SendWindowState(ORV_Display* d, ORV_Window* w);
// Sets on_bar and keeps _ORV_ON_BAR on the client in step with it, so that
// a restarted window manager puts the window back on the bar.
void ORV_SetOnBar(ORV_Display* d, ORV_Window* w, bool on);

// The record's hints after a fresh WM_NORMAL_HINTS: position and size come
// from the property only once initialisation is over and the client asks
// for them, and each field only where it is not 0 (the fields are obsolete,
// and toolkits leave them 0 beside USPosition and USSize); the size is
// clamped to the min/max; equal min and max on either axis drop the width
// increment.
XSizeHints ORV_AdjustNormalHints(const XSizeHints& current, const XSizeHints& property,
                                 bool initialised);
// A client's WM_NORMAL_HINTS bounded to what X can express, before any
// arithmetic: positions to 16 bits, sizes to 1 (width, height) or 0 .. 32767.
// A width or height of 0 stays 0: it says the field is not given.
XSizeHints ORV_ClampSizeHints(const XSizeHints& property);
