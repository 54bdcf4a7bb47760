// Icons of iconified windows.
#pragma once

struct ORV_Display;

struct ORV_IconState {
};
