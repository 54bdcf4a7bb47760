// The root bar.
#pragma once

struct ORV_Display;

struct ORV_BarState {
};
