// GIF files: the first image with its transparent index, read into a pixmap.
#include "theme/ORV_GifUtils.hpp"

#include <gif_lib.h>

#include <cstdio>

#include "core/ORV_Error.hpp"

namespace {

// Read callback for giflib: UserData is the FILE given to DGifOpen, and a short count tells the
// library that the data ran out.
int ReadFromFile(GifFileType* gif, GifByteType* buffer, int length) {
  return static_cast<int>(fread(buffer, 1, length, static_cast<FILE*>(gif->UserData)));
}

// Closes the decoder on each return path of ORV_DecodeGif, including the one where the open failed
// and gif is null.
struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    int error;
    if (gif) DGifCloseFile(gif, &error);
  }
};

// Returns false in every case, so a caller can report and leave in one statement. GifErrorString
// gives null for a code it does not know, hence the generic text.
bool Fail(std::string* error, int code) {
  if (error) {
    const char* text = GifErrorString(code);
    *error = text ? text : "GIF error";
  }
  return false;
}

// Reads records up to and including the first image. The image descriptor
// is checked against the limits before its raster is allocated, which the
// library's whole-file read would not do.
bool DecodeFirstImage(GifFileType* gif, ORV_ImageData* image, std::string* error,
                      unsigned long max_pixels) {
  // Stays -1 until a graphic control extension names an index; the first one to do so wins.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return Fail(error, gif->Error);
    if (type == TERMINATE_RECORD_TYPE) {
      if (error) *error = "No image";
      return false;
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      // Byte 0 of a block is its length and the data starts at byte 1, so block[4] may be read
      // only when the length is at least 4. Bit 0 of the flags tells whether the index is
      // meaningful.
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return Fail(error, gif->Error);
      // Graphic control: flags, delay (2 bytes), transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && transparent < 0 && block && block[0] >= 4 &&
          (block[1] & 0x01))
        transparent = block[4];
      // The remaining sub-blocks have to be read until null, or the next record type would be
      // taken from the middle of this extension.
      while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return Fail(error, gif->Error);
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return Fail(error, gif->Error);
    const long w = gif->Image.Width, h = gif->Image.Height;
    // The sides are tested before the product, which keeps w * h small enough to compute.
    if (w <= 0 || h <= 0 || w > static_cast<long>(ORV_MAX_IMAGE_SIDE) ||
        h > static_cast<long>(ORV_MAX_IMAGE_SIDE) ||
        static_cast<unsigned long>(w * h) > max_pixels) {
      if (error) *error = "Image too large";
      return false;
    }
    // An image's own colour map takes precedence over the one shared by the whole file.
    const ColorMapObject* map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    if (!map || map->ColorCount <= 0 || !map->Colors) {
      if (error) *error = "No colour map";
      return false;
    }
    std::vector<GifPixelType> raster(static_cast<size_t>(w * h));
    if (gif->Image.Interlace) {
      // Interlaced rows arrive in four passes. With h = 10 they are rows 0 and 8, then 4, then 2
      // and 6, then the odd ones, and each is stored at its final place.
      static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; pass++)
        for (long y = start[pass]; y < h; y += step[pass])
          if (DGifGetLine(gif, &raster[y * w], static_cast<int>(w)) == GIF_ERROR)
            return Fail(error, gif->Error);
    } else {
      for (long y = 0; y < h; y++)
        if (DGifGetLine(gif, &raster[y * w], static_cast<int>(w)) == GIF_ERROR)
          return Fail(error, gif->Error);
    }

    // Pixels may name entries the colour map lacks; those read as black so
    // that every index stays inside the table.
    int ncolors = map->ColorCount > 256 ? 256 : map->ColorCount;
    // With a map of 4 colours and a pixel of 9 the table grows to 10 entries. Pixels are bytes, so
    // it never exceeds 256.
    for (GifPixelType p : raster)
      if (p >= ncolors) ncolors = p + 1;
    image->width = static_cast<unsigned>(w);
    image->height = static_cast<unsigned>(h);
    image->colors.assign(ncolors, "#000000");
    for (int i = 0; i < ncolors && i < map->ColorCount; i++) {
      char text[8];
      const GifColorType& c = map->Colors[i];
      snprintf(text, sizeof text, "#%02x%02x%02x", c.Red, c.Green, c.Blue);
      image->colors[i] = text;
    }
    // Comes after the palette copy, which would otherwise overwrite "None". An index past the
    // table is used by no pixel and can be ignored.
    if (transparent >= 0 && transparent < ncolors) image->colors[transparent] = "None";
    image->pixels.assign(raster.begin(), raster.end());
    return true;
  }
}

}  // namespace

int ORV_DecodeGif(FILE* file, ORV_ImageData* image, std::string* error,
                  unsigned long max_pixels) {
  int code = 0;
  GifCloser closer{DGifOpen(file, ReadFromFile, &code)};
  if (!closer.gif) {
    Fail(error, code);
    return -1;
  }
  // A failed decode resets the whole image, so nothing the caller had in it survives.
  if (!DecodeFirstImage(closer.gif, image, error, max_pixels)) {
    *image = ORV_ImageData{};
    return -1;
  }
  return 0;
}

int ORV_ReadGif(ORV_Display* d, const std::string& path, Pixmap* pixmap, Pixmap* mask,
                int* width, int* height, std::vector<unsigned long>* pixels) {
  return ORV_ReadDecoded(d, path, ORV_DecodeGif, "Unable to read GIF file %s\n",
                         pixmap, mask, width, height, pixels);
}
