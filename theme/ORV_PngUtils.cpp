// PNG files: decoding to RGBA, the palette conversion, reading into a pixmap.
#include "theme/ORV_PngUtils.hpp"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "core/ORV_Error.hpp"

namespace {

// Kept on the heap behind a pointer fixed before setjmp, so a jump out of
// libpng leaves nothing indeterminate and skips no destructor.
struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop end = nullptr;
  std::vector<unsigned char> data;
  std::vector<png_bytep> rows;
  ~PngState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
  }
};

[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Decodes up to the rows; everything here may end in a jump to the caller's
// setjmp, so it holds no object with a destructor.
void DecodeRows(PngState* st, FILE* file, unsigned long max_pixels) {
  png_structp png = st->png;
  png_infop info = st->info;
  png_init_io(png, file);
  png_set_user_limits(png, ORV_MAX_IMAGE_SIDE, ORV_MAX_IMAGE_SIDE);
  // Only the header, palette, transparency, gamma and data chunks matter.
  // libpng buffers a text or profile chunk whole, at whatever length it
  // claims, so the others are skipped unread.
  static const png_byte skipped[] =
      "bKGD\0cHRM\0eXIf\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
      "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, sizeof skipped / 5);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);
  png_uint_32 width, height;
  int bit_depth, color_type;
  png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
  if (static_cast<unsigned long>(width) * height > max_pixels) png_error(png, "too large");

  const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (bit_depth < 8) png_set_packing(png);
  if (bit_depth == 16) png_set_strip_16(png);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (has_trns) png_set_tRNS_to_alpha(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (!(color_type & PNG_COLOR_MASK_ALPHA) && !has_trns)
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);

  double file_gamma = 0;
  if (!png_get_gAMA(png, info, &file_gamma) || !(file_gamma > 0)) file_gamma = 0.45455;
  png_set_gamma(png, ORV_ScreenGamma(getenv("SCREEN_GAMMA")), file_gamma);

  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
    png_error(png, "unexpected row size");
  // The vectors live in *st, outside the jump's reach; allocation failure
  // is turned into a libpng error so the one cleanup path handles it.
  bool allocated = true;
  try {
    st->data.resize(static_cast<size_t>(width) * 4 * height);
    st->rows.resize(height);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < height; y++) st->rows[y] = &st->data[static_cast<size_t>(y) * width * 4];
  png_read_image(png, st->rows.data());
  png_read_end(png, info);
}

}  // namespace

double ORV_ScreenGamma(const char* value) {
  if (!value || !*value) return 2.2;
  char* end = nullptr;
  const double g = strtod(value, &end);
  // libpng takes doubles from 128 up as fixed-point values and refuses what
  // rounds to 0 in its 1/100000 units.
  if (end == value || !std::isfinite(g) || g < 0.00001 || g >= 128) return 2.2;
  return g;
}

void ORV_PngNextColor(int* red, int* green, int* blue) {
  *red += 25;
  if (*red > 255) {
    *red = 255;
    *green += 25;
    if (*green > 255) {
      *green = 255;
      *blue += 25;
      if (*blue > 255) *blue = 255;
    }
  }
}

void ORV_PngToXpmImage(const unsigned char* const* rows, int width, int height,
                       ORV_ImageData* image) {
  image->width = width > 0 ? width : 0;
  image->height = height > 0 ? height : 0;
  image->colors.clear();
  image->pixels.assign(static_cast<size_t>(image->width) * image->height, 0);
  if (image->pixels.empty()) return;

  // Exact palette, in order of first appearance; one entry for every
  // transparent pixel whatever its colour.
  {
    std::unordered_map<unsigned, unsigned> entries;
    int transparent = -1;
    bool exact = true;
    size_t k = 0;
    for (int y = 0; y < height && exact; y++) {
      const unsigned char* p = rows[y];
      for (int x = 0; x < width; x++, p += 4, k++) {
        if (p[3] == 0) {
          if (transparent < 0) {
            if (image->colors.size() == 256) {
              exact = false;
              break;
            }
            transparent = static_cast<int>(image->colors.size());
            image->colors.push_back("None");
          }
          image->pixels[k] = transparent;
          continue;
        }
        const unsigned key = (p[0] << 16) | (p[1] << 8) | p[2];
        auto it = entries.find(key);
        if (it == entries.end()) {
          if (image->colors.size() == 256) {
            exact = false;
            break;
          }
          char text[8];
          snprintf(text, sizeof text, "#%02x%02x%02x", p[0], p[1], p[2]);
          it = entries.emplace(key, static_cast<unsigned>(image->colors.size())).first;
          image->colors.push_back(text);
        }
        image->pixels[k] = it->second;
      }
    }
    if (exact) return;
  }

  // Fixed table: a 6x6x6 cube, then new colours made next to the most used
  // cube entries, in the slots no pixel falls into.
  int r[256] = {}, g[256] = {}, b[256] = {};
  long count[256] = {};
  for (int i = 0; i < 216; i++) {
    r[i] = 51 * (i / 36);
    g[i] = 51 * ((i / 6) % 6);
    b[i] = 51 * (i % 6);
  }
  for (int y = 0; y < height; y++) {
    const unsigned char* p = rows[y];
    for (int x = 0; x < width; x++, p += 4) count[(p[0] / 51) * 36 + (p[1] / 51) * 6 + p[2] / 51]++;
  }
  int new_colors = 39;
  for (int i = 0; i < 216; i++)
    if (count[i] == 0) new_colors++;
  for (int n = 0; n < new_colors; n++) {
    int model = 0;
    for (int i = 1; i < 255; i++)
      if (count[i] > count[model]) model = i;
    count[model] = -1;
    int slot = 255;
    for (int i = 0; i < 255; i++)
      if (count[i] == 0) {
        slot = i;
        break;
      }
    count[slot] = -1;
    r[slot] = r[model];
    g[slot] = g[model];
    b[slot] = b[model];
    ORV_PngNextColor(&r[slot], &g[slot], &b[slot]);
  }
  image->colors.resize(256);
  for (int i = 0; i < 255; i++) {
    char text[8];
    snprintf(text, sizeof text, "#%02x%02x%02x", r[i], g[i], b[i]);
    image->colors[i] = text;
  }
  image->colors[255] = "None";

  // Entry 255 is the transparent one whatever colour the table gave it, so
  // an opaque pixel is matched among the other 255 only; otherwise a pixel
  // near that colour would become a hole in the mask.
  struct Memo {
    unsigned key = ~0u;
    unsigned index = 0;
  };
  std::vector<Memo> memo(4096);
  size_t k = 0;
  for (int y = 0; y < height; y++) {
    const unsigned char* p = rows[y];
    for (int x = 0; x < width; x++, p += 4, k++) {
      if (p[3] == 0) {
        image->pixels[k] = 255;
        continue;
      }
      const unsigned key = (p[0] << 16) | (p[1] << 8) | p[2];
      Memo& m = memo[(key ^ (key >> 12)) & 4095];
      if (m.key != key) {
        long best = -1;
        unsigned best_index = 0;
        for (int i = 0; i < 255; i++) {
          const long dr = p[0] - r[i], dg = p[1] - g[i], db = p[2] - b[i];
          const long dist = dr * dr + dg * dg + db * db;
          if (best < 0 || dist < best) {
            best = dist;
            best_index = i;
          }
        }
        m.key = key;
        m.index = best_index;
      }
      image->pixels[k] = m.index;
    }
  }
}

int ORV_DecodePng(FILE* file, ORV_ImageData* image, std::string* error,
                  unsigned long max_pixels) {
  std::unique_ptr<PngState> st(new PngState);
  st->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!st->png) {
    if (error) *error = "Unable to create PNG read structure\n";
    return -1;
  }
  st->info = png_create_info_struct(st->png);
  st->end = png_create_info_struct(st->png);
  if (!st->info || !st->end) {
    if (error) *error = "Unable to create PNG info structure\n";
    return -1;
  }
  if (setjmp(png_jmpbuf(st->png))) {
    *image = ORV_ImageData{};
    if (error) *error = "Unable to read PNG file\n";
    return -1;
  }
  DecodeRows(st.get(), file, max_pixels);
  png_uint_32 width = png_get_image_width(st->png, st->info);
  png_uint_32 height = png_get_image_height(st->png, st->info);
  ORV_PngToXpmImage(st->rows.data(), static_cast<int>(width), static_cast<int>(height), image);
  return 0;
}

int ORV_ReadPng(ORV_Display* d, const std::string& path, Pixmap* pixmap, Pixmap* mask,
                int* width, int* height, std::vector<unsigned long>* pixels) {
  return ORV_ReadDecoded(d, path, ORV_DecodePng, nullptr, pixmap, mask, width, height, pixels);
}
