#include "notify/ORV_ToolTip.hpp"

// Not built yet: there is no tooltip window.
void ORV_InitToolTip(ORV_Display*) {}
