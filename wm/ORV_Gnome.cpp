// GNOME hints. Not built yet: nothing is published, no window has a layer,
// and nobody else changes a workspace.
#include "wm/ORV_Gnome.hpp"

void ORV_GnomeInit(ORV_Display*) {}
int ORV_GnomeLayer(ORV_Display*, Window) { return -1; }
void ORV_MapGnome(ORV_Display*, Window, int) {}
void ORV_GnomeUpdateClientList(ORV_Display*) {}
void ORV_GnomeDesktops(ORV_Display*) {}
void ORV_SetGnomeWindowWorkspace(ORV_Display*, ORV_Window*) {}
int ORV_GetGnomeWindowWorkspace(ORV_Display*, XPropertyEvent*, ORV_Window*) { return 0; }
int ORV_GnomeWorkspace(ORV_Display*, XPropertyEvent*) { return 0; }
void ORV_GnomeEvent(ORV_Display*, XEvent*) {}
