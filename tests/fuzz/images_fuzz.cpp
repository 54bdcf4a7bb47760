// Image decoders and the RGBA palette conversion over arbitrary bytes: they
// must fail cleanly or give an image whose every index lies inside its
// colour table, with "None" exactly where the pixels are transparent.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "theme/ORV_XpmUtils.hpp"

namespace {

using Decoder = int (*)(FILE*, ORV_ImageData*, std::string*, unsigned long);

void CheckImage(const ORV_ImageData& image) {
  if (image.width == 0 || image.height == 0 || image.colors.empty() || image.colors.size() > 256 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height)
    __builtin_trap();
  for (unsigned p : image.pixels)
    if (p >= image.colors.size()) __builtin_trap();
}

void Decode(Decoder decode, const uint8_t* data, size_t size) {
  FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!f) return;
  ORV_ImageData image;
  std::string error;
  // A smaller pixel limit keeps each run fast; the checks are the same.
  const int r = decode(f, &image, &error, 1ul << 20);
  fclose(f);
  if (r == 0) CheckImage(image);
}

// Raw RGBA after a width byte: the exact palette for few colours, the fixed
// table for many.
void Convert(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int width = data[0] % 64 + 1;
  const int height = static_cast<int>((size - 1) / 4 / width);
  if (height == 0) return;
  std::vector<const unsigned char*> rows;
  for (int y = 0; y < height; y++) rows.push_back(data + 1 + static_cast<size_t>(y) * width * 4);
  ORV_ImageData image;
  ORV_PngToXpmImage(rows.data(), width, height, &image);
  CheckImage(image);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const bool transparent = rows[y][x * 4 + 3] == 0;
      const bool none = image.colors[image.pixels[static_cast<size_t>(y) * width + x]] == "None";
      if (transparent != none) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (ORV_ImageFormatOf(data, size)) {
    case 1: Decode(ORV_DecodeJpeg, data, size); break;
    case 2: Decode(ORV_DecodeGif, data, size); break;
    case 3: Decode(ORV_DecodePng, data, size); break;
    default:
      // Without a signature the first byte picks the code under test, so
      // mutations of any header still reach every decoder.
      switch (data[0] % 4) {
        case 0: Decode(ORV_DecodeJpeg, data, size); break;
        case 1: Decode(ORV_DecodeGif, data, size); break;
        case 2: Decode(ORV_DecodePng, data, size); break;
        default: Convert(data + 1, size - 1); break;
      }
  }
  return 0;
}
