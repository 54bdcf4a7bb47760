#include "wm/ORV_Session.hpp"

// Not built yet: the session list stays empty.
void ORV_RestoreSession(ORV_Display*) {}
