// What happens to clients and workspaces, as wm/ announces it, and the
// routing of events and keys to the area that owns a window or handles a
// key. wm/ knows no feature area: each area subscribes to what it cares
// about and registers its windows and keys when it starts, and ORV_Init is
// the one place that wires them. Listeners run in the order they
// subscribed; where an order matters, the subscription in ORV_Init says so.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <unordered_map>
#include <vector>

struct ORV_Display;
struct ORV_Window;

enum class ORV_Happening : int {
  // The client list is about to be relinked: whatever walks it stops.
  ListChanging,
  // Records are about to move in the stacking order or on the screen:
  // whatever depends on where they stand stops.
  StackingChanging,
  // Records are being added or released (ListUnsettled) until the list is
  // whole again (ListSettled).
  ListUnsettled,
  ListSettled,
  // `w` got its decorations.
  Framed,
  // A client's map request was served, whatever became of it.
  MapRequested,
  // `w` is about to be released: it is still whole.
  Releasing,
  // A record was released; it showed on `workspace` (-1: on all).
  Released,
  // `w` looks different on `workspace` (-1: on all): placed, resized,
  // restacked, iconified or restored.
  Changed,
  // `w` was withdrawn, or came back: the set of windows on show changed.
  StateChanged,
  // `w`'s name changed.
  Renamed,
  // `w`'s WM_HINTS were read again.
  HintsChanged,
  // `w`'s client gave it another picture (_NET_WM_ICON).
  IconChanged,
  // The client window `window` was unmapped or destroyed.
  Unmapped,
  // `w` was moved from workspace `from` to `to` by its client or by another
  // program (a pager, a tool); for a window shown on all workspaces, `to`
  // is the one on show.
  WorkspaceChanged,
  // `w` asks for the user's attention, or no longer does.
  AttentionChanged,
  // Another program asked for `to` workspaces.
  WorkspaceCountAsked,
  // The focus went from `previous` (or none) to `w` (or none).
  Focused,
  // A move by the user ended: `w` (none when the press caught no window)
  // moved by `from`, `to` in x and y since the press.
  MoveEnded,
  // `window` was mapped without a frame of ours (a layered or
  // override-redirect window).
  UnmanagedMapped,
  // The windows on the screen at start are adopted.
  ScanDone,
  Count
};

struct ORV_Change {
  ORV_Happening what;
  ORV_Window* w = nullptr;
  ORV_Window* previous = nullptr;
  Window window = None;
  int workspace = -1;
  int from = 0, to = 0;
};

using ORV_Listener = void (*)(ORV_Display* d, const ORV_Change& change);
// The handler of an area's window; `record` is the client the window
// belongs to, if any.
using ORV_WindowHandler = void (*)(ORV_Display* d, XEvent* ev, ORV_Window* record);
// Offered every event (or every key event) in turn; 1 when it used the
// event up.
using ORV_EventFilter = int (*)(ORV_Display* d, XEvent* ev);
// Events of windows nobody routed, in turn; each looks for its own.
using ORV_OtherHandler = void (*)(ORV_Display* d, XEvent* ev, Window window);
// A window asking to be mapped, or found at start, that an area may take
// instead of a frame; 1 when it did.
using ORV_Claim = int (*)(ORV_Display* d, Window window);
using ORV_Idle = void (*)(ORV_Display* d);

struct ORV_Route {
  ORV_WindowHandler handler = nullptr;
  ORV_Window* record = nullptr;
};

// The hooks and routes of one screen (wm/ORV_Hooks owns them).
struct ORV_HookState {
  std::array<std::vector<ORV_Listener>, static_cast<size_t>(ORV_Happening::Count)> listeners;
  std::unordered_map<Window, ORV_Route> routes;
  std::vector<ORV_EventFilter> every_event;  // first of all, e.g. the activity ring
  std::vector<ORV_EventFilter> filters;      // after the keyboard: zoom, hint
  std::vector<ORV_EventFilter> keys;         // key events before the focused window's keys
  std::vector<ORV_EventFilter> root_buttons; // root presses and releases before the GNOME proxy
  std::vector<ORV_OtherHandler> others;
  std::vector<ORV_Claim> claims;
  std::vector<ORV_Idle> idle;
};

// ---- Subscribing (at start, from ORV_Init) ----
void ORV_Listen(ORV_Display* d, ORV_Happening what, ORV_Listener listener);
// Observes every event before anything else; the result is ignored.
void ORV_WatchEvents(ORV_Display* d, ORV_EventFilter watcher);
// Offered every event after the keyboard, before the root and the windows.
void ORV_FilterEvents(ORV_Display* d, ORV_EventFilter filter);
// Offered every key event before the keys of the focused window.
void ORV_HandleKeys(ORV_Display* d, ORV_EventFilter handler);
// Offered the root's button presses and releases that move mode leaves,
// before the GNOME button proxy.
void ORV_HandleRootButtons(ORV_Display* d, ORV_EventFilter handler);
void ORV_HandleOtherWindows(ORV_Display* d, ORV_OtherHandler handler);
void ORV_ClaimWindows(ORV_Display* d, ORV_Claim claim);
// Runs when the event queue is empty, before the window manager's own.
void ORV_WhenIdle(ORV_Display* d, ORV_Idle idle);

// ---- Routing (whenever an area creates or destroys a window) ----
void ORV_RouteWindow(ORV_Display* d, Window window, ORV_WindowHandler handler,
                     ORV_Window* record = nullptr);
void ORV_UnrouteWindow(ORV_Display* d, Window window);
// The route of a window, or null.
const ORV_Route* ORV_RouteOf(ORV_Display* d, Window window);

// ---- Announcing and offering (wm/) ----
void ORV_Announce(ORV_Display* d, const ORV_Change& change);
inline void ORV_Announce(ORV_Display* d, ORV_Happening what, ORV_Window* w = nullptr) {
  ORV_Announce(d, ORV_Change{what, w});
}
// 1 when some filter of the list used the event up.
int ORV_Offer(ORV_Display* d, const std::vector<ORV_EventFilter>& filters, XEvent* ev);
// Whether an area took the window.
bool ORV_Claimed(ORV_Display* d, Window window);
