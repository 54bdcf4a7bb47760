// Docks: windows named in the dock file by their WM_CLASS instance are not
// managed, only put at a fixed place and mapped.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <string_view>

struct ORV_Display;

// 1 when the window was taken as a dock (placed and mapped, never framed).
int ORV_Dock(ORV_Display* d, Window window);

// The first line of a dock file's text ("E"xact or "C"ontains, name, x, y)
// that takes a window of this instance name, with its position on the
// screen (negative coordinates count from the far edges); false for none.
bool ORV_DockPosition(std::string_view text, const std::string& instance, int screen_width,
                      int screen_height, int* x, int* y);

// Whether a line of kind "E" or "C" with that name takes the text.
bool ORV_KindMatches(std::string_view kind, std::string_view name, std::string_view text);
