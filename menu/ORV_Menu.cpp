// The root menu. Not built yet: no menu is read; menu_ready is set, but
// nothing maps a menu.
#include "menu/ORV_Menu.hpp"

#include "core/ORV_Display.hpp"
#include "theme/ORV_Draw.hpp"

void ORV_InitMenuFont(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  m.menu_font = ORV_LoadFont(d, d->settings.menu_font, &m.menu_font_info);
  XGCValues gcv = {};
  gcv.font = m.menu_font;
  m.menu_gc = XCreateGC(d->display, d->root, GCFont, &gcv);
}

int ORV_InitMenu(ORV_Display*) { return 0; }
void ORV_FreeMenu(ORV_Display*) {}
void ORV_MapMenu(ORV_Display*) {}
void ORV_UnmapMenu(ORV_Display*) {}
void ORV_Dispatch_Menu(ORV_Display*, XEvent*, Window) {}
