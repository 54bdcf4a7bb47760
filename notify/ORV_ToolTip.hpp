// Tooltips.
#pragma once

struct ORV_Display;

struct ORV_ToolTipState {
};

// Builds the tooltip window.
void ORV_InitToolTip(ORV_Display* d);
