// Drawing shared by every area: the raised and sunken bevel, the colour
// channels of a TrueColor visual, fonts with their one fallback, and the
// text that comes from clients (UTF-8, any script).
#pragma once

#include <X11/Xlib.h>

#include <mutex>
#include <string>
#include <string_view>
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

// A named colour: its pixel and the exact values the server gave it.
struct ORV_Color {
  unsigned long pixel = 0;
  unsigned short red = 0, green = 0, blue = 0;
};
// Allocates a named colour of the default colormap; an unknown name logs
// "Color not found: %s" and gives black.
void ORV_AllocColor(ORV_Display* d, const std::string& name, ORV_Color* color);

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

// ---- Text from clients ----
// Every text a client gives (names, icon names) is kept in UTF-8. It is
// drawn with the font a resource names; a text beyond ASCII is drawn with a
// font set made from that font's pattern, which finds a font of the same
// look for every script the locale knows.

// Makes LC_CTYPE a UTF-8 locale Xlib supports: the user's when it is one,
// else C.UTF-8 or en_US.UTF-8. Font sets then cover every script, and
// compound text converts to UTF-8. Once, in main, before any thread; false
// when no such locale exists (texts are then drawn in Latin-1).
bool ORV_SetTextLocale();

// The core font of an area for the texts of clients. The font set is made
// the first time a text needs it (making one costs tens of milliseconds):
// ASCII is drawn with the core font itself. Without a font set (a locale
// Xlib does not support, no font at all) a text is drawn in Latin-1, other
// characters as '?'. Either thread of an area may draw with it: the first
// making of the set is serialised by its own lock, which is taken after
// x_lock and holds nothing else.
// Held around every use of a font set and of Xlib's text conversions,
// which are not safe from two threads at once; taken alone.
std::mutex& ORV_TextLock();

class ORV_ClientFont {
 public:
  ORV_ClientFont() = default;
  ORV_ClientFont(const ORV_ClientFont&) = delete;
  ORV_ClientFont& operator=(const ORV_ClientFont&) = delete;
  ~ORV_ClientFont() = default;  // the set goes with the connection when not freed

  // The core font loaded for a resource (the area keeps it): the set is
  // made from the pattern of the font the server loaded for that name.
  void Use(XFontStruct* info);
  // Frees the font set, if one was made.
  void Release(Display* dpy);
  int Width(Display* dpy, std::string_view utf8);
  // Draws at x, y (the baseline) with the GC's foreground; the GC keeps
  // the core font.
  void Draw(Display* dpy, Drawable drawable, GC gc, int x, int y, std::string_view utf8);
  // The set, made now if it was not yet; null when none can be made.
  XFontSet Set(Display* dpy);

 private:
  XFontSet SetLocked(Display* dpy);  // under ORV_TextLock
  XFontStruct* info_ = nullptr;
  XFontSet set_ = nullptr;
  bool tried_ = false;
};

// ---- Pure helpers (no display) ----
// The base names of a font set for a core font's XLFD: the XLFD with its
// charset fields widened, then a font of any family at its point size, then
// any font; "" when the name is no XLFD (14 fields).
std::string ORV_FontSetPattern(const std::string& xlfd);
// A client's text as UTF-8: its first string (up to a NUL), each byte that
// is not part of a valid UTF-8 sequence as '?', control characters as ' '.
std::string ORV_CleanUtf8(std::string_view bytes);
// Latin-1 (the STRING type) to UTF-8, first string only, controls as ' '.
std::string ORV_Latin1ToUtf8(std::string_view bytes);
// A text of unknown encoding (a resource's value): UTF-8 when it is valid
// UTF-8, else Latin-1; in UTF-8, as ORV_CleanUtf8 leaves it.
std::string ORV_AsUtf8(std::string_view bytes);
// UTF-8 to Latin-1; characters beyond it become '?'.
std::string ORV_Utf8ToLatin1(std::string_view utf8);
// The bytes of the first max_chars characters of a UTF-8 text (a stray
// byte counts as one character), never cutting one in two.
size_t ORV_Utf8Prefix(std::string_view utf8, size_t max_chars);
// True when every byte is ASCII.
bool ORV_IsAscii(std::string_view text);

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
