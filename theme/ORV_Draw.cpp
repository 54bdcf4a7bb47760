// Drawing shared by every area: the raised and sunken bevel, the colour
// channels of a TrueColor visual, and fonts with their one fallback.
#include "theme/ORV_Draw.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "core/ORV_Types.hpp"

unsigned short ORV_LightChannel(unsigned short c, bool lighten) {
  if (lighten) return c < 35536 ? static_cast<unsigned short>(c + 30000) : 65535;
  return c >= 30000 ? static_cast<unsigned short>(c - 30000) : 0;
}

ORV_Channel ORV_ChannelFromMask(unsigned long visual_mask) {
  ORV_Channel ch;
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
  const int down = 16 - ch.width;
  const unsigned long scaled = down >= 0 ? (unsigned long)v >> down : (unsigned long)v << -down;
  return (scaled & ch.mask) << ch.shift;
}

unsigned short ORV_ChannelValue(const ORV_Channel& ch, unsigned long pixel) {
  if (ch.mask == 0) return 0;
  const unsigned long v = (pixel >> ch.shift) & ch.mask;
  return static_cast<unsigned short>(v * 65535ul / ch.mask);
}

unsigned long ORV_ComposePixel(const ORV_RGBState& rgb, unsigned short r, unsigned short g,
                               unsigned short b) {
  return compose_channel(rgb.red, r) | compose_channel(rgb.green, g) | compose_channel(rgb.blue, b);
}

namespace {
// Loads under the capture; the message is logged after x_lock is released.
bool TryLoadFont(ORV_Display* d, const char* name, Font* font) {
  ORV_XErrorBegin(d);
  *font = XLoadFont(d->display, name);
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
    const unsigned long out = XAllocColor(d_->display, Colormap(), &c) ? c.pixel : pixel;
    if (out != pixel) colors_[out] = c;
    memo[pixel] = out;
    return out;
  }

 private:
  ::Colormap Colormap() const { return DefaultColormap(d_->display, DefaultScreen(d_->display)); }
  XColor ColorOf(unsigned long pixel) {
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
    ORV_PixmapOwner pm(dpy, XCreatePixmap(dpy, w, width, height,
                                          DefaultDepth(dpy, DefaultScreen(dpy))));
    XCopyArea(dpy, w, pm.get(), d->plain_gc, x, y, width, height, 0, 0);
    std::lock_guard<std::mutex> hold(ORV_QueryLock());
    image = XGetImage(dpy, pm.get(), 0, 0, width, height, AllPlanes, ZPixmap);
  }
  ORV_ImagePtr held(image);
  if (ORV_XErrorEnd(d)) held.reset();
  return held;
}

struct Strip {
  ORV_Rect r;
  bool light;
};

// Shades the strips in order, each seeing what the earlier ones left.
void Shade(ORV_Display* d, XImage* image, const std::vector<Strip>& strips) {
  Shader shader(d);
  std::vector<ORV_Rect> rects;
  for (const Strip& s : strips) rects.push_back(s.r);
  shader.Prepare(image, rects);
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
  if (width <= 0 || height <= 0) return;
  ShadeAndPut(d, w, x, y, width, height, {{{0, 0, width, height}, lighten != 0}});
}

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
    return s.r.w <= 0 || s.r.h <= 0 || s.r.x < 0 || s.r.y < 0 || s.r.x + s.r.w > W ||
           s.r.y + s.r.h > H;
  });
  return out;
}

void ORV_ShadeStrips(ORV_Display* d, XImage* image, const std::vector<ORV_BevelStrip>& strips) {
  if (!image) return;
  std::vector<Strip> kept;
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
  ORV_WindowHighlight(d, w, up, a.width, a.height);
}
