#include "menu/ORV_Menu.hpp"

// Not built yet: no menu is read; menu_ready is set, but nothing maps a menu.
int ORV_InitMenu(ORV_Display*) { return 0; }
// Not built yet: ORV_InitMenu builds nothing to free.
void ORV_FreeMenu(ORV_Display*) {}
