// Image decoding and palette conversion, without a display.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>

#include <zlib.h>

#include "image_fixtures.hpp"
#include "theme/ORV_XpmUtils.hpp"

namespace {

using fixtures::Rgba;

// RGBA pixels as rows for the converter.
struct Rows {
  std::vector<unsigned char> bytes;
  std::vector<const unsigned char*> rows;
  // The row pointers point into bytes, so every pixel is appended before the first pointer is
  // taken; a later growth of the vector would leave them dangling. A copied Rows would still point
  // into the original.
  explicit Rows(const Rgba& img) {
    for (uint32_t p : img.pixels)
      bytes.insert(bytes.end(), {static_cast<unsigned char>(p >> 24),
                                 static_cast<unsigned char>(p >> 16),
                                 static_cast<unsigned char>(p >> 8),
                                 static_cast<unsigned char>(p)});
    for (int y = 0; y < img.height; y++) rows.push_back(&bytes[static_cast<size_t>(y) * img.width * 4]);
  }
};

ORV_ImageData Convert(const Rgba& img) {
  Rows r(img);
  ORV_ImageData out;
  ORV_PngToXpmImage(r.rows.data(), img.width, img.height, &out);
  return out;
}

std::string Hex(uint32_t rgba) {
  // Seven characters and the terminator fill the buffer exactly. Alpha plays no part in the text.
  char t[8];
  snprintf(t, sizeof t, "#%02x%02x%02x", rgba >> 24, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff);
  return t;
}

// 256 distinct opaque colours in a 16x16 picture.
Rgba Distinct256() {
  Rgba img = fixtures::Filled(16, 16, 0);
  // Red equals i, which alone makes the colours distinct; i = 200 gives #c83764. Black is not
  // among them, which the test for the 257th entry relies on.
  for (int i = 0; i < 256; i++) img.pixels[i] = (uint32_t(i) << 24) | (uint32_t(255 - i) << 16) | (uint32_t(i / 2) << 8) | 0xff;
  return img;
}

// Pixels are numbered along the rows, so the expected list reads (0,0), (1,0), (2,0), then the
// second row. Every pixel with alpha 0 shares the one None entry whatever its colour, and the last
// pixel returns to entry 0.
TEST(PngToXpm, ExactPaletteInOrderOfFirstAppearance) {
  Rgba img = fixtures::Filled(3, 2, 0x102030ff);
  img.At(1, 0) = 0xff000000;  // transparent red
  img.At(2, 0) = 0x00ff00ff;
  img.At(0, 1) = 0x0000ff00;  // transparent blue: the same entry
  img.At(1, 1) = 0xff0000ff;  // opaque red: its own entry
  const ORV_ImageData out = Convert(img);
  EXPECT_EQ((std::vector<std::string>{"#102030", "None", "#00ff00", "#ff0000"}), out.colors);
  EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 1, 3, 0}), out.pixels);
}

// The alpha here is 1 out of 255: only a value of exactly 0 is expected to give None.
TEST(PngToXpm, PartialAlphaIsOpaque) {
  Rgba img = fixtures::Filled(2, 1, 0x11223301);
  const ORV_ImageData out = Convert(img);
  EXPECT_EQ((std::vector<std::string>{"#112233"}), out.colors);
}

// The limit is inclusive: with 256 entries each pixel still has its own colour, in order of
// appearance.
TEST(PngToXpm, Exactly256ColoursStayExact) {
  const ORV_ImageData out = Convert(Distinct256());
  ASSERT_EQ(256u, out.colors.size());
  for (int i = 0; i < 256; i++) {
    EXPECT_EQ(static_cast<unsigned>(i), out.pixels[i]);
    EXPECT_EQ(Hex(Distinct256().pixels[i]), out.colors[i]);
  }
}

TEST(PngToXpm, A257thEntryGivesTheFixedTable) {
  Rgba img = Distinct256();
  img.height = 17;
  // The width stays 16, so the longer vector simply adds a row. It is opaque black, a colour the
  // first 256 lack, and this alone passes the limit before the transparent pixel is counted.
  img.pixels.resize(17 * 16, 0x000000ff);
  img.At(5, 16) = 0x12345600;  // one transparent pixel more
  const ORV_ImageData out = Convert(img);
  ASSERT_EQ(256u, out.colors.size());
  EXPECT_EQ("None", out.colors[255]);
  // Index 16 * 16 + 5 is the transparent pixel at (5, 16), the only one allowed to use entry 255.
  EXPECT_EQ(255u, out.pixels[16 * 16 + 5]);
  for (size_t k = 0; k < out.pixels.size(); k++)
    if (k != 16 * 16 + 5) {
      EXPECT_NE(255u, out.pixels[k]) << k;
    }
  // Black was counted, so its cube entry keeps its colour and takes it.
  EXPECT_EQ("#000000", out.colors[0]);
  EXPECT_EQ(0u, out.pixels[16 * 16]);
}

// When the pixels crowd into one cube cell, the new colours run out of free
// slots and the last ones are written into entry 255: here it ends as
// #fe0000, the very colour of many opaque pixels, which must still not take
// the transparent index.
TEST(PngToXpm, OpaquePixelsNeverTakeTheTransparentEntry) {
  Rgba img = fixtures::Filled(64, 8, 0xfe0000ff);
  // Red runs from 204 to 253 and green from 0 to 5, which makes 300 different colours. The
  // remaining 212 pixels keep #fe0000, so there are 301 colours in all and the exact palette
  // cannot be used.
  for (int i = 0; i < 300; i++) img.pixels[i] = (uint32_t(204 + i % 50) << 24) | (uint32_t(i / 50) << 16) | 0xff;
  const ORV_ImageData out = Convert(img);
  ASSERT_EQ(256u, out.colors.size());
  for (unsigned p : out.pixels) ASSERT_NE(255u, p);
  // Pixel 511 is the last one and still has the background colour. Its exact match sits in the
  // forbidden entry, so it must settle for #ff0000, one step of red away.
  EXPECT_EQ("#ff0000", out.colors[out.pixels[511]]);  // the nearest of the rest
}

// The rows show 25 being added and capped at 255. From 204 red goes to 229 and the rest stays;
// from 240 it is capped at 255 and the next channel rises too, 10 to 35. White has nowhere to go
// and stays as it is.
TEST(PngToXpm, NewColourRule) {
  struct Row {
    int in[3], out[3];
  } rows[] = {
      {{255, 255, 0}, {255, 255, 25}},  {{204, 0, 0}, {229, 0, 0}},
      {{240, 10, 10}, {255, 35, 10}},   {{240, 240, 10}, {255, 255, 35}},
      {{255, 255, 255}, {255, 255, 255}},
  };
  for (const Row& r : rows) {
    // The function changes its arguments in place, so it works on a copy and the table row stays
    // intact.
    int c[3] = {r.in[0], r.in[1], r.in[2]};
    ORV_PngNextColor(&c[0], &c[1], &c[2]);
    EXPECT_EQ(r.out[0], c[0]);
    EXPECT_EQ(r.out[1], c[1]);
    EXPECT_EQ(r.out[2], c[2]);
  }
}

// The fallback is 2.2. It is expected for missing and unparsable text and also for numbers that
// parse but make no usable gamma: zero, negatives, nan, inf, 200 and 1e-9.
TEST(ScreenGamma, UnusableValuesFallBack) {
  struct Row {
    const char* value;
    double gamma;
  } rows[] = {
      {nullptr, 2.2}, {"", 2.2},      {"1.8", 1.8}, {"1", 1.0},   {"0", 2.2},  {"-1", 2.2},
      {"abc", 2.2},   {"nan", 2.2},   {"inf", 2.2}, {"200", 2.2}, {"1e-9", 2.2},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(r.gamma, ORV_ScreenGamma(r.value)) << (r.value ? r.value : "null");
}

// The codes are 0 for XPM, 1 for JPEG, 2 for GIF, 3 for PNG and -1 for anything else. A signature
// cut short, such as GIF8 or an XPM comment without its end, counts as unknown.
TEST(ImageFormat, Signatures) {
  struct Row {
    std::string bytes;
    int format;
  } rows[] = {
      {"\xFF\xD8\xFF\xE0\x00\x10JFIF", 1}, {"\xFF\xD8\xFF\xE1\x00\x10" "Exif", -1},
      {"GIF87a....", 2},                   {"GIF89a", 2},
      {"GIF8", -1},                        {"\x89PNG\r\n\x1a\n", 3},
      {"/* XPM */\n", 0},                  {"/* XPM", -1},
      {"", -1},                            {"BM......", -1},
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.format, ORV_ImageFormatOf(reinterpret_cast<const unsigned char*>(r.bytes.data()),
                                          r.bytes.size()))
        << r.bytes;
}

// Width and height are the first two numbers of the first string after the brace, with C comments
// and blanks skipped on the way. A number too large for unsigned is expected as 0xffffffff rather
// than wrapped, so a size check on it can still refuse the image.
TEST(XpmHeader, DeclaredSize) {
  struct Row {
    const char* text;
    int result;
    unsigned w, h;
  } rows[] = {
      {"/* XPM */\nstatic char *x[] = {\n\"16 8 2 1\",", 0, 16, 8},
      {"/* XPM */\n/* a comment */ static char * x [] = {\n/* values */\n\"  3\t4 1 1 0 0\"", 0, 3, 4},
      {"/* XPM */\nstatic char *x[] = {\"99999999999999 2 1 1\"", 0, 0xffffffffu, 2},
      {"/* XPM */\nstatic char *x[] = {\"12\"", -1, 0, 0},
      {"/* XPM */\nstatic char *x[] = {\"a b\"", -1, 0, 0},
      {"/* XPM */\nno brace \"1 1 1 1\"", -1, 0, 0},
  };
  for (const Row& r : rows) {
    // Reset for each row, so that no value from the row before can satisfy the checks.
    unsigned w = 0, h = 0;
    EXPECT_EQ(r.result, ORV_XpmHeaderSize(r.text, strlen(r.text), &w, &h)) << r.text;
    if (r.result == 0) {
      EXPECT_EQ(r.w, w) << r.text;
      EXPECT_EQ(r.h, h) << r.text;
    }
  }
}

// ---- Decoders over generated files ----

class Decode : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the template must be a writable
    // array. Each test gets a directory of its own, which lets them reuse names such as a.png.
    char t[] = "/tmp/orv-images-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(t));
    dir = t;
  }
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
  std::string Path(const char* name) const { return dir + "/" + name; }

  using Decoder = int (*)(FILE*, ORV_ImageData*, std::string*, unsigned long);
  // The three decoders share one signature, so a single helper opens, decodes and closes for all
  // of them. A file that cannot be opened gives -2, which cannot be mistaken for a decoder's -1.
  // Without an error string from the caller, the message goes into a local one and is dropped.
  int Run(Decoder decode, const std::string& path, ORV_ImageData* out, std::string* error = nullptr,
          unsigned long max_pixels = ORV_MAX_IMAGE_PIXELS) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return -2;
    std::string e;
    const int r = decode(f, out, error ? error : &e, max_pixels);
    fclose(f);
    return r;
  }
  // The colour of pixel (x, y) as the image's table gives it.
  static std::string ColourAt(const ORV_ImageData& im, unsigned x, unsigned y) {
    // Both lookups use at(), so an index outside the picture or the table throws and fails the
    // test instead of reading stray memory.
    return im.colors.at(im.pixels.at(static_cast<size_t>(y) * im.width + x));
  }
};

TEST_F(Decode, PngEncodings) {
  Rgba img = fixtures::Filled(9, 7, 0x000000ff);
  // Three areas: white on the left, transparent 0x55 grey at the top right, opaque 0xaa grey below
  // it. These greys are exact 2-bit levels, so Gray2 keeps them. Rgb16 and Gray2 carry no alpha,
  // which is why their top right is #555555 and not None.
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 9; x++) img.At(x, y) = x < 4 ? 0xffffffff : (y < 3 ? 0x55555500 : 0xaaaaaaff);
  struct Row {
    fixtures::PngKind kind;
    bool interlace;
    std::string left, top_right, bottom_right;
  } rows[] = {
      {fixtures::PngKind::Rgba8, false, "#ffffff", "None", "#aaaaaa"},
      {fixtures::PngKind::Rgba8, true, "#ffffff", "None", "#aaaaaa"},
      {fixtures::PngKind::Rgb16, false, "#ffffff", "#555555", "#aaaaaa"},
      {fixtures::PngKind::Gray2, true, "#ffffff", "#555555", "#aaaaaa"},
      {fixtures::PngKind::GrayAlpha8, false, "#ffffff", "None", "#aaaaaa"},
      {fixtures::PngKind::PaletteTrns, false, "#ffffff", "None", "#aaaaaa"},
  };
  for (const Row& r : rows) {
    // Names the failing row in one number: Gray2 with interlacing is 2 * 2 + 1 = 5.
    SCOPED_TRACE(static_cast<int>(r.kind) * 2 + r.interlace);
    ASSERT_TRUE(fixtures::WritePng(Path("a.png"), img, r.kind, r.interlace));
    ORV_ImageData out;
    ASSERT_EQ(0, Run(ORV_DecodePng, Path("a.png"), &out));
    EXPECT_EQ(9u, out.width);
    EXPECT_EQ(7u, out.height);
    EXPECT_EQ(r.left, ColourAt(out, 0, 6));
    EXPECT_EQ(r.top_right, ColourAt(out, 8, 0));
    EXPECT_EQ(r.bottom_right, ColourAt(out, 8, 6));
  }
}

// The file states gamma 1.0, and the screen value comes from SCREEN_GAMMA. Missing or unusable
// settings must act like 2.2, where 128 rises to about 186.
TEST_F(Decode, PngGammaFromFileAndEnvironment) {
  Rgba img = fixtures::Filled(2, 2, 0x808080ff);
  ASSERT_TRUE(fixtures::WritePng(Path("g.png"), img, fixtures::PngKind::Rgba8, false, 1.0));
  struct Row {
    const char* env;
    bool changed;
  } rows[] = {{nullptr, true}, {"garbage", true}, {"-3", true}, {"1.0", false}};
  for (const Row& r : rows) {
    if (r.env) setenv("SCREEN_GAMMA", r.env, 1); else unsetenv("SCREEN_GAMMA");
    ORV_ImageData out;
    ASSERT_EQ(0, Run(ORV_DecodePng, Path("g.png"), &out)) << (r.env ? r.env : "unset");
    // File gamma 1.0 on a 2.2 screen lifts mid grey; on a 1.0 screen it stays.
    EXPECT_EQ(r.changed, ColourAt(out, 0, 0) != "#808080") << (r.env ? r.env : "unset") << ColourAt(out, 0, 0);
  }
  // The environment belongs to the whole process, so the setting is removed before other tests
  // decode PNG files.
  unsetenv("SCREEN_GAMMA");
}

TEST_F(Decode, PngAncillaryChunksAreSkipped) {
  ASSERT_TRUE(fixtures::WritePng(Path("t.png"), fixtures::Filled(3, 3, 0x204060ff), fixtures::PngKind::Rgba8,
                                 false, 0, "made by the tests"));
  // Proves that the text chunk really is in the file; without it the decode below would pass while
  // testing nothing.
  ASSERT_NE(std::string::npos, fixtures::ReadFile(Path("t.png")).find("tEXt"));
  ORV_ImageData out;
  ASSERT_EQ(0, Run(ORV_DecodePng, Path("t.png"), &out));
  EXPECT_EQ((std::vector<std::string>{"#204060"}), out.colors);
}

TEST_F(Decode, DamagedPngFails) {
  Rgba img = fixtures::Filled(40, 40, 0x336699ff);
  // The multiplication scatters the colours so that they compress badly, which keeps the file long
  // enough for a cut at half its size to fall in the image data. The mask leaves alpha at 0xff.
  for (int i = 0; i < 1600; i++) img.pixels[i] ^= (i * 2654435761u) & 0xffffff00;
  ASSERT_TRUE(fixtures::WritePng(Path("ok.png"), img));
  const std::string bytes = fixtures::ReadFile(Path("ok.png"));
  // IHDR claiming 30000 x 30000 (within the side limit, above the pixel limit).
  std::string huge = bytes;
  const unsigned char dims[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};
  // Width starts at byte 16, after 8 bytes of signature, 4 of length and 4 of chunk type; 0x7530
  // is 30000.
  memcpy(&huge[16], dims, 8);
  // The checksum covers the type and the 13 data bytes, 17 from byte 12, and is stored big-endian
  // at byte 29. It is recomputed so that the file is refused for its size and not for a bad
  // checksum.
  const uint32_t crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(&huge[12]), 17);
  for (int i = 0; i < 4; i++) huge[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
  // The cuts leave the bare signature, 60 bytes, half the file, and everything except the closing
  // 12-byte IEND chunk. Even that last one must fail and leave no pixels behind.
  const std::string cases[] = {bytes.substr(0, 8), bytes.substr(0, 60), bytes.substr(0, bytes.size() / 2),
                               bytes.substr(0, bytes.size() - 12), huge};
  for (const std::string& c : cases) {
    ASSERT_TRUE(fixtures::WriteFile(Path("bad.png"), c));
    ORV_ImageData out;
    std::string error;
    EXPECT_EQ(-1, Run(ORV_DecodePng, Path("bad.png"), &out, &error)) << c.size();
    EXPECT_EQ("Unable to read PNG file\n", error);
    EXPECT_TRUE(out.pixels.empty());
  }
}

TEST_F(Decode, JpegColourAndGrey) {
  Rgba img = fixtures::Filled(32, 16, 0xff0000ff);
  for (int y = 0; y < 16; y++)
    for (int x = 16; x < 32; x++) img.At(x, y) = 0x0000ffff;
  for (bool gray : {false, true}) {
    ASSERT_TRUE(fixtures::WriteJpeg(Path("a.jpg"), img, gray));
    ORV_ImageData out;
    ASSERT_EQ(0, Run(ORV_DecodeJpeg, Path("a.jpg"), &out));
    EXPECT_EQ(32u, out.width);
    EXPECT_EQ(16u, out.height);
    ASSERT_LE(out.colors.size(), 256u);
    unsigned r, g, b;
    // JPEG is lossy, so the checks are ranges, taken at (4, 8), well away from the colour edge at
    // x = 16. A table entry of None would not scan as three numbers and stops the test here.
    ASSERT_EQ(3, sscanf(ColourAt(out, 4, 8).c_str(), "#%2x%2x%2x", &r, &g, &b));
    if (gray) {
      EXPECT_TRUE(r == g && g == b) << ColourAt(out, 4, 8);
    } else {
      EXPECT_GT(r, 200u);
      EXPECT_LT(b, 60u);
    }
    for (const std::string& c : out.colors) EXPECT_NE("None", c);
  }
}

TEST_F(Decode, DamagedJpegFailsWithTheLibraryMessage) {
  Rgba img = fixtures::Filled(64, 64, 0x123456ff);
  ASSERT_TRUE(fixtures::WriteJpeg(Path("ok.jpg"), img));
  const std::string bytes = fixtures::ReadFile(Path("ok.jpg"));
  for (const std::string& c : {bytes.substr(0, 4), bytes.substr(0, 100), std::string("\xFF\xD8\xFF\xE0garbage")}) {
    ASSERT_TRUE(fixtures::WriteFile(Path("bad.jpg"), c));
    ORV_ImageData out;
    std::string error;
    EXPECT_EQ(-1, Run(ORV_DecodeJpeg, Path("bad.jpg"), &out, &error)) << c.size();
    EXPECT_FALSE(error.empty());
  }
  ORV_ImageData out;
  std::string error;
  // The undamaged file has 4096 pixels and the limit is 4032, so only the size can be the reason
  // for this failure.
  EXPECT_EQ(-1, Run(ORV_DecodeJpeg, Path("ok.jpg"), &out, &error, 64 * 63));
  EXPECT_EQ("Image too large : 64x64", error);
}

fixtures::GifSpec Checker() {
  fixtures::GifSpec s;
  s.width = 5;
  s.height = 11;
  s.colors = {0xff0000, 0x00ff00, 0x0000ff};
  // The pattern moves by one with each row, so neighbouring rows differ and rows put back in the
  // wrong order show up. Eleven rows give each of the four interlace passes something to carry.
  for (int y = 0; y < s.height; y++)
    for (int x = 0; x < s.width; x++) s.indices.push_back(static_cast<unsigned char>((x + y) % 3));
  return s;
}

// Three colours are written as a map of four, hence the black fourth entry in each expected table.
// Transparency renames an entry to None but leaves the pixel indices alone, so one pixel check
// serves all rows. With two frames the result must still hold a single picture's worth of pixels.
TEST_F(Decode, GifVariants) {
  struct Row {
    const char* what;
    void (*change)(fixtures::GifSpec&);
    std::vector<std::string> colors;
  } rows[] = {
      {"plain", [](fixtures::GifSpec&) {}, {"#ff0000", "#00ff00", "#0000ff", "#000000"}},
      {"transparent", [](fixtures::GifSpec& s) { s.transparent = 1; },
       {"#ff0000", "None", "#0000ff", "#000000"}},
      {"interlaced", [](fixtures::GifSpec& s) { s.interlace = true; },
       {"#ff0000", "#00ff00", "#0000ff", "#000000"}},
      {"local map", [](fixtures::GifSpec& s) { s.local_map = true; s.transparent = 2; },
       {"#ff0000", "#00ff00", "None", "#000000"}},
      {"two frames", [](fixtures::GifSpec& s) { s.second_frame = true; },
       {"#ff0000", "#00ff00", "#0000ff", "#000000"}},
  };
  for (const Row& r : rows) {
    fixtures::GifSpec s = Checker();
    r.change(s);
    ASSERT_TRUE(fixtures::WriteGif(Path("a.gif"), s)) << r.what;
    ORV_ImageData out;
    ASSERT_EQ(0, Run(ORV_DecodeGif, Path("a.gif"), &out)) << r.what;
    EXPECT_EQ(r.colors, out.colors) << r.what;
    EXPECT_EQ(5u, out.width);
    EXPECT_EQ(11u, out.height);
    std::vector<unsigned> expected(s.indices.begin(), s.indices.end());
    EXPECT_EQ(expected, out.pixels) << r.what;
  }
}

TEST_F(Decode, GifPixelsBeyondTheColourMapStayInTheTable) {
  // Written by hand: the library's writer masks pixels to the map's size.
  // 3 x 1 pixels 9, 1, 1 with a 4-entry map; LZW codes 16 9 1 1 17, 5 bits each.
  const std::string gif("GIF89a\x03\x00\x01\x00\x81\x00\x00"
                        "\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff"
                        ",\x00\x00\x00\x00\x03\x00\x01\x00\x00"
                        "\x04\x04\x30\x85\x10\x01\x00;",
                        43);
  ASSERT_TRUE(fixtures::WriteFile(Path("a.gif"), gif));
  ORV_ImageData out;
  ASSERT_EQ(0, Run(ORV_DecodeGif, Path("a.gif"), &out));
  // The table must reach the highest index used, so pixel 9 stretches it from 4 entries to 10, the
  // added ones black.
  ASSERT_EQ(10u, out.colors.size());
  EXPECT_EQ((std::vector<unsigned>{9, 1, 1}), out.pixels);
  EXPECT_EQ("#00ff00", out.colors[1]);
  EXPECT_EQ("#000000", out.colors[9]);
}

TEST_F(Decode, DamagedGifFails) {
  fixtures::GifSpec s = Checker();
  ASSERT_TRUE(fixtures::WriteGif(Path("ok.gif"), s));
  const std::string bytes = fixtures::ReadFile(Path("ok.gif"));
  std::string wide = bytes;  // image descriptor claiming 30000 x 30000
  // The first comma is the image separator, since no byte of this file's header or colour map has
  // that value. Width and height follow at offsets 5 and 7, low byte first, so 0x30 0x75 reads as
  // 30000.
  const size_t desc = bytes.find(',');
  ASSERT_NE(std::string::npos, desc);
  wide[desc + 5] = '\x30'; wide[desc + 6] = '\x75'; wide[desc + 7] = '\x30'; wide[desc + 8] = '\x75';
  // The cases are a bare signature, a signature followed by junk, a file without its last 8 bytes,
  // and the oversized descriptor. Each must leave the output without pixels.
  for (const std::string& c : {std::string("GIF89a"), std::string("GIF89a garbage that is not a gif"),
                               bytes.substr(0, bytes.size() - 8), wide}) {
    ASSERT_TRUE(fixtures::WriteFile(Path("bad.gif"), c));
    ORV_ImageData out;
    EXPECT_EQ(-1, Run(ORV_DecodeGif, Path("bad.gif"), &out)) << c.size();
    EXPECT_TRUE(out.pixels.empty());
  }
}

}  // namespace
