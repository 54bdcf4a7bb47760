#include "notify/ORV_Hint.hpp"

// Not built yet: no hint window; ORV_MapHint shows nothing and hint_shown
// stays 0.
int ORV_InitHint(ORV_Display*) { return 0; }
void ORV_MapHint(ORV_Display*) {}
