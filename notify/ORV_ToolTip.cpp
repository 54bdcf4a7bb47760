// Tooltips. Not built yet: there is no tooltip window, so nothing shows.
#include "notify/ORV_ToolTip.hpp"

int ORV_InitToolTip(ORV_Display*) { return 1; }
void ORV_MapToolTip(ORV_Display*, const char*, int, int) {}
void ORV_ToolTipTimed(ORV_Display*, const char*, int, int, int) {}
void ORV_UnmapToolTip(ORV_Display*) {}
