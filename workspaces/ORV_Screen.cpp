#include "workspaces/ORV_Screen.hpp"

// Not built yet: there is no overview window.
int ORV_InitScreenWindow(ORV_Display*) { return 0; }
