// Window operations, geometry helpers and the bevel drawing.
#pragma once

struct ORV_Display;

struct ORV_RGBState {
};
