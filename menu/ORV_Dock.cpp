// Docks. Not built yet: no window is taken as a dock.
#include "menu/ORV_Dock.hpp"

int ORV_Dock(ORV_Display*, Window) { return 0; }
