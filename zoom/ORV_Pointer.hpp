// The pointer clock thread.
#pragma once

struct ORV_Display;

struct ORV_PointerState {
};

// Starts the pointer clock thread.
void ORV_PointerInit(ORV_Display* d);
