// Pure logic of the window operations, the handlers and the drawn transitions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "support/orvtest.hpp"

#include "core/ORV_Error.hpp"
#include "theme/ORV_Draw.hpp"
#include "transitions/ORV_Joli.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Utils.hpp"

TEST(LightChannel, LightensAndDarkensWithSaturation) {
  struct Row {
    unsigned short in;
    bool lighten;
    unsigned short out;
  } rows[] = {
      {32768, true, 62768}, {32768, false, 2768},  // mid-grey bevel
      {35535, true, 65535}, {35536, true, 65535},  {65535, true, 65535}, {0, true, 30000},
      {30000, false, 0},    {29999, false, 0},     {0, false, 0},        {65535, false, 35535},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_LightChannel(r.in, r.lighten), r.out) << r.in << " " << r.lighten;
}

TEST(ChannelFromMask, ShiftAndWidth) {
  struct Row {
    unsigned long mask;
    int shift, width;
    unsigned long down;
  } rows[] = {
      {0xff0000, 16, 8, 0xff}, {0x00ff00, 8, 8, 0xff}, {0xff, 0, 8, 0xff},
      {0xf800, 11, 5, 0x1f},   {0x07e0, 5, 6, 0x3f},   {0x001f, 0, 5, 0x1f},
      {0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    const ORV_Channel c = ORV_ChannelFromMask(r.mask);
    EXPECT_EQ(c.shift, r.shift) << std::hex << r.mask;
    EXPECT_EQ(c.width, r.width) << std::hex << r.mask;
    EXPECT_EQ(c.mask, r.down) << std::hex << r.mask;
  }
}

TEST(ComposePixel, MidGreyBevelOnTrueColor) {
  ORV_RGBState rgb24;
  rgb24.true_color = 1;
  rgb24.red = ORV_ChannelFromMask(0xff0000);
  rgb24.green = ORV_ChannelFromMask(0x00ff00);
  rgb24.blue = ORV_ChannelFromMask(0x0000ff);
  const unsigned short up = ORV_LightChannel(32768, true), down = ORV_LightChannel(32768, false);
  EXPECT_EQ(ORV_ComposePixel(rgb24, up, up, up), 0xf5f5f5u);  // 62768 >> 8 = 245
  EXPECT_EQ(ORV_ComposePixel(rgb24, down, down, down), 0x0a0a0au);  // 2768 >> 8 = 10
  ORV_RGBState rgb16;
  rgb16.red = ORV_ChannelFromMask(0xf800);
  rgb16.green = ORV_ChannelFromMask(0x07e0);
  rgb16.blue = ORV_ChannelFromMask(0x001f);
  EXPECT_EQ(ORV_ComposePixel(rgb16, 65535, 0, 0), 0xf800u);
  EXPECT_EQ(ORV_ComposePixel(rgb16, 0, 65535, 0), 0x07e0u);
  EXPECT_EQ(ORV_ComposePixel(rgb16, 0, 0, 65535), 0x001fu);
}

TEST(RoundToIncrements, Table) {
  struct Row {
    bool has;
    int iw, ih, dx, dy, rx, ry;
  } rows[] = {
      {true, 8, 16, 5, 10, 0, 0},     // both below their step: nothing
      {true, 8, 16, 20, 10, 16, 0},   // width by two steps, height unchanged
      {true, 8, 16, -20, -33, -16, -32},  // toward zero when shrinking
      {true, 8, 16, 7, 16, 0, 16},
      {true, 0, 16, 5, 20, 5, 16},    // no width step: passes unchanged
      {true, 0, 0, 3, -4, 3, -4},
      {false, 8, 16, 5, 10, 5, 10},   // no flag
  };
  for (const Row& r : rows) {
    int rx, ry;
    ORV_RoundToIncrements(r.has, r.iw, r.ih, r.dx, r.dy, &rx, &ry);
    EXPECT_EQ(rx, r.rx) << r.dx << "," << r.dy;
    EXPECT_EQ(ry, r.ry) << r.dx << "," << r.dy;
  }
}

TEST(ResizeGeometry, CornersAndRefusals) {
  ORV_SizeLimits plain;  // corner 20x16: smallest 20 x 8
  plain.smallest_w = 20;
  plain.smallest_h = 8;
  ORV_SizeLimits minmax = plain;
  minmax.has_min = minmax.has_max = true;
  minmax.min_w = 50, minmax.min_h = 40, minmax.max_w = 300, minmax.max_h = 200;
  const ORV_Rect in{100, 100, 200, 150};
  struct Row {
    const char* what;
    ORV_ResizeCorner corner;
    const ORV_SizeLimits* l;
    int dx, dy;
    ORV_Rect out;
    int refused;
  } rows[] = {
      {"bl grows", ORV_RESIZE_BOTTOM_LEFT, &plain, -10, 5, {90, 100, 210, 155}, 0},
      {"br grows", ORV_RESIZE_BOTTOM_RIGHT, &plain, 10, 5, {100, 100, 210, 155}, 0},
      {"tr grows", ORV_RESIZE_TOP_RIGHT, &plain, 10, -5, {100, 95, 210, 155}, 0},
      {"tl grows", ORV_RESIZE_TOP_LEFT, &plain, -10, -5, {90, 95, 210, 155}, 0},
      {"bl narrower than corner", ORV_RESIZE_BOTTOM_LEFT, &plain, 181, 0, {100, 100, 200, 150}, 1},
      {"bl down to corner width", ORV_RESIZE_BOTTOM_LEFT, &plain, 180, 0, {280, 100, 20, 150}, 0},
      {"br lower than half corner", ORV_RESIZE_BOTTOM_RIGHT, &plain, 5, -143, {100, 100, 205, 150}, 2},
      {"tl both refused", ORV_RESIZE_TOP_LEFT, &plain, 190, 145, {100, 100, 200, 150}, 3},
      {"min width", ORV_RESIZE_BOTTOM_RIGHT, &minmax, -151, 0, {100, 100, 200, 150}, 1},
      {"max height", ORV_RESIZE_TOP_RIGHT, &minmax, 0, -51, {100, 100, 200, 150}, 2},
      {"max width reached", ORV_RESIZE_BOTTOM_RIGHT, &minmax, 100, 50, {100, 100, 300, 200}, 0},
  };
  for (const Row& r : rows) {
    ORV_Rect out;
    int adx, ady;
    EXPECT_EQ(ORV_ResizeGeometry(r.corner, *r.l, in, r.dx, r.dy, &out, &adx, &ady), r.refused) << r.what;
    EXPECT_EQ(out, r.out) << r.what;
    EXPECT_EQ(adx, (r.refused & 1) ? 0 : r.dx) << r.what;
    EXPECT_EQ(ady, (r.refused & 2) ? 0 : r.dy) << r.what;
  }
}

TEST(ClickAndDoubleClick, Thresholds) {
  EXPECT_FALSE(ORV_IsDrag(100, 100, 103, 97));
  EXPECT_TRUE(ORV_IsDrag(100, 100, 104, 100));
  EXPECT_TRUE(ORV_IsDrag(100, 100, 100, 96));
  EXPECT_TRUE(ORV_IsDoubleClick(7, 1000, 7, 1199));
  EXPECT_FALSE(ORV_IsDoubleClick(7, 1000, 7, 1200));
  EXPECT_FALSE(ORV_IsDoubleClick(7, 1000, 8, 1100));     // another title
  EXPECT_FALSE(ORV_IsDoubleClick(7, 0, 7, 100));          // a drag cleared the time
  EXPECT_FALSE(ORV_IsDoubleClick((Window)-1, 1000, 7, 1100));
}

TEST(JoliInterpolate, TruncatesAfterMultiplying) {
  EXPECT_EQ(ORV_JoliInterpolate(0, 10, 1, 3), 3);
  EXPECT_EQ(ORV_JoliInterpolate(10, 0, 1, 3), 7);  // 10 + (-10 * 1) / 3 = 10 - 3
  EXPECT_EQ(ORV_JoliInterpolate(5, 100, 30, 30), 100);
  EXPECT_EQ(ORV_JoliInterpolate(5, 100, 1, 0), 100);  // no steps: the end state
}

TEST(JoliShrink, Frames) {
  // A square with one step shows its picture once at its place.
  ORV_JoliShrinkPlan one = ORV_JoliShrink(50, 60, 100, 100, 50, 40, 1);
  EXPECT_EQ(one.step, 101);
  EXPECT_EQ(one.frames, 1);
  ASSERT_EQ(one.shown.size(), 1u);
  EXPECT_EQ(one.shown[0].x, 50);
  EXPECT_EQ(one.shown[0].y, 60);
  EXPECT_EQ(one.shown[0].w, 99);
  EXPECT_EQ(one.shown[0].h, 99);

  // Narrow and tall: the step passes the width, the frame count is held at 1.
  ORV_JoliShrinkPlan tall = ORV_JoliShrink(0, 0, 10, 1000, 0, 0, 30);
  EXPECT_EQ(tall.step, 17);
  EXPECT_EQ(tall.frames, 1);
  ASSERT_EQ(tall.shown.size(), 1u);
  EXPECT_EQ(tall.shown[0].w, 9);
  EXPECT_EQ(tall.shown[0].h, 900);

  // Usual case: frames shrink by the step, keep the aspect, and approach the banner.
  ORV_JoliShrinkPlan p = ORV_JoliShrink(100, 100, 300, 200, 100, 80, 30);
  EXPECT_EQ(p.step, 9);   // 250 / 30 + 1
  EXPECT_EQ(p.frames, 33);
  ASSERT_FALSE(p.shown.empty());
  for (size_t i = 1; i < p.shown.size(); i++) {
    EXPECT_EQ(p.shown[i - 1].w - p.shown[i].w, 9);
    EXPECT_LE(p.shown[i].y, p.shown[i - 1].y);
    EXPECT_GE(p.shown[i].y, 80);
  }
  EXPECT_EQ(p.shown[0].h, 199);  // 299 * 2/3 truncated

  EXPECT_TRUE(ORV_JoliShrink(0, 0, 100, 100, 0, 0, 0).shown.empty());  // no steps
  EXPECT_TRUE(ORV_JoliShrink(0, 0, 0, 100, 0, 0, 30).shown.empty());
}

TEST(JoliTargets, MaximiseAndRestore) {
  // Title 20, close 16, to-bar 16, corner 20, screen 768.
  const ORV_JoliVertical m = ORV_JoliMaxTargets(20, 16, 16, 20, 768);
  EXPECT_EQ(m.title, 1);
  EXPECT_EQ(m.close, 20);
  EXPECT_EQ(m.to_bar, 36);
  EXPECT_EQ(m.iconify, 52);
  EXPECT_EQ(m.corners, 750);
  EXPECT_EQ(ORV_JoliMaxHeight(20, 20, 768), 738);
  // The corners of the maximised client match the frame layout at y 20, h 738.
  EXPECT_EQ(m.corners, 20 + 738 - 20 / 2 + 2);
  const ORV_JoliVertical r = ORV_JoliRestoreTargets(20, 16, 16, 20, 200, 150);
  EXPECT_EQ(r.title, 181);
  EXPECT_EQ(r.close, 200);
  EXPECT_EQ(r.to_bar, 216);
  EXPECT_EQ(r.iconify, 232);
  EXPECT_EQ(r.corners, 342);
}

TEST(ResizeGeometry, NeverEmptyWithoutCornerLimits) {
  ORV_SizeLimits none;
  ORV_Rect out;
  int adx, ady;
  EXPECT_EQ(ORV_ResizeGeometry(ORV_RESIZE_BOTTOM_RIGHT, none, {0, 0, 10, 10}, -10, -10, &out, &adx, &ady), 3);
  EXPECT_EQ(out, (ORV_Rect{0, 0, 10, 10}));
}

// Running out of memory ends the program with status 1 and one log line,
// through ORV_malloc and through a failed `new` alike. The default (forking)
// death tests keep the home of the parent.
TEST(OutOfMemory, LogsAndExitsWithStatusOne) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers report huge allocations themselves";
#else
  orvtest::Home home;
  setenv("HOME", home.Path().c_str(), 1);
  volatile size_t huge = SIZE_MAX / 4;  // below the array limit, far above any memory
  // What main installs: a failed `new` ends like a failed ORV_malloc.
  std::set_new_handler([] { ORV_OutOfMemory(); });
  EXPECT_EXIT(ORV_malloc(huge), testing::ExitedWithCode(1), "");
  EXPECT_EXIT({ volatile char* p = new char[huge]; p[0] = 1; }, testing::ExitedWithCode(1), "");
  const auto log = home.ErrorLog();
  ASSERT_EQ(log.size(), 2u);
  for (const std::string& line : log)
    EXPECT_NE(line.find(" : Fatal error : NO AVAILABLE FREE MEMORY ! EXITING..."), std::string::npos) << line;
#endif
}
