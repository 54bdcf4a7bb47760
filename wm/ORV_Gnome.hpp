// GNOME window-manager hints: the check window, the client list, the
// workspaces, layered windows and root clicks forwarded to the proxy.
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct ORV_Display;
struct ORV_Window;
struct ORV_Prefetch;

struct ORV_GnomeAtoms {
  Atom supporting_wm_check = None;
  Atom desktop_button_proxy = None;
  Atom protocols = None;
  Atom client_list = None;
  Atom workspace = None;
  Atom workspace_count = None;
  Atom workspace_names = None;
  Atom layer = None;
  Atom state = None;  // _WIN_STATE, of which the sticky bit is served
};

struct ORV_GnomeState {
  // Never mapped; pagers find the window manager through it, and root
  // clicks it does not use are forwarded to it.
  Window check_window = None;
  // The workspace names are published with the first count and with every
  // later change of the count (a rename alone leaves them).
  unsigned char desktops_published = 0;
  int published_count = 0;
  ORV_GnomeAtoms atoms;
};

// Creates the GNOME check window and publishes the hints.
void ORV_GnomeInit(ORV_Display* d);
// The window's _WIN_LAYER, -1 when it has none (from the prefetch of its
// adoption when there is one).
int ORV_GnomeLayer(ORV_Display* d, Window window, const ORV_Prefetch* pre = nullptr);
// Shows a layered window without managing it.
void ORV_MapGnome(ORV_Display* d, Window window, int layer);
// Rewrites _WIN_CLIENT_LIST.
void ORV_GnomeUpdateClientList(ORV_Display* d);
// Publishes the workspace on show; the count and names the first time and
// whenever the count changed.
void ORV_GnomeDesktops(ORV_Display* d);
// Publishes a record's workspace (on its client leader too, which the
// prefetch of its adoption may already hold).
void ORV_SetGnomeWindowWorkspace(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre = nullptr);
// 1 when another program moved the client to another workspace (already
// stored in the record), else 0.
int ORV_GetGnomeWindowWorkspace(ORV_Display* d, XPropertyEvent* ev, ORV_Window* w);
// The workspace another program set on the root as the one to show, or -1
// when the event says nothing new (the switch is the caller's).
int ORV_GnomeWorkspace(ORV_Display* d, XPropertyEvent* ev);
// Forwards a root click the window manager does not use to the button proxy.
void ORV_GnomeEvent(ORV_Display* d, XEvent* ev);
// The requests of GNOME-era pagers: _WIN_WORKSPACE to the root (a switch)
// or to a client (a move), _WIN_LAYER and _WIN_STATE to a client. 1 when
// the message was one of them.
int ORV_GnomeClientMessage(ORV_Display* d, const XClientMessageEvent* m);

// ---- Pure helpers (no display) ----
// A workspace number another program gave (a 32-bit cardinal), lowered to
// the last of `count` workspaces when too large.
int ORV_GnomeWorkspaceValue(unsigned long value, int count);
// What showing a layered window does to its stacking.
enum class ORV_GnomeStacking { Keep, Lower, Raise };
ORV_GnomeStacking ORV_GnomeLayerStacking(int layer);
// A _WIN_LAYER value bounded: the layers are small numbers.
int ORV_GnomeLayerValue(unsigned long value);
// A managed window's place for a layer: below the others (-1) under the
// normal layer 4, among them (0) at it, above them (1) over it.
int ORV_GnomeManagedLayer(int layer);
