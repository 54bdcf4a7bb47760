// The zoom magnifier.
#pragma once

struct ORV_Display;

struct ORV_ZoomState {
};
