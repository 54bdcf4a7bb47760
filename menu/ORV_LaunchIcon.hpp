// Launch icons, docks and application icons.
#pragma once

struct ORV_Display;

struct ORV_LaunchIconState {
};
