// GNOME window-manager hints: the check window, the client list, the
// workspaces, layered windows and root clicks forwarded to the proxy.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;
struct ORV_Window;

struct ORV_GnomeState {
};

// Creates the GNOME check window and publishes the hints.
void ORV_GnomeInit(ORV_Display* d);
// The window's _WIN_LAYER, -1 when it has none.
int ORV_GnomeLayer(ORV_Display* d, Window window);
// Shows a layered window without managing it.
void ORV_MapGnome(ORV_Display* d, Window window, int layer);
// Rewrites _WIN_CLIENT_LIST.
void ORV_GnomeUpdateClientList(ORV_Display* d);
// Publishes the workspace count and names.
void ORV_GnomeDesktops(ORV_Display* d);
// Publishes a record's workspace.
void ORV_SetGnomeWindowWorkspace(ORV_Display* d, ORV_Window* w);
// 1 when another program moved the client to another workspace (already
// stored in the record), else 0.
int ORV_GetGnomeWindowWorkspace(ORV_Display* d, XPropertyEvent* ev, ORV_Window* w);
// 1 when another program set a new current workspace on the root (already
// stored), else 0.
int ORV_GnomeWorkspace(ORV_Display* d, XPropertyEvent* ev);
// Forwards a root click the window manager does not use to the button proxy.
void ORV_GnomeEvent(ORV_Display* d, XEvent* ev);
