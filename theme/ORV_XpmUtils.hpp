// Image reading into pixmaps, and the frame, bar and workspace pixmaps of a screen.
#pragma once

struct ORV_Display;

struct ORV_ThemePixmaps {
};
