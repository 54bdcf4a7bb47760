// Tooltips: shown at once, or after a delay by a thread that a leave cancels.
#pragma once

struct ORV_Display;

struct ORV_ToolTipState {
};

// Builds the tooltip window; returns 1.
int ORV_InitToolTip(ORV_Display* d);
// Shows the tooltip with the text at the root position at once.
void ORV_MapToolTip(ORV_Display* d, const char* text, int x, int y);
// With thread support, shows it after delay seconds unless cancelled first.
void ORV_ToolTipTimed(ORV_Display* d, const char* text, int x, int y, int delay);
// Cancels a pending delayed tooltip and hides the tooltip.
void ORV_UnmapToolTip(ORV_Display* d);
