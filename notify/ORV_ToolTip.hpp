// Tooltips.
#pragma once

struct ORV_Display;

struct ORV_ToolTipState {
};
