#include "zoom/ORV_Pointer.hpp"

// Not built yet: no clock thread is started.
void ORV_PointerInit(ORV_Display*) {}
void ORV_TerminatePointerThread(ORV_Display*) {}
