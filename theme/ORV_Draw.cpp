// Drawing shared by every area: the raised and sunken bevel, the colour
// channels of a TrueColor visual, and fonts with their one fallback.
#include "theme/ORV_Draw.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <langinfo.h>
#include <strings.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "core/ORV_Types.hpp"

// Shades the pixels of X windows and images to draw bevels, works out the channel layout of the
// default visual and loads fonts. A window area is grabbed into a client-side image, its strips
// are shaded there pixel by pixel, and the result is put back; a caller with its own image enters
// at the shading step. ORV_SetupRGB fills d->rgb, and that state decides whether a shade is
// arithmetic on pixel bits or goes through colormap queries and allocations.
unsigned short ORV_LightChannel(unsigned short c, bool lighten) {
  // 35536 is 65536 - 30000, so 35535 still gives exactly 65535 and larger values saturate before
  // the cast could wrap.
  if (lighten) return c < 35536 ? static_cast<unsigned short>(c + 30000) : 65535;
  // Comparing first keeps the result from wrapping below zero: 29999 gives 0 and 30001 gives 1.
  return c >= 30000 ? static_cast<unsigned short>(c - 30000) : 0;
}

// Strips the trailing zeros while counting them, then counts the ones: 0xF800 gives shift 11, mask
// 0x1F and width 5.
ORV_Channel ORV_ChannelFromMask(unsigned long visual_mask) {
  ORV_Channel ch;
  // A zero mask has no one bit to end the loop below, so it leaves here with every field zero.
  if (visual_mask == 0) return ch;
  while (!(visual_mask & 1)) {
    visual_mask >>= 1;
    ch.shift++;
  }
  ch.mask = visual_mask;
  while (visual_mask & 1) {
    visual_mask >>= 1;
    ch.width++;
  }
  return ch;
}

static unsigned long compose_channel(const ORV_Channel& ch, unsigned short v) {
  if (ch.width == 0) return 0;
  // Keeps the top bits of v: at width 5, down is 11 and 65535 becomes 31. A channel wider than 16
  // bits makes down negative, and the value is shifted up instead.
  const int down = 16 - ch.width;
  const unsigned long scaled = down >= 0 ? (unsigned long)v >> down : (unsigned long)v << -down;
  return (scaled & ch.mask) << ch.shift;
}

unsigned short ORV_ChannelValue(const ORV_Channel& ch, unsigned long pixel) {
  // An empty channel would otherwise divide by zero below.
  if (ch.mask == 0) return 0;
  const unsigned long v = (pixel >> ch.shift) & ch.mask;
  // Dividing by the channel's own maximum makes full scale exact: in a 5-bit channel 31 gives
  // 65535 and 16 gives 33824.
  return static_cast<unsigned short>(v * 65535ul / ch.mask);
}

unsigned long ORV_ComposePixel(const ORV_RGBState& rgb, unsigned short r, unsigned short g,
                               unsigned short b) {
  // Each channel stays within its own mask, so the parts can be joined with OR; pixel bits outside
  // the three masks come out as zero.
  return compose_channel(rgb.red, r) | compose_channel(rgb.green, g) | compose_channel(rgb.blue, b);
}

namespace {
// Loads under the capture; the message is logged after x_lock is released.
bool TryLoadFont(ORV_Display* d, const char* name, Font* font) {
  ORV_XErrorBegin(d);
  *font = XLoadFont(d->display, name);
  // XLoadFont returns an id even for an unknown name, so failure shows only as a captured X error.
  return !ORV_XErrorEnd(d);
}
}  // namespace

Font ORV_LoadFont(ORV_Display* d, const std::string& name, XFontStruct** info) {
  Font font = None;
  if (!TryLoadFont(d, name.c_str(), &font)) {
    ORV_ErrorF(d, "Font not found : %s", name.c_str());
    if (!TryLoadFont(d, "fixed", &font)) {
      ORV_Error(d, "Font not found : fixed !");
      exit(1);
    }
  }
  if (info) *info = XQueryFont(d->display, font);
  return font;
}

void ORV_SetupRGB(ORV_Display* d) {
  Display* dpy = d->display;
  Visual* v = DefaultVisual(dpy, DefaultScreen(dpy));
  d->rgb = ORV_RGBState{};
  if (v->c_class != TrueColor) return;
  d->rgb.true_color = 1;
  d->rgb.red = ORV_ChannelFromMask(v->red_mask);
  d->rgb.green = ORV_ChannelFromMask(v->green_mask);
  d->rgb.blue = ORV_ChannelFromMask(v->blue_mask);
  const int bits = v->bits_per_rgb;
  d->rgb.alloc_local = d->rgb.red.width == bits && d->rgb.green.width == bits &&
                       d->rgb.blue.width == bits;
}

namespace {

// Lightens and darkens pixels of one image as the server would show them.
// On TrueColor the channels come from the visual's masks; on other visuals
// each distinct pixel's colour is asked once and each shaded colour is
// allocated once.
class Shader {
 public:
  Shader(ORV_Display* d) : d_(d) {}

  // Fetches, in one request, the colours of every pixel in the rectangles.
  void Prepare(XImage* image, const std::vector<ORV_Rect>& strips) {
    if (d_->rgb.true_color) return;
    std::vector<XColor> wanted;
    for (const ORV_Rect& r : strips)
      for (int j = r.y; j < r.y + r.h; j++)
        for (int i = r.x; i < r.x + r.w; i++) {
          const unsigned long p = XGetPixel(image, i, j);
          // The placeholder goes in with flags 0, and emplace succeeds only for a pixel value not
          // seen before, so `wanted` holds no duplicates.
          if (colors_.emplace(p, XColor{}).second) {
            XColor c{};
            c.pixel = p;
            wanted.push_back(c);
          }
        }
    if (wanted.empty()) return;
    XQueryColors(d_->display, Colormap(), wanted.data(), static_cast<int>(wanted.size()));
    for (XColor c : wanted) {
      c.flags = DoRed | DoGreen | DoBlue;
      colors_[c.pixel] = c;
    }
  }

  // On TrueColor the pixel is split, shaded and rebuilt without asking the server. Otherwise the
  // memo for this direction is tried first, then the known colours, and only then is a colour
  // allocated.
  unsigned long Shade(unsigned long pixel, bool light) {
    if (d_->rgb.true_color) {
      const ORV_RGBState& rgb = d_->rgb;
      return ORV_ComposePixel(rgb, ORV_LightChannel(ORV_ChannelValue(rgb.red, pixel), light),
                              ORV_LightChannel(ORV_ChannelValue(rgb.green, pixel), light),
                              ORV_LightChannel(ORV_ChannelValue(rgb.blue, pixel), light));
    }
    auto& memo = light ? lighter_ : darker_;
    if (auto it = memo.find(pixel); it != memo.end()) return it->second;
    XColor c = ColorOf(pixel);
    c.red = ORV_LightChannel(c.red, light);
    c.green = ORV_LightChannel(c.green, light);
    c.blue = ORV_LightChannel(c.blue, light);
    c.flags = DoRed | DoGreen | DoBlue;
    // XAllocColor writes the granted pixel and colour into c. When it fails the pixel keeps its
    // old value, and that outcome is memoised too, so the allocation is not tried again by this
    // Shader.
    const unsigned long out = XAllocColor(d_->display, Colormap(), &c) ? c.pixel : pixel;
    // Saves a query when a later strip shades this result again. It is skipped when the pixel is
    // unchanged, because after a failed allocation c holds a colour that the pixel does not show.
    if (out != pixel) colors_[out] = c;
    memo[pixel] = out;
    return out;
  }

 private:
  ::Colormap Colormap() const { return DefaultColormap(d_->display, DefaultScreen(d_->display)); }
  XColor ColorOf(unsigned long pixel) {
    // An entry with flags 0 is a placeholder whose colour is not known yet, so it does not count
    // as a hit.
    if (auto it = colors_.find(pixel); it != colors_.end() && it->second.flags) return it->second;
    XColor c{};
    c.pixel = pixel;
    XQueryColor(d_->display, Colormap(), &c);
    c.flags = DoRed | DoGreen | DoBlue;
    colors_[pixel] = c;
    return c;
  }

  ORV_Display* d_;
  std::unordered_map<unsigned long, XColor> colors_;
  std::unordered_map<unsigned long, unsigned long> lighter_, darker_;
};

// The window's area x, y, width, height as an image, read through a pixmap
// copy under the error capture; null when it cannot be read.
ORV_ImagePtr Grab(ORV_Display* d, Window w, int x, int y, int width, int height) {
  Display* dpy = d->display;
  XImage* image = nullptr;
  ORV_XErrorBegin(d);
  {
    // The inner block ends the pixmap owner and the lock before ORV_XErrorEnd is called.
    ORV_PixmapOwner pm(dpy, XCreatePixmap(dpy, w, width, height,
                                          DefaultDepth(dpy, DefaultScreen(dpy))));
    XCopyArea(dpy, w, pm.get(), d->plain_gc, x, y, width, height, 0, 0);
    std::lock_guard<std::mutex> hold(ORV_QueryLock());
    image = XGetImage(dpy, pm.get(), 0, 0, width, height, AllPlanes, ZPixmap);
  }
  // Ownership is taken before the error check, so an image that arrived despite an error is
  // released by the reset.
  ORV_ImagePtr held(image);
  if (ORV_XErrorEnd(d)) held.reset();
  return held;
}

// Coordinates are relative to the image, not the window.
struct Strip {
  ORV_Rect r;
  bool light;
};

// Shades the strips in order, each seeing what the earlier ones left.
void Shade(ORV_Display* d, XImage* image, const std::vector<Strip>& strips) {
  Shader shader(d);
  std::vector<ORV_Rect> rects;
  for (const Strip& s : strips) rects.push_back(s.r);
  // Collects the colours of all strips up front, so shading does not need a round trip for each
  // new pixel value.
  shader.Prepare(image, rects);
  // Pixels are read back from the image as it changes, so overlaps add up: the top left corner
  // lies in both the top and the left strip, and a black channel there rises to about 30000, then
  // about 60000.
  for (const Strip& s : strips)
    for (int j = s.r.y; j < s.r.y + s.r.h; j++)
      for (int i = s.r.x; i < s.r.x + s.r.w; i++)
        XPutPixel(image, i, j, shader.Shade(XGetPixel(image, i, j), s.light));
}

// Shades the window's strips, then puts the image back in one request.
void ShadeAndPut(ORV_Display* d, Window w, int x, int y, int width, int height,
                 const std::vector<Strip>& strips) {
  ORV_ImagePtr image = Grab(d, w, x, y, width, height);
  if (!image) return;
  Shade(d, image.get(), strips);
  XPutImage(d->display, w, d->plain_gc, image.get(), 0, 0, x, y, width, height);
}

}  // namespace

void ORV_LightPart(ORV_Display* d, Window w, int x, int y, int width, int height,
                   unsigned char lighten) {
  // X does not allow a pixmap with a zero side.
  if (width <= 0 || height <= 0) return;
  // The strip starts at 0, 0 because the grabbed image is already cut to the area; x and y matter
  // only to the grab and the put.
  ShadeAndPut(d, w, x, y, width, height, {{{0, 0, width, height}, lighten != 0}});
}

// Builds a frame two pixels thick, the outer ring inset by 0 and the inner by 1. For 10 x 6 the
// inner top strip is {1, 1, 8, 1} and the inner right one {8, 1, 1, 4}. Right and bottom come
// after top and left, so shared corners get both shades.
std::vector<ORV_BevelStrip> ORV_BevelStrips(int W, int H, bool up) {
  const bool light = up, dark = !up;
  std::vector<ORV_BevelStrip> out = {
      {{0, 0, W, 1}, light},         {{0, 0, 1, H}, light},
      {{1, 1, W - 2, 1}, light},     {{1, 1, 1, H - 2}, light},
      {{W - 1, 0, 1, H}, dark},      {{0, H - 1, W, 1}, dark},
      {{W - 2, 1, 1, H - 2}, dark},  {{1, H - 2, W - 2, 1}, dark},
  };
  // A strip outside the window (a window one pixel wide or high) draws nothing.
  std::erase_if(out, [&](const ORV_BevelStrip& s) {
    // With W = 1, W - 2 is -1, which fails as a width in the inner top strip and as an x in the
    // inner right one.
    return s.r.w <= 0 || s.r.h <= 0 || s.r.x < 0 || s.r.y < 0 || s.r.x + s.r.w > W ||
           s.r.y + s.r.h > H;
  });
  return out;
}

void ORV_ShadeStrips(ORV_Display* d, XImage* image, const std::vector<ORV_BevelStrip>& strips) {
  if (!image) return;
  std::vector<Strip> kept;
  // A strip that reaches outside the image is dropped whole, not clipped, since XGetPixel and
  // XPutPixel do not check coordinates.
  for (const ORV_BevelStrip& s : strips)
    if (s.r.x >= 0 && s.r.y >= 0 && s.r.w > 0 && s.r.h > 0 && s.r.x + s.r.w <= image->width &&
        s.r.y + s.r.h <= image->height)
      kept.push_back({s.r, s.light});
  Shade(d, image, kept);
}

void ORV_WindowHighlight(ORV_Display* d, Window w, unsigned char up, int width, int height) {
  if (width <= 0 || height <= 0) return;
  std::vector<Strip> strips;
  for (const ORV_BevelStrip& s : ORV_BevelStrips(width, height, up != 0))
    strips.push_back({s.r, s.light});
  ShadeAndPut(d, w, 0, 0, width, height, strips);
}

void ORV_WindowHighlight(ORV_Display* d, Window w, unsigned char up) {
  if (w == None) return;
  XWindowAttributes a;
  Status ok;
  {
    std::lock_guard<std::mutex> hold(ORV_QueryLock());
    ok = XGetWindowAttributes(d->display, w, &a);
  }
  if (!ok) return;
  // These sizes exclude the window's border, so the bevel lies just inside it.
  ORV_WindowHighlight(d, w, up, a.width, a.height);
}

void ORV_AllocColor(ORV_Display* d, const std::string& name, ORV_Color* color) {
  XColor screen_def, exact;
  const Colormap cmap = DefaultColormap(d->display, DefaultScreen(d->display));
  if (XAllocNamedColor(d->display, cmap, name.c_str(), &screen_def, &exact)) {
    color->pixel = screen_def.pixel;
    color->red = screen_def.red;
    color->green = screen_def.green;
    color->blue = screen_def.blue;
  } else {
    ORV_ErrorF(d, "Color not found: %s", name.c_str());
    *color = ORV_Color{};
    color->pixel = d->black_pixel;
  }
}

// ---------------------------------------------------------------- text from clients

namespace {

// One code point at the start of `s`: its length in bytes, 0 when the bytes
// there are no valid UTF-8 (overlong forms, surrogates and values past
// U+10FFFF included).
size_t DecodeUtf8(std::string_view s, uint32_t* cp) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  // The bounds of the second byte exclude the overlong forms, the
  // surrogates and what lies past U+10FFFF.
  size_t n;
  unsigned char lo = 0x80, hi = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  for (size_t i = 2; i < n; i++)
    if (b(i) < 0x80 || b(i) > 0xbf) return 0;
  uint32_t v = c & (0x7f >> n);
  for (size_t i = 1; i < n; i++) v = (v << 6) | (b(i) & 0x3f);
  *cp = v;
  return n;
}

bool IsControl(uint32_t cp) { return cp < 0x20 || cp == 0x7f || (cp >= 0x80 && cp < 0xa0); }

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

std::string_view FirstString(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  return nul == std::string_view::npos ? bytes : bytes.substr(0, nul);
}

bool Utf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (!strcasecmp(codeset, "UTF-8") || !strcasecmp(codeset, "utf8"));
}

}  // namespace

bool ORV_IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

std::string ORV_CleanUtf8(std::string_view bytes) {
  std::string_view s = FirstString(bytes);
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    uint32_t cp = 0;
    const size_t n = DecodeUtf8(s, &cp);
    if (n == 0) {
      out += '?';
      s.remove_prefix(1);
      continue;
    }
    if (IsControl(cp)) out += ' ';
    else out.append(s.data(), n);
    s.remove_prefix(n);
  }
  return out;
}

std::string ORV_Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (char c : FirstString(bytes)) {
    const auto b = static_cast<unsigned char>(c);
    if (IsControl(b)) out += ' ';
    else AppendUtf8(out, b);
  }
  return out;
}

std::string ORV_AsUtf8(std::string_view bytes) {
  std::string_view s = FirstString(bytes);
  for (std::string_view rest = s; !rest.empty();) {
    uint32_t cp = 0;
    const size_t n = DecodeUtf8(rest, &cp);
    if (n == 0) return ORV_Latin1ToUtf8(s);
    rest.remove_prefix(n);
  }
  return ORV_CleanUtf8(s);
}

std::string ORV_Utf8ToLatin1(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    uint32_t cp = 0;
    const size_t n = DecodeUtf8(utf8, &cp);
    out += n != 0 && cp < 0x100 ? static_cast<char>(cp) : '?';
    utf8.remove_prefix(n ? n : 1);
  }
  return out;
}

size_t ORV_Utf8Prefix(std::string_view utf8, size_t max_chars) {
  size_t at = 0;
  for (size_t chars = 0; chars < max_chars && at < utf8.size(); chars++) {
    uint32_t cp = 0;
    const size_t n = DecodeUtf8(utf8.substr(at), &cp);
    at += n ? n : 1;
  }
  return at;
}

std::string ORV_FontSetPattern(const std::string& xlfd) {
  if (xlfd.empty() || xlfd[0] != '-' || std::count(xlfd.begin(), xlfd.end(), '-') != 14) return "";
  // The fields after each '-': foundry ... average width, registry, encoding.
  std::vector<std::string> fields;
  size_t start = 1;
  for (size_t dash; (dash = xlfd.find('-', start)) != std::string::npos; start = dash + 1)
    fields.push_back(xlfd.substr(start, dash - start));
  fields.push_back(xlfd.substr(start));
  std::string same_look;
  for (size_t i = 0; i < 12; i++) same_look += "-" + fields[i];
  same_look += "-*-*";
  const std::string& point = fields[7];
  const bool sized = !point.empty() && point != "0" &&
                     point.find_first_not_of("0123456789") == std::string::npos;
  return same_look + ",-*-*-medium-r-normal--*-" + (sized ? point : "*") + "-*-*-*-*-*-*,*";
}

bool ORV_SetTextLocale() {
  auto usable = [] { return Utf8Locale() && XSupportsLocale(); };
  if (setlocale(LC_CTYPE, "") && usable()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (setlocale(LC_CTYPE, name) && usable()) return true;
  setlocale(LC_CTYPE, "C");
  return false;
}

// Xlib's font sets convert text through a converter each set keeps and
// resets for every call, with no lock of its own, over the output method
// all sets of a display share: two threads drawing or measuring at once
// corrupt the conversion and with it the requests the connection carries.
std::mutex& ORV_TextLock() {
  static std::mutex lock;
  return lock;
}

namespace {
// Making a set, and loading a font of it on first use, list fonts with a
// request of many replies, which Xlib mixes up with the replies other
// threads wait for on the connection (and then ends it): they wait until
// the set is done with.
class HoldConnection {
 public:
  explicit HoldConnection(Display* dpy) : dpy_(dpy) { XLockDisplay(dpy_); }
  ~HoldConnection() { XUnlockDisplay(dpy_); }
  HoldConnection(const HoldConnection&) = delete;
  HoldConnection& operator=(const HoldConnection&) = delete;

 private:
  Display* dpy_;
};
}  // namespace

void ORV_ClientFont::Use(XFontStruct* info) {
  std::lock_guard<std::mutex> hold(ORV_TextLock());
  info_ = info;
}

void ORV_ClientFont::Release(Display* dpy) {
  std::lock_guard<std::mutex> hold(ORV_TextLock());
  if (set_) XFreeFontSet(dpy, set_);
  set_ = nullptr;
  tried_ = false;
  info_ = nullptr;
}

XFontSet ORV_ClientFont::Set(Display* dpy) {
  std::lock_guard<std::mutex> hold(ORV_TextLock());
  return SetLocked(dpy);
}

XFontSet ORV_ClientFont::SetLocked(Display* dpy) {
  if (tried_) return set_;
  tried_ = true;
  // Outside a UTF-8 locale a set holds Latin-1 fonts only: the core font
  // draws the same.
  if (!Utf8Locale() || !XSupportsLocale()) return nullptr;
  // The name the server gives the font it loaded: an alias ("9x15bold")
  // and a pattern with wildcards both become one full XLFD.
  std::string base;
  unsigned long atom = None;
  if (info_ && XGetFontProperty(info_, XA_FONT, &atom) && atom != None) {
    if (char* full = XGetAtomName(dpy, static_cast<Atom>(atom))) {
      base = ORV_FontSetPattern(full);
      XFree(full);
    }
  }
  if (base.empty()) base.push_back('*');  // any font for every script
  char** missing = nullptr;
  int missing_count = 0;
  char* default_string = nullptr;
  {
    HoldConnection hold(dpy);
    set_ = XCreateFontSet(dpy, base.c_str(), &missing, &missing_count, &default_string);
  }
  if (missing) XFreeStringList(missing);
  return set_;
}

int ORV_ClientFont::Width(Display* dpy, std::string_view utf8) {
  if (utf8.empty()) return 0;
  std::lock_guard<std::mutex> hold(ORV_TextLock());
  XFontSet set = ORV_IsAscii(utf8) ? nullptr : SetLocked(dpy);
  if (set) {
    // Xlib's converter may stop at a stray byte: it never sees one.
    const std::string clean = ORV_CleanUtf8(utf8);
    HoldConnection connection(dpy);
    return Xutf8TextEscapement(set, clean.data(), static_cast<int>(clean.size()));
  }
  if (!info_) return 0;
  const std::string latin = ORV_IsAscii(utf8) ? std::string(utf8) : ORV_Utf8ToLatin1(utf8);
  return XTextWidth(info_, latin.data(), static_cast<int>(latin.size()));
}

void ORV_ClientFont::Draw(Display* dpy, Drawable drawable, GC gc, int x, int y,
                          std::string_view utf8) {
  if (utf8.empty()) return;
  std::lock_guard<std::mutex> hold(ORV_TextLock());
  XFontSet set = ORV_IsAscii(utf8) ? nullptr : SetLocked(dpy);
  if (!set) {
    const std::string latin = ORV_IsAscii(utf8) ? std::string(utf8) : ORV_Utf8ToLatin1(utf8);
    XDrawString(dpy, drawable, gc, x, y, latin.data(), static_cast<int>(latin.size()));
    return;
  }
  const std::string clean = ORV_CleanUtf8(utf8);
  HoldConnection connection(dpy);
  Xutf8DrawString(dpy, drawable, set, gc, x, y, clean.data(), static_cast<int>(clean.size()));
  // The set's fonts were put in the GC by turns; the area's own text after
  // this one is drawn with the core font.
  if (info_) XSetFont(dpy, gc, info_->fid);
}
