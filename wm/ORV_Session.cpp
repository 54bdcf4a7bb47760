// Sessions. Not built yet: the session list stays empty and nothing is saved.
#include "wm/ORV_Session.hpp"

void ORV_RestoreSession(ORV_Display*) {}
void ORV_CheckSession(ORV_Display*, ORV_Window*) {}
int ORV_SaveSession(ORV_Display*) { return 0; }
