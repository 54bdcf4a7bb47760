// Grabbed keys and keyboard state.
#pragma once

struct ORV_Display;

struct ORV_KeyboardState {
};
