// Launch icons read from ".info" files.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;

struct ORV_LaunchIconState {
};

// Reads the launch icons, docks and application icons; 0 or -1.
int ORV_InitLaunchIcons(ORV_Display* d);
// Shows the launch icons read by ORV_InitLaunchIcons.
void ORV_DisplayLaunchIcons(ORV_Display* d);
// 1 when the event belonged to a launch icon and was handled.
int ORV_Dispatch_LaunchIcon(ORV_Display* d, XEvent* ev);
