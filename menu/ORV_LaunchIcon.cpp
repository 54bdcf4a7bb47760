// Launch icons. Not built yet: no launch icons, docks or application icons
// are read.
#include "menu/ORV_LaunchIcon.hpp"

int ORV_InitLaunchIcons(ORV_Display*) { return 0; }
void ORV_DisplayLaunchIcons(ORV_Display*) {}
int ORV_Dispatch_LaunchIcon(ORV_Display*, XEvent*) { return 0; }
