#include "notify/ORV_Status.hpp"

// The status line is not built yet: messages are only logged where callers log.
void ORV_StatusMessage(ORV_Display*, const char*) {}
void ORV_StatusMessageTimed(ORV_Display*, const char*, int) {}
