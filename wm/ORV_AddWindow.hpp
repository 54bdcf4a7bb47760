// Adopting and releasing clients: the start-up scan, map requests, unmaps,
// destruction, configure requests and property changes.
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct ORV_Display;
struct ORV_Window;

// 0, or -1 when the scan had to stop.
int ORV_ScanRootWindows(ORV_Display* d);
// MapRequest on the root, and transients of a window mapped again.
void ORV_AddWindow(ORV_Display* d, Window window);
// DestroyNotify on the root.
void ORV_DeleteWindow(ORV_Display* d, Window window);
// Releases one record and, first, its transients.
void ORV_DeleteRevertWindow(ORV_Display* d, Window window);
// UnmapNotify on the root or on the client.
void ORV_UnmapWindow(ORV_Display* d, Window window);
// One UnmapNotify: tells the window manager's own unmaps from the client's
// and honours a client's synthetic withdrawal, then ORV_UnmapWindow.
void ORV_UnmapNotify(ORV_Display* d, const XUnmapEvent* event);
// Unmaps the client window on the window manager's behalf (unmap_state 1).
void ORV_UnmapByWM(ORV_Display* d, ORV_Window* w);
// The client unmapped by a transition to the bar or to its icon. Its
// notification says nothing, even when it comes after the window is back
// (a restore asked for at once): it must not withdraw the window then.
void ORV_UnmapForTransition(ORV_Display* d, ORV_Window* w);
// ReparentNotify on the root: a client embedded elsewhere is let go.
void ORV_ReparentWindow(ORV_Display* d, const XReparentEvent* event);
// ConfigureRequest.
void ORV_ReconfigureWindow(ORV_Display* d, XConfigureRequestEvent* event);
// PropertyNotify on a client.
void ORV_ChangeProperty(ORV_Display* d, XPropertyEvent* event, ORV_Window* w);
void ORV_ChangeWinName(ORV_Display* d, ORV_Window* w);
void ORV_ChangeIconName(ORV_Display* d, ORV_Window* w);
// Shows the decorations and the client of a framed record.
void ORV_MapFrame(ORV_Display* d, ORV_Window* w);
// Selects the mask on every descendant of the window.
// `children`, when known already, spares asking for the window's own.
void ORV_EventMaskSubWins(ORV_Display* d, Window window, long event_mask,
                          const std::vector<Window>* children = nullptr);
