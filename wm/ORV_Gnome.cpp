#include "wm/ORV_Gnome.hpp"

// Not built yet: no GNOME hints are published.
void ORV_GnomeInit(ORV_Display*) {}
