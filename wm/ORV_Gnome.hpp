// GNOME window-manager hints.
#pragma once

struct ORV_Display;

struct ORV_GnomeState {
};

// Creates the GNOME check window and publishes the hints.
void ORV_GnomeInit(ORV_Display* d);
