#include "menu/ORV_LaunchIcon.hpp"

// Not built yet: no launch icons, docks or application icons are read.
int ORV_InitLaunchIcons(ORV_Display*) { return 0; }
void ORV_DisplayLaunchIcons(ORV_Display*) {}
