// Workspaces, switching and the overview window.
#pragma once

struct ORV_Display;

struct ORV_ScreenState {
  int workspace_count = 0;
  int current_workspace = 0;
};

// Builds the workspace overview window; 0 or -1.
int ORV_InitScreenWindow(ORV_Display* d);
