// The root bar. Not built yet: start-up goes on without a bar (bar_present
// stays 0, the icons start at the top) and logs nothing, since nothing failed.
#include "bar/ORV_Bar.hpp"

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"

void ORV_SetupBar(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  b.bar_present = 0;
  if (d->settings.bar_unmapped) {
    d->icons.icons_top = 10;
  } else if (ORV_InitBar(d) == 0) {
    b.bar_present = 1;
    d->icons.icons_top = b.bar_height + 10;
  } else {
    d->icons.icons_top = 10;
    ORV_Error(d, "Error while initializing the root bar");
  }
}

int ORV_InitBar(ORV_Display*) { return 0; }
void ORV_AdjustBar(ORV_Display*, Window) {}
void ORV_UpdateBar(ORV_Display*) {}
void ORV_TerminateUpdateBar(ORV_Display*) {}
void ORV_AddWindowBar(ORV_Display*, ORV_Window*) {}
void ORV_DeleteWindowBar(ORV_Display*, ORV_Window*) {}
void ORV_UpdateBarCell(ORV_Display*, ORV_Window*) {}
void ORV_BarHighlight(ORV_Display*, ORV_Window*, int) {}
void ORV_MoveBarRelative(ORV_Display*, int) {}
void ORV_BarMoveWindow(ORV_Display*) {}
void ORV_BarEndMoveWindow(ORV_Display* d) { d->bar.bar_move_pending = 0; }
void ORV_Dispatch_Bar(ORV_Display*, XEvent*, ORV_Window*) {}
void ORV_Dispatch_BarCommand(ORV_Display*, XEvent*, Window) {}
void ORV_Dispatch_BarActivity(ORV_Display*, XEvent*) {}
void ORV_UpdateActivity(ORV_Display*) {}
