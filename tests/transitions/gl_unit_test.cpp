// The geometry of the OpenGL transitions, without a display: the visible
// part of a window, the square an icon turns in, the frames to the icon,
// the spin's angles, and the texture made from a captured image.
#include <gtest/gtest.h>  // before the X headers

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <vector>

#include "transitions/ORV_OpenGL.hpp"

namespace {

TEST(GLClip, OnlyThePartOnTheScreenIsCopied) {
  struct Row {
    const char* what;
    int x, y, w, h;
    ORV_GLClip want;
  } rows[] = {
      {"inside", 100, 50, 200, 100, {0, 0, 200, 100}},
      {"off the left", -30, 50, 200, 100, {30, 0, 170, 100}},
      {"off the top", 100, -20, 200, 100, {0, 20, 200, 80}},
      {"off the top-left", -5, -7, 20, 20, {5, 7, 15, 13}},
      // Past the right or bottom edge it stops one pixel short of it.
      {"past the right", 900, 50, 200, 100, {0, 0, 123, 100}},
      {"past the bottom", 100, 700, 200, 100, {0, 0, 200, 67}},
      {"wider than the screen", -10, 0, 1100, 100, {10, 0, 1023, 100}},
      {"touching the right edge", 824, 0, 200, 100, {0, 0, 200, 100}},
      {"wholly off the right", 1100, 0, 50, 50, {0, 0, -77, 50}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ORV_GLClipToScreen(r.x, r.y, r.w, r.h, 1024, 768), r.want);
  }
}

TEST(GLIconSquare, TheDiagonalPlusOne) {
  struct Row {
    int w, h;
    ORV_GLSquare want;
  } rows[] = {
      {48, 48, {68, 10, 10}},  // 1 + 67.88
      {64, 37, {74, 5, 18}},   // 1 + 73.92
      {1, 1, {2, 0, 0}},
      {160, 10, {161, 0, 75}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h));
    EXPECT_EQ(ORV_GLIconSquare(r.w, r.h), r.want);
  }
}

TEST(GLIconFrames, FlatAtTheWindowFirstTurnedOnTheIconLast) {
  // 640 x 480 at 200, 150 going to an icon at 10, 28.
  const std::vector<ORV_GLFrame> f = ORV_GLIconFrames(30, 200, 150, 640, 480, 10, 28);
  ASSERT_EQ(f.size(), 61u);
  EXPECT_FLOAT_EQ(f.front().angle, 0.0f);
  EXPECT_FLOAT_EQ(f.front().scale, 1.0f);
  EXPECT_EQ(f.front().x, 200);
  EXPECT_EQ(f.front().y, 150);
  EXPECT_FLOAT_EQ(f.back().angle, 320.0f);
  EXPECT_FLOAT_EQ(f.back().scale, 0.1f);
  // The quad at a tenth in the middle of the view has its corner on the icon.
  EXPECT_EQ(f.back().x, 10 - 288);
  EXPECT_EQ(f.back().y, 28 - 216);
  EXPECT_FLOAT_EQ(f[30].angle, 160.0f);
  for (size_t i = 1; i < f.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_LT(f[i].scale, f[i - 1].scale);
    EXPECT_GT(f[i].angle, f[i - 1].angle);
  }
  // Without steps only the arrival is drawn; nothing for an empty window.
  const std::vector<ORV_GLFrame> one = ORV_GLIconFrames(0, 200, 150, 640, 480, 10, 28);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FLOAT_EQ(one[0].angle, 320.0f);
  EXPECT_EQ(one[0].x, f.back().x);
  EXPECT_TRUE(ORV_GLIconFrames(30, 0, 0, 0, 10, 10, 28).empty());
}

TEST(GLSpinAngles, WholeDegreesUpToAFullTurn) {
  const std::vector<float> thirty = ORV_GLSpinAngles(30);
  ASSERT_EQ(thirty.size(), 61u);
  for (size_t k = 0; k < thirty.size(); k++) EXPECT_FLOAT_EQ(thirty[k], 6.0f * k);
  const std::vector<float> seven = ORV_GLSpinAngles(7);
  ASSERT_EQ(seven.size(), 15u);
  EXPECT_EQ(std::vector<float>(seven.begin(), seven.begin() + 5),
            (std::vector<float>{0, 25, 51, 77, 102}));
  EXPECT_FLOAT_EQ(seven.back(), 360.0f);
  EXPECT_TRUE(ORV_GLSpinAngles(0).empty());
}

// An image of 2 x 2 pixels of 32 bits, as XGetImage gives it at depth 24
// (made by hand: XCreateImage needs a display).
XImage* TwoByTwo(const unsigned long (&px)[4]) {
  XImage* image = static_cast<XImage*>(calloc(1, sizeof(XImage)));
  image->width = image->height = 2;
  image->format = ZPixmap;
  image->data = static_cast<char*>(calloc(2 * 2, 4));
  image->byte_order = image->bitmap_bit_order = LSBFirst;
  image->bitmap_unit = image->bitmap_pad = image->bits_per_pixel = 32;
  image->depth = 24;
  image->bytes_per_line = 8;
  image->red_mask = 0xff0000, image->green_mask = 0xff00, image->blue_mask = 0xff;
  XInitImage(image);
  for (int i = 0; i < 4; i++) XPutPixel(image, i % 2, i / 2, px[i]);
  return image;
}

TEST(GLImageToRGB, RowsFromTheBottomPaddedAndBlackWhereNothingWasCaptured) {
  // The part captured starts at column 1 of a 3 x 3 picture (the column
  // before it lay off the screen).
  XImage* image = TwoByTwo({0xff0000, 0x00ff00, 0x0000ff, 0x102030});
  std::vector<unsigned char> out(3 * ORV_GLRowBytes(3), 0xee);
  ORV_GLImageToRGB(image, 0xff0000, 0xff00, 0xff, 3, 3, 1, 0, out.data());
  XDestroyImage(image);
  ASSERT_EQ(ORV_GLRowBytes(3), 12);  // 9 bytes of pixels, 3 of padding
  const std::vector<unsigned char> want = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                 // bottom row: nothing captured
      0, 0, 0, 0, 0, 0xff, 0x10, 0x20, 0x30, 0, 0, 0,     // the image's second row
      0, 0, 0, 0xff, 0, 0, 0, 0xff, 0, 0, 0, 0,           // its first row, at the top
  };
  EXPECT_EQ(out, want);
}

TEST(GLImageToRGB, NarrowChannelsAreSpreadOverEightBits) {
  // 5-6-5: full red and green, half blue.
  XImage* image = TwoByTwo({0xf800 | 0x07e0 | 0x10, 0, 0, 0});
  std::vector<unsigned char> out(2 * ORV_GLRowBytes(2));
  ORV_GLImageToRGB(image, 0xf800, 0x07e0, 0x1f, 2, 2, 0, 0, out.data());
  XDestroyImage(image);
  const size_t top = ORV_GLRowBytes(2);
  EXPECT_EQ(out[top + 0], 255);
  EXPECT_EQ(out[top + 1], 255);
  EXPECT_EQ(out[top + 2], 16 * 255 / 31);
}

}  // namespace
