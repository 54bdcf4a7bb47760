// Small image files written by the tests themselves, in each format, through
// the libraries' own writers.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <stdio.h>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace fixtures {

// 0xRRGGBBAA per pixel.
struct Rgba {
  int width = 0, height = 0;
  // Row by row, width * height entries; At relies on that size and checks no bounds.
  std::vector<uint32_t> pixels;
  uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Rgba Filled(int w, int h, uint32_t rgba) {
  // Widening before the multiplication keeps the product out of int arithmetic.
  return Rgba{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, rgba)};
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, the same as an empty file.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

enum class PngKind { Rgba8, Rgb16, Gray2, GrayAlpha8, PaletteTrns };

// Writes the picture in one of the encodings the reader must undo. For the
// grey kinds the red channel gives the level; the palette kind takes up to
// 256 distinct colours, alpha 0 or 255.
inline bool WritePng(const std::string& path, const Rgba& img, PngKind kind = PngKind::Rgba8,
                     bool interlace = false, double gamma = 0, const char* text = nullptr) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a failure in any later png call releases the
  // structs, closes the file and returns false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  // These defaults describe Rgba8; each case below changes only what differs, which is why
  // GrayAlpha8 sets no depth.
  int type = PNG_COLOR_TYPE_RGB_ALPHA, depth = 8, channels = 4;
  std::vector<uint32_t> palette;
  switch (kind) {
    case PngKind::Rgba8: break;
    case PngKind::Rgb16: type = PNG_COLOR_TYPE_RGB; depth = 16; channels = 3; break;
    case PngKind::Gray2: type = PNG_COLOR_TYPE_GRAY; depth = 2; channels = 1; break;
    case PngKind::GrayAlpha8: type = PNG_COLOR_TYPE_GRAY_ALPHA; channels = 2; break;
    case PngKind::PaletteTrns: type = PNG_COLOR_TYPE_PALETTE; channels = 1; break;
  }
  png_set_IHDR(png, info, img.width, img.height, depth, type,
               interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Zero, the default, leaves the gAMA chunk out altogether.
  if (gamma > 0) png_set_gAMA(png, info, gamma);
  if (text) {
    png_text t{};
    t.compression = PNG_TEXT_COMPRESSION_NONE;
    t.key = const_cast<char*>("Comment");
    t.text = const_cast<char*>(text);
    png_set_text(png, info, &t, 1);
    // Asking for text also adds a bKGD chunk, so one argument yields two kinds of ancillary chunk.
    png_color_16 background{0, 10, 20, 30, 0};
    png_set_bKGD(png, info, &background);
  }
  std::vector<std::vector<unsigned char>> rows(img.height);
  for (int y = 0; y < img.height; y++) {
    std::vector<unsigned char>& row = rows[y];
    for (int x = 0; x < img.width; x++) {
      const uint32_t p = img.pixels[static_cast<size_t>(y) * img.width + x];
      // Narrowing keeps the low byte of each shift: 0x204060ff gives 0x20, 0x40, 0x60 and 0xff.
      const unsigned char r = p >> 24, g = p >> 16, b = p >> 8, a = p;
      switch (kind) {
        case PngKind::Rgba8: row.insert(row.end(), {r, g, b, a}); break;
        // Doubling the byte scales 8 bits to 16 exactly, 0x55 becoming 0x5555, so a reader that
        // reduces it gets the same value back. Alpha is dropped.
        case PngKind::Rgb16: row.insert(row.end(), {r, r, g, g, b, b}); break;
        case PngKind::Gray2:
          // Four pixels share a byte, the leftmost in the top bits. For x = 5 the byte begun at x
          // = 4 takes the level at shift 4. Levels 0x00, 0x55, 0xaa and 0xff become 0 to 3 without
          // loss; other reds are cut down to one of these.
          if (x % 4 == 0) row.push_back(0);
          row.back() |= (r >> 6) << (6 - 2 * (x % 4));
          break;
        case PngKind::GrayAlpha8: row.insert(row.end(), {r, a}); break;
        case PngKind::PaletteTrns: {
          // Entries are numbered by first appearance and compared with alpha included, so one
          // colour with two alphas takes two entries.
          size_t i = 0;
          while (i < palette.size() && palette[i] != p) i++;
          if (i == palette.size()) palette.push_back(p);
          row.push_back(static_cast<unsigned char>(i));
          break;
        }
      }
    }
  }
  (void)channels;
  // The palette is known only after the pixel loop, so PLTE and tRNS are set here, still ahead of
  // the write. Both lists run in the same order, giving each entry its own alpha.
  if (kind == PngKind::PaletteTrns) {
    std::vector<png_color> colors;
    std::vector<unsigned char> alpha;
    for (uint32_t p : palette) {
      colors.push_back({static_cast<png_byte>(p >> 24), static_cast<png_byte>(p >> 16),
                        static_cast<png_byte>(p >> 8)});
      alpha.push_back(static_cast<unsigned char>(p));
    }
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
    png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
  }
  // libpng keeps these pointers rather than the pixels, so rows and pointers must live until
  // png_write_png returns. That call also does the Adam7 passes when interlacing was asked for.
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk can show up only here.
  return fclose(f) == 0;
}

// Colour (3 components from RGB) or grey (the red channel); JFIF header.
inline bool WriteJpeg(const std::string& path, const Rgba& img, bool gray = false,
                      int quality = 95) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The standard handler ends the process on a fatal error, so false is returned only for a failed
  // open or close.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = img.width;
  c.image_height = img.height;
  // Component count and colour space must be set before jpeg_set_defaults, which derives the
  // file's own colour space from them. The quality call follows because the defaults would replace
  // its tables.
  c.input_components = gray ? 1 : 3;
  c.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<unsigned char> row;
  for (int y = 0; y < img.height; y++) {
    row.clear();
    for (int x = 0; x < img.width; x++) {
      const uint32_t p = img.pixels[static_cast<size_t>(y) * img.width + x];
      // Red goes in for both modes and is the whole sample when grey; alpha is never written.
      row.push_back(p >> 24);
      if (!gray) row.insert(row.end(), {static_cast<unsigned char>(p >> 16),
                                        static_cast<unsigned char>(p >> 8)});
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return fclose(f) == 0;
}

struct GifSpec {
  int width = 0, height = 0;
  // One colour index per pixel, row by row; width * height of them are read for each frame.
  std::vector<unsigned char> indices;
  std::vector<uint32_t> colors;  // 0xRRGGBB; padded to a power of two
  int transparent = -1;          // written in a graphic control block when >= 0
  bool local_map = false;        // the colours as the image's own map (no global map)
  bool interlace = false;
  bool second_frame = false;     // a second image after the first
};

inline bool WriteGif(const std::string& path, const GifSpec& s) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  if (!gif) return false;
  // GIF colour maps hold a power of two entries, at least 2. Three colours give a map of 4 whose
  // last entry stays black.
  int size = 2;
  while (size < static_cast<int>(s.colors.size())) size *= 2;
  std::vector<GifColorType> colors(size, GifColorType{0, 0, 0});
  for (size_t i = 0; i < s.colors.size(); i++)
    colors[i] = {static_cast<GifByteType>(s.colors[i] >> 16),
                 static_cast<GifByteType>(s.colors[i] >> 8),
                 static_cast<GifByteType>(s.colors[i])};
  ColorMapObject* map = GifMakeMapObject(size, colors.data());
  bool ok = EGifPutScreenDesc(gif, s.width, s.height, 8, 0, s.local_map ? nullptr : map) != GIF_ERROR;
  EGifSetGifVersion(gif, true);
  // Writes one whole image and can be called again for a second. Once a call fails, ok stops all
  // the writes after it.
  auto frame = [&]() {
    // The control block applies to the image that follows it, so it must be written before the
    // image descriptor.
    if (s.transparent >= 0) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      gcb.TransparentColor = s.transparent;
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_ERROR;
    }
    ok = ok && EGifPutImageDesc(gif, 0, 0, s.width, s.height, s.interlace,
                                s.local_map ? map : nullptr) != GIF_ERROR;
    // Interlaced images are written in the pass order the reader undoes.
    std::vector<int> order;
    if (s.interlace) {
      // For 11 rows the passes give 0 8, then 4, then 2 6 10, then 1 3 5 7 9.
      const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; p++)
        for (int y = start[p]; y < s.height; y += step[p]) order.push_back(y);
    } else {
      for (int y = 0; y < s.height; y++) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(s.indices.begin() + y * s.width,
                                     s.indices.begin() + (y + 1) * s.width);
      ok = ok && EGifPutLine(gif, line.data(), s.width) != GIF_ERROR;
    }
  };
  frame();
  if (s.second_frame) frame();
  GifFreeMapObject(map);
  // The close stands on the left of the && so that the handle is released even after a failed
  // write.
  return EGifCloseFile(gif, &error) != GIF_ERROR && ok;
}

}  // namespace fixtures
