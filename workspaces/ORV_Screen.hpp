// Workspaces, switching and the overview window.
#pragma once

struct ORV_Display;

struct ORV_ScreenState {
};
