// Session save and restore.
#pragma once

struct ORV_Display;
struct ORV_Window;

struct ORV_SessionState {
};

// Reads the saved session of the display into the session list and starts
// its commands.
void ORV_RestoreSession(ORV_Display* d);
// Moves a newly adopted window to its saved workspace when it matches.
void ORV_CheckSession(ORV_Display* d, ORV_Window* w);
// Writes the session file; 0 or -1.
int ORV_SaveSession(ORV_Display* d);
