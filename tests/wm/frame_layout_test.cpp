// Pure layout of the decorations, banner pieces, coverage and animation.
#include <gtest/gtest.h>

#include "wm/ORV_Frame.hpp"

namespace {

// Each width and height differs from the others, so a layout that mixed up two pieces would give a
// wrong number. The resize corner is the widest piece, but only half of it, 12, counts towards the
// button column, which leaves the 16 of close_w as the maximum.
ORV_FrameSizes Sizes() {
  ORV_FrameSizes s;
  s.close_w = 16, s.close_h = 18;
  s.to_bar_w = 14, s.to_bar_h = 20;
  s.iconify_w = 12, s.iconify_h = 22;
  s.corner_w = 24, s.corner_h = 30;
  s.title_h = 21;
  return s;
}

// The three buttons are right-aligned against the client's left edge at x 100 and stacked
// downwards from its top: 200, then 200 + 18 = 218, then 218 + 20 = 238. The banner is 21 high and
// starts at 180, so its last row is 200, the client's own top row.
TEST(FrameLayout, PiecesSitAroundTheClient) {
  const ORV_FrameLayout l = ORV_LayoutFrame(Sizes(), 100, 200, 300, 150);
  EXPECT_EQ(l.title_x, 100);
  EXPECT_EQ(l.title_y, 200 - 21 + 1);
  EXPECT_EQ(l.close, (ORV_Rect{84, 200, 16, 18}));
  EXPECT_EQ(l.to_bar, (ORV_Rect{86, 218, 14, 20}));
  EXPECT_EQ(l.iconify, (ORV_Rect{88, 238, 12, 22}));
  EXPECT_EQ(l.resize_left, (ORV_Rect{88, 200 + 150 - 15 + 2, 24, 30}));
  EXPECT_EQ(l.resize_right, (ORV_Rect{100 + 300 - 12 + 2, 337, 24, 30}));
}

// 25 / 2 and 31 / 2 round down to 12 and 15, so the odd corner gets the same offsets as the 24 by
// 30 one.
TEST(FrameLayout, OddCornerSizesUseIntegerHalves) {
  ORV_FrameSizes s = Sizes();
  s.corner_w = 25, s.corner_h = 31;
  const ORV_FrameLayout l = ORV_LayoutFrame(s, 10, 10, 50, 40);
  EXPECT_EQ(l.resize_left.x, 10 - 12);
  EXPECT_EQ(l.resize_left.y, 10 + 40 - 15 + 2);
  EXPECT_EQ(l.resize_right.x, 10 + 50 - 12 + 2);
}

TEST(FrameLayout, ButtonColumnIsTheWidestPiece) {
  ORV_FrameSizes s = Sizes();
  EXPECT_EQ(ORV_ButtonColumnWidth(s), 16);
  s.corner_w = 40;
  EXPECT_EQ(ORV_ButtonColumnWidth(s), 20);
  s.corner_w = 41;  // half of the corner, rounded down
  EXPECT_EQ(ORV_ButtonColumnWidth(s), 20);
}

// The count is rounded up so that the pieces are never narrower than the width asked for: 81 / 20
// leaves a remainder and gives 5. A middle width of 0 must give 0 rather than divide by it.
TEST(TitlePieces, MiddleCount) {
  struct Row { int width, left, middle, right, n; } rows[] = {
      {100, 10, 20, 10, 4},   // exact
      {101, 10, 20, 10, 5},   // remainder adds a piece
      {20, 10, 20, 10, 0},    // only the ends
      {15, 10, 20, 10, 1},    // narrower than both ends: truncation toward zero, then +1
      {100, 10, 0, 10, 0},    // no middle piece width
      {300, 0, 1, 0, 300},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ORV_TitleMiddleCount(r.width, r.left, r.middle, r.right), r.n)
        << r.width << " " << r.left << " " << r.middle << " " << r.right;
}

TEST(BannerCoverage, LongestFreeRun) {
  // Turns a drawn map into one byte per column, with 1 for covered.
  auto cols = [](const char* s) {
    std::vector<unsigned char> v;
    for (; *s; s++) v.push_back(*s == '#');
    return v;
  };
  // `to` is exclusive and `start` is the first column of the longest free run, or -1 if there is
  // none. In the third map the runs are 0..2 and 5..9, so 5 wins.
  struct Row { const char* map; int from, to, start; } rows[] = {
      {"..........", 0, 10, 0},
      {"##........", 0, 10, 2},
      {"...##.....", 0, 10, 5},
      {"...##...##", 0, 10, 0},  // equal runs: the first wins
      {"##########", 0, 10, -1},
      {"..#.......", 3, 6, 3},   // limited range
      {"..........", -4, 40, 0}, // range clipped to the columns
  };
  for (const Row& r : rows)
    EXPECT_EQ(ORV_LongestFreeRun(cols(r.map), r.from, r.to), r.start) << r.map;
}

// kColumn equals the button column width that Sizes() gives. Here it sets how far right of the
// client a window may start and still count as spanning: 105 is below 100 + 16, while 116 is not.
constexpr int kScreen = 1000, kColumn = 16;

TEST(BannerCoverage, Target) {
  // Client at 100..500 on row 200, banner 80 wide right above it.
  const ORV_BannerClient c{100, 200, 400, 100, 180, 80, 21};
  struct Row {
    const char* what;
    // The first four numbers are the window's rectangle, the last four its banner's; all zeros
    // cover nothing. Only windows are ignored for spanning, so in the "everything covered" row the
    // banner 1000 wide still blocks every column.
    std::vector<ORV_BannerCoverer> above;
    // With no free column the banner stays at the client's left edge, 100. Cutting a negative x
    // keeps the right edge, so -100 + 400 leaves columns from 300 free. In the last row 480..499
    // is free, too narrow for 80, so the banner ends at the client's right edge: 500 - 80 = 420.
    int target;
  } rows[] = {
      {"nothing above", {}, 100},
      {"left part covered", {{50, 150, 200, 100, 0, 0, 0, 0}}, 250},
      {"right part covered: banner stays left", {{350, 150, 400, 100, 0, 0, 0, 0}}, 100},
      {"middle covered, longer free run on the right",
       {{150, 150, 100, 100, 0, 0, 0, 0}}, 250},
      {"window spanning the whole top edge is ignored",
       {{105, 150, 500, 100, 0, 0, 0, 0}, {50, 150, 200, 40, 0, 0, 0, 0}}, 250},
      {"window starting a column width in is not spanning",
       {{116, 150, 500, 100, 0, 0, 0, 0}, {50, 150, 200, 40, 0, 0, 0, 0}}, 100},
      {"window spanning from left of the client is ignored too",
       {{-10, 150, 700, 100, 0, 0, 0, 0}, {50, 150, 200, 40, 0, 0, 0, 0}}, 250},
      {"window not on the banner's rows", {{50, 300, 200, 100, 0, 0, 0, 0}}, 100},
      {"bottom edge touching the banner's top row counts",
       {{50, 80, 200, 100, 0, 0, 0, 0}}, 250},
      {"banner of a window above covers",
       {{0, 0, 0, 0, 90, 185, 150, 21}}, 240},
      {"negative x is cut to 0", {{-100, 150, 400, 100, 0, 0, 0, 0}}, 300},
      {"everything covered", {{0, 150, 1000, 100, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 170, 1000, 30}}, 100},
      {"free run too close to the right edge: banner stops at it",
       {{100, 150, 380, 100, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}}, 420},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ORV_BannerTarget(c, r.above, kScreen, kColumn), r.target) << r.what;
}

TEST(BannerCoverage, EdgesOfTheScreenAndOfTheClient) {
  struct Row {
    const char* what;
    ORV_BannerClient c;
    int target;
  } rows[] = {
      {"banner wider than its client stays at the left edge", {100, 200, 50, 100, 180, 80, 21}, 100},
      {"client partly off the left edge", {-50, 200, 300, -50, 180, 80, 21}, 0},
      {"client reaching past the right edge", {900, 200, 400, 900, 180, 80, 21}, 900},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_BannerTarget(r.c, {}, kScreen, kColumn), r.target) << r.what;
  // Past the right edge, covering is cut at the screen's edge.
  const ORV_BannerClient c{800, 200, 400, 800, 180, 80, 21};
  // Columns 900..999 remain free on the screen, enough for the 80 of the banner, so it needs no
  // shift back to the left.
  EXPECT_EQ(ORV_BannerTarget(c, {{700, 150, 200, 100, 0, 0, 0, 0}}, kScreen, kColumn), 900);
}

TEST(BannerAnimation, StepsEndAtTheTargetInAtMost51) {
  struct Row { int from, to; } rows[] = {{0, 1}, {0, 49}, {0, 50}, {0, 1000}, {1000, 0},
                                         {10, 3000}, {-200, 5}, {7, 7}};
  for (const Row& r : rows) {
    const std::vector<int> steps = ORV_BannerSteps(r.from, r.to);
    if (r.from == r.to) {
      EXPECT_TRUE(steps.empty());
      continue;
    }
    // Fatal, because back() on an empty vector below would be undefined.
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), r.to);
    EXPECT_LE(steps.size(), 51u) << r.from << "->" << r.to;
    // Starting from `from` with strict comparisons means that even the first step must move the
    // banner, and no position may repeat.
    int prev = r.from;
    for (int p : steps) {  // monotone, never past the target
      if (r.to > r.from) EXPECT_TRUE(p > prev && p <= r.to);
      else EXPECT_TRUE(p < prev && p >= r.to);
      prev = p;
    }
  }
  EXPECT_EQ(ORV_BannerSteps(0, 49).size(), 49u);   // one pixel at a time
  EXPECT_EQ(ORV_BannerSteps(0, 100).size(), 34u);  // by 3: 3, 6, ... 99, then 100
}

}  // namespace
