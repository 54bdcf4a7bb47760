// The pointer clock thread.
#pragma once

struct ORV_Display;

struct ORV_PointerState {
};
