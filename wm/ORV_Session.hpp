// Session save and restore.
#pragma once

struct ORV_Display;

struct ORV_SessionState {
};

// Reads the saved session of the display into the session list.
void ORV_RestoreSession(ORV_Display* d);
