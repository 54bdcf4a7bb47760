// Client colormaps and their installation.
#pragma once

struct ORV_Display;

struct ORV_ColormapState {
};
