// Drawing shared by every area: the raised and sunken bevel, the colour
// channels of a TrueColor visual, and fonts with their one fallback.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "core/ORV_Types.hpp"

struct ORV_Display;

// One colour channel of a TrueColor visual.
struct ORV_Channel {
  unsigned long mask = 0;  // the visual's mask moved down to bit 0
  int shift = 0;           // trailing zero bits of the visual's mask
  int width = 0;           // one bits from bit 0 of `mask`
};

// Colour channel shifts, filled by ORV_SetupRGB on a TrueColor default visual.
struct ORV_RGBState {
  unsigned char true_color = 0;
  // Every channel as wide as the visual's colour values: the server then
  // allocates a colour as its values' top bits, which ORV_ComposePixel
  // computes without asking.
  unsigned char alloc_local = 0;
  ORV_Channel red, green, blue;
};

void ORV_SetupRGB(ORV_Display* d);

// The raised (up 1) or sunken bevel on the edges of a window. The window is
// read once and written once, whatever the number of strips.
void ORV_WindowHighlight(ORV_Display* d, Window w, unsigned char up);
// The same for a window whose size the caller knows: no size query.
void ORV_WindowHighlight(ORV_Display* d, Window w, unsigned char up, int width, int height);
// Lightens or darkens one rectangle of a window.
void ORV_LightPart(ORV_Display* d, Window w, int x, int y, int width, int height,
                   unsigned char lighten);

// Loads a font; an unknown name logs "Font not found : %s" and falls back to
// "fixed"; without "fixed" it logs "Font not found : fixed !" and exits with
// status 1. The metrics go to *info when asked for.
Font ORV_LoadFont(ORV_Display* d, const std::string& name, XFontStruct** info);

// ---- Pure helpers (no display) ----
// A 16-bit channel lightened (+30000, saturating) or darkened (-30000, to 0).
unsigned short ORV_LightChannel(unsigned short c, bool lighten);
ORV_Channel ORV_ChannelFromMask(unsigned long visual_mask);
// The 16-bit value of one channel of a TrueColor pixel, scaled as the server
// reports colours (full scale of the channel is 65535).
unsigned short ORV_ChannelValue(const ORV_Channel& ch, unsigned long pixel);
// A TrueColor pixel from 16-bit channels.
unsigned long ORV_ComposePixel(const ORV_RGBState& rgb, unsigned short r, unsigned short g,
                               unsigned short b);
// The strips of a bevel on a W x H window, in drawing order; each is
// lightened (light) or darkened. Strips that would leave the window are left out.
struct ORV_BevelStrip {
  ORV_Rect r;
  bool light;
};
std::vector<ORV_BevelStrip> ORV_BevelStrips(int W, int H, bool up);
// Shades the strips of a client-side image in place, in order, as the bevel
// shades a window's pixels: for a caller that knows what the window shows
// and puts the result back itself, without reading the window. Asks the
// server only for the colours of a visual other than TrueColor.
void ORV_ShadeStrips(ORV_Display* d, XImage* image, const std::vector<ORV_BevelStrip>& strips);
