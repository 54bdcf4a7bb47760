// GNOME window-manager hints.
#pragma once

struct ORV_Display;

struct ORV_GnomeState {
};
