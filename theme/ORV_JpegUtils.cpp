// JPEG files: decoding with colour quantisation, and reading into a pixmap.
#include "theme/ORV_JpegUtils.hpp"

#include <csetjmp>
#include <cstdio>
#include <memory>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "core/ORV_Error.hpp"

namespace {

// Carries the jump target and the message text from the point of failure back to ORV_DecodeJpeg.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer is also ours
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Kept on the heap and reached only through a pointer that does not change
// after setjmp, so nothing the jump skips needs a destructor or goes stale.
struct JpegState {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  std::vector<unsigned char> indices;
};

// Corrupt-data warnings would go to stderr; the result already tells.
void Silent(j_common_ptr) {}

// Runs under the caller's setjmp. Its own checks fill in the message and return false, while an
// error inside libjpeg leaves by longjmp and never returns here.
bool Decode(JpegState* st, FILE* file, ORV_ImageData* image, unsigned long max_pixels) {
  jpeg_decompress_struct* cinfo = &st->cinfo;
  jpeg_create_decompress(cinfo);
  jpeg_stdio_src(cinfo, file);
  jpeg_read_header(cinfo, TRUE);
  // Has to follow jpeg_read_header, which sets the defaults, and precede the start. It makes the
  // output one colormap index per pixel, so a row takes w bytes.
  cinfo->quantize_colors = TRUE;
  // Makes the output size known before decompression starts, so the limits are applied before the
  // index buffer is allocated.
  jpeg_calc_output_dimensions(cinfo);
  const unsigned long w = cinfo->output_width, h = cinfo->output_height;
  if (w == 0 || h == 0 || w > ORV_MAX_IMAGE_SIDE || h > ORV_MAX_IMAGE_SIDE ||
      w * h > max_pixels) {
    snprintf(st->error.message, sizeof st->error.message, "Image too large : %lux%lu", w, h);
    return false;
  }
  try {
    st->indices.resize(w * h);
  } catch (const std::bad_alloc&) {
    snprintf(st->error.message, sizeof st->error.message, "Not enough memory");
    return false;
  }
  jpeg_start_decompress(cinfo);
  while (cinfo->output_scanline < cinfo->output_height) {
    // libjpeg advances output_scanline with each row it delivers; at w = 100, row 3 starts at
    // index 300.
    JSAMPROW row = &st->indices[static_cast<size_t>(cinfo->output_scanline) * w];
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) {
      snprintf(st->error.message, sizeof st->error.message, "Truncated JPEG data");
      return false;
    }
  }
  const int ncolors = cinfo->actual_number_of_colors;
  const int components = cinfo->out_color_components;
  if (ncolors < 1 || ncolors > 256 || !cinfo->colormap) {
    snprintf(st->error.message, sizeof st->error.message, "No colour map");
    return false;
  }
  image->width = static_cast<unsigned>(w);
  image->height = static_cast<unsigned>(h);
  image->colors.resize(ncolors);
  for (int i = 0; i < ncolors; i++) {
    const int r = cinfo->colormap[0][i];
    // Greyscale output has a single component, which then serves as red, green and blue.
    const int g = components >= 3 ? cinfo->colormap[1][i] : r;
    const int b = components >= 3 ? cinfo->colormap[2][i] : r;
    char text[8];
    snprintf(text, sizeof text, "#%02x%02x%02x", r & 0xff, g & 0xff, b & 0xff);
    image->colors[i] = text;
  }
  image->pixels.assign(st->indices.begin(), st->indices.end());
  // Finishing releases the colormap, so the colours are copied first. If this call jumps, ok is
  // still false in the caller and the filled image is cleared again.
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

// libjpeg expects this handler not to return. The text is formatted before the jump, while the
// failing state is still intact.
void ORV_error_exit(j_common_ptr cinfo) {
  ErrorManager* e = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  longjmp(e->jump, 1);
}

int ORV_DecodeJpeg(FILE* file, ORV_ImageData* image, std::string* error,
                   unsigned long max_pixels) {
  std::unique_ptr<JpegState> st(new JpegState{});
  // The handlers must be in place before Decode creates the decompressor, as creation can already
  // report an error.
  st->cinfo.err = jpeg_std_error(&st->error.pub);
  st->error.pub.error_exit = ORV_error_exit;
  st->error.pub.output_message = Silent;
  // Read after a possible longjmp, so it is volatile to keep its value reliable.
  volatile bool ok = false;
  if (setjmp(st->error.jump) == 0) ok = Decode(st.get(), file, image, max_pixels);
  // Reached after success, a false return or a jump, so the library's memory is released in each
  // case.
  jpeg_destroy_decompress(&st->cinfo);
  if (!ok) {
    *image = ORV_ImageData{};
    if (error) *error = st->error.message;
    return -1;
  }
  return 0;
}

int ORV_ReadJpeg(ORV_Display* d, const std::string& path, Pixmap* pixmap, Pixmap* mask,
                int* width, int* height, std::vector<unsigned long>* pixels) {
  // Passes null where the GIF reader gives its own failure text.
  return ORV_ReadDecoded(d, path, ORV_DecodeJpeg, nullptr, pixmap, mask, width, height, pixels);
}
