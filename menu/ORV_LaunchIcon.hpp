// Launch icons, docks and application icons.
#pragma once

struct ORV_Display;

struct ORV_LaunchIconState {
};

// Reads the launch icons, docks and application icons; 0 or -1.
int ORV_InitLaunchIcons(ORV_Display* d);
// Shows the launch icons read by ORV_InitLaunchIcons.
void ORV_DisplayLaunchIcons(ORV_Display* d);
