#include "notify/ORV_Presentation.hpp"

// Not built yet: there is no splash to show or end.
void ORV_DisplayPres(ORV_Display*) {}
void ORV_UndisplayPres(ORV_Display*) {}
