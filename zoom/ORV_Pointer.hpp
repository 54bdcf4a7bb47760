// The pointer clock thread.
#pragma once

struct ORV_Display;

struct ORV_PointerState {
};

// Starts the pointer clock thread.
void ORV_PointerInit(ORV_Display* d);
// Stops the clock thread and waits until it has ended: before the process
// image is replaced by another program (the switch of the root menu).
void ORV_TerminatePointerThread(ORV_Display* d);
