// The magnifier. Not built yet: it never becomes active.
#include "zoom/ORV_Zoom.hpp"

void ORV_ZoomStart(ORV_Display*) {}
void ORV_ZoomRefresh(ORV_Display*, int, int) {}
void ORV_ZoomInc(ORV_Display*, int, int) {}
void ORV_ZoomDec(ORV_Display*, int, int) {}
void ORV_ZoomEnd(ORV_Display*) {}
int ORV_DispatchZoom(ORV_Display*, XEvent*) { return 0; }
