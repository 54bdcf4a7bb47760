/*
 * Stores callbacks per screen and calls them back in the order they were added. Announcements
 * reach every listener of a happening, while offers and claims stop at the first callback that
 * accepts. Routes instead map one window to one handler and are looked up directly.
 */
#include "wm/ORV_Hooks.hpp"

#include "core/ORV_Display.hpp"

void ORV_Listen(ORV_Display* d, ORV_Happening what, ORV_Listener listener) {
  d->hooks.listeners[static_cast<size_t>(what)].push_back(listener);
}

void ORV_WatchEvents(ORV_Display* d, ORV_EventFilter watcher) { d->hooks.every_event.push_back(watcher); }
void ORV_FilterEvents(ORV_Display* d, ORV_EventFilter filter) { d->hooks.filters.push_back(filter); }
void ORV_HandleKeys(ORV_Display* d, ORV_EventFilter handler) { d->hooks.keys.push_back(handler); }
void ORV_HandleRootButtons(ORV_Display* d, ORV_EventFilter handler) {
  d->hooks.root_buttons.push_back(handler);
}
void ORV_HandleOtherWindows(ORV_Display* d, ORV_OtherHandler handler) { d->hooks.others.push_back(handler); }
void ORV_ClaimWindows(ORV_Display* d, ORV_Claim claim) { d->hooks.claims.push_back(claim); }
void ORV_WhenIdle(ORV_Display* d, ORV_Idle idle) { d->hooks.idle.push_back(idle); }

// Routing a window again replaces its handler and record.
void ORV_RouteWindow(ORV_Display* d, Window window, ORV_WindowHandler handler, ORV_Window* record) {
  if (window != None) d->hooks.routes[window] = {handler, record};
}

// Needed before the record dies, since the route holds a bare pointer to it; an unrouted window is
// ignored.
void ORV_UnrouteWindow(ORV_Display* d, Window window) { d->hooks.routes.erase(window); }

// The pointer leads into the map and dangles once that window is unrouted.
const ORV_Route* ORV_RouteOf(ORV_Display* d, Window window) {
  const auto it = d->hooks.routes.find(window);
  return it == d->hooks.routes.end() ? nullptr : &it->second;
}

void ORV_Announce(ORV_Display* d, const ORV_Change& change) {
  // A listener may subscribe nobody and release nothing: the list is
  // walked as it stands.
  for (ORV_Listener l : d->hooks.listeners[static_cast<size_t>(change.what)]) l(d, change);
}

// Later filters never see an event that an earlier one used up.
int ORV_Offer(ORV_Display* d, const std::vector<ORV_EventFilter>& filters, XEvent* ev) {
  for (ORV_EventFilter f : filters)
    if (f(d, ev)) return 1;
  return 0;
}

bool ORV_Claimed(ORV_Display* d, Window window) {
  for (ORV_Claim c : d->hooks.claims)
    if (c(d, window)) return true;
  return false;
}
