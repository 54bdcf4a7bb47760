// Screenshots: X images to RGB, RGB to and from PNG.
#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "orvtest.hpp"

namespace orvtest {

// Compares the full 32 bits, so rgb must be 0xRRGGBB with a zero top byte, the form that Capture
// and ReadPng produce.
size_t Image::Count(uint32_t rgb) const { return std::count(pixels.begin(), pixels.end(), rgb); }

namespace {

// Scales a masked channel to 8 bits, whatever the mask's width.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit, so the shift loop below would never end without this return.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  const unsigned long max = mask >> shift;
  const unsigned long v = (pixel & mask) >> shift;
  // Adding max / 2 rounds to nearest. With mask 0xF800, shift is 11 and max is 31, so a channel
  // value of 16 gives (4080 + 15) / 31 = 132, and 31 gives 255.
  return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

}  // namespace

std::optional<Image> Capture(Display* dpy, Window w, int x, int y, unsigned width, unsigned height) {
  XWindowAttributes a;
  // InputOnly windows have no pixels to fetch, so they are turned away before XGetImage can raise
  // an error for them.
  if (!XGetWindowAttributes(dpy, w, &a) || a.c_class == InputOnly) return std::nullopt;
  if (!width) width = static_cast<unsigned>(a.width);
  if (!height) height = static_cast<unsigned>(a.height);
  XImage* xi = XGetImage(dpy, w, x, y, width, height, AllPlanes, ZPixmap);
  if (!xi) return std::nullopt;
  Image img;
  img.width = static_cast<int>(width);
  img.height = static_cast<int>(height);
  img.pixels.resize(static_cast<size_t>(width) * height);
  const Visual* v = a.visual;
  const bool direct = v->c_class == TrueColor || v->c_class == DirectColor;
  // Only TrueColor pixels hold their colour in the mask bits. DirectColor fields are colormap
  // indexes, so that class takes the lookup branch with the others.
  if (direct && v->c_class == TrueColor) {
    for (int row = 0; row < img.height; row++)
      for (int col = 0; col < img.width; col++) {
        const unsigned long p = XGetPixel(xi, col, row);
        img.pixels[static_cast<size_t>(row) * img.width + col] =
            Channel(p, v->red_mask) << 16 | Channel(p, v->green_mask) << 8 | Channel(p, v->blue_mask);
      }
  } else {
    // Colormapped: look every distinct pixel up once in the window's colormap.
    std::map<unsigned long, uint32_t> rgb;
    for (int row = 0; row < img.height; row++)
      for (int col = 0; col < img.width; col++) rgb.emplace(XGetPixel(xi, col, row), 0);
    // XQueryColors fills a whole array in one round trip, so the distinct pixels are gathered
    // first instead of asking the server once per pixel.
    std::vector<XColor> colors;
    for (const auto& [pixel, unused] : rgb) {
      XColor c{};
      c.pixel = pixel;
      colors.push_back(c);
    }
    const Colormap cmap = a.colormap != None ? a.colormap : DefaultColormap(dpy, DefaultScreen(dpy));
    XQueryColors(dpy, cmap, colors.data(), static_cast<int>(colors.size()));
    // XColor channels have 16 bits and the high byte is kept, so 0xFFFF becomes 0xFF.
    for (const XColor& c : colors)
      rgb[c.pixel] = static_cast<uint32_t>(c.red >> 8) << 16 | static_cast<uint32_t>(c.green >> 8) << 8 |
                     static_cast<uint32_t>(c.blue >> 8);
    for (int row = 0; row < img.height; row++)
      for (int col = 0; col < img.width; col++)
        img.pixels[static_cast<size_t>(row) * img.width + col] = rgb[XGetPixel(xi, col, row)];
  }
  XDestroyImage(xi);
  return img;
}

bool WritePng(const Image& image, const std::string& path) {
  // Three bytes per pixel without row padding: 0x112233 is stored as 11, 22, 33. The zero row
  // stride passed to libpng below relies on this packing.
  std::vector<unsigned char> rgb(image.pixels.size() * 3);
  for (size_t i = 0; i < image.pixels.size(); i++) {
    rgb[3 * i] = static_cast<unsigned char>(image.pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<unsigned char>(image.pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<unsigned char>(image.pixels[i]);
  }
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  const bool ok = png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

std::optional<Image> ReadPng(const std::string& path) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  // Must follow the begin call, which sets format to that of the file. PNG_IMAGE_SIZE depends on
  // it, so the buffer is sized only afterwards.
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  Image img;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (size_t i = 0; i < img.pixels.size(); i++)
    img.pixels[i] = static_cast<uint32_t>(rgb[3 * i]) << 16 | static_cast<uint32_t>(rgb[3 * i + 1]) << 8 |
                    rgb[3 * i + 2];
  png_image_free(&png);
  return img;
}

// False means that either the root could not be captured or the file could not be written.
bool Screenshot(Display* dpy, int screen, const std::string& path) {
  const auto img = Capture(dpy, RootWindow(dpy, screen));
  return img && WritePng(*img, path);
}

}  // namespace orvtest
