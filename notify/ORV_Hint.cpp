// The start-up hint. Not built yet: no hint window; ORV_MapHint shows nothing
// and hint_shown stays 0.
#include "notify/ORV_Hint.hpp"

#include "core/ORV_Display.hpp"

int ORV_InitHint(ORV_Display*) { return 0; }
void ORV_MapHint(ORV_Display*) {}
int ORV_DispatchHint(ORV_Display*, XEvent*) { return 0; }
void ORV_DestroyHint(ORV_Display*) {}
int ORV_IsHintWindow(ORV_Display* d, Window window) {
  return window != None && window == d->hint.hint_window;
}
