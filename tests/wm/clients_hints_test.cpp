// Size-hint adjustments and the placement cascade.
#include <gtest/gtest.h>

#include <climits>

#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Place.hpp"

namespace {

// The hint and placement arithmetic is checked by calling the functions directly, with no window
// manager or client connection. Clamping brings a client's hints into range, adjusting merges them
// into the window's current geometry, the cascade picks a position, and the last step cuts a
// rectangle to fit the coordinates. Most cases are table rows of input and expected result. The
// merge tests all start from this 300x200 window at 10, 20, so getting those numbers back means
// that a hint was not taken.
XSizeHints Current() {
  XSizeHints h{};
  h.x = 10, h.y = 20, h.width = 300, h.height = 200;
  return h;
}

TEST(NormalHints, PositionAndSizeOnlyAfterInitialisation) {
  XSizeHints p{};
  p.flags = PPosition | PSize;
  p.x = 500, p.y = 600, p.width = 50, p.height = 60;
  // Before initialisation the position and size hints are ignored even with their flags set.
  // Afterwards each flag covers only its own pair, and the user's flags work like the program's.
  struct Row { bool initialised; long flags; int x, y, w, h; } rows[] = {
      {false, PPosition | PSize, 10, 20, 300, 200},
      {true, PPosition | PSize, 500, 600, 50, 60},
      {true, PPosition, 500, 600, 300, 200},
      {true, PSize, 10, 20, 50, 60},
      {true, USPosition | USSize, 500, 600, 50, 60},
      {true, 0, 10, 20, 300, 200},
  };
  for (const Row& r : rows) {
    // Only the flags change between rows. The values in p stay filled in, so a field whose flag is
    // missing must be ignored although it holds a number.
    p.flags = r.flags;
    const XSizeHints h = ORV_AdjustNormalHints(Current(), p, r.initialised);
    EXPECT_EQ(h.x, r.x);
    EXPECT_EQ(h.y, r.y);
    EXPECT_EQ(h.width, r.w);
    EXPECT_EQ(h.height, r.h);
    EXPECT_EQ(h.flags, r.flags) << "the flags are the client's";
  }
}

// Toolkits set USPosition and USSize and leave the obsolete fields at 0.
TEST(NormalHints, AZeroFieldKeepsTheWindowsOwnValue) {
  // Zero is judged field by field, not by pair: in the last row x keeps 10 while y takes 600, and
  // the width takes 50 while the height keeps 200.
  struct Row { const char* what; int x, y, w, h; int ex, ey, ew, eh; } rows[] = {
      {"all four left at 0", 0, 0, 0, 0, 10, 20, 300, 200},
      {"only the size given", 0, 0, 50, 60, 10, 20, 50, 60},
      {"only the position given", 500, 600, 0, 0, 500, 600, 300, 200},
      {"one field of each left at 0", 0, 600, 50, 0, 10, 600, 50, 200},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    XSizeHints p{};
    p.flags = USPosition | USSize;
    p.x = r.x, p.y = r.y, p.width = r.w, p.height = r.h;
    // Clamping runs first, so it must not turn a size of 0 into one that would be taken as given.
    // A negative size, by contrast, is clamped to 1.
    const XSizeHints h = ORV_AdjustNormalHints(Current(), ORV_ClampSizeHints(p), true);
    EXPECT_EQ(h.x, r.ex);
    EXPECT_EQ(h.y, r.ey);
    EXPECT_EQ(h.width, r.ew);
    EXPECT_EQ(h.height, r.eh);
  }
}

TEST(NormalHints, SizeIsClampedToTheLimits) {
  XSizeHints p{};
  p.min_width = 400, p.min_height = 100, p.max_width = 500, p.max_height = 150;
  // Starting from 300x200, the minimum raises the width to 400 and the maximum lowers the height
  // to 150. Each limit counts only with its flag, and both apply even though the window is not
  // initialised.
  struct Row { long flags; int w, h; } rows[] = {
      {PMinSize, 400, 200},
      {PMaxSize, 300, 150},
      {PMinSize | PMaxSize, 400, 150},
      {0, 300, 200},
  };
  for (const Row& r : rows) {
    p.flags = r.flags;
    const XSizeHints h = ORV_AdjustNormalHints(Current(), p, false);
    EXPECT_EQ(h.width, r.w) << r.flags;
    EXPECT_EQ(h.height, r.h) << r.flags;
  }
}

TEST(NormalHints, EqualMinAndMaxDropOnlyTheWidthIncrement) {
  // Equal limits on either axis clear the width increment: in the first row only the heights
  // match, 50 and 50, and it still becomes 0. The limits are compared even though PMinSize and
  // PMaxSize are not set.
  struct Row { int min_w, max_w, min_h, max_h, width_inc; } rows[] = {
      {10, 500, 50, 50, 0},
      {80, 80, 10, 900, 0},
      {10, 500, 10, 900, 8},
      {0, 0, 0, 0, 0},  // no limits at all: both zero, so equal
  };
  for (const Row& r : rows) {
    XSizeHints p{};
    p.flags = PResizeInc;
    p.width_inc = 8, p.height_inc = 16;
    p.min_width = r.min_w, p.max_width = r.max_w, p.min_height = r.min_h, p.max_height = r.max_h;
    const XSizeHints h = ORV_AdjustNormalHints(Current(), p, true);
    EXPECT_EQ(h.width_inc, r.width_inc);
    EXPECT_EQ(h.height_inc, 16);
  }
}

TEST(Cascade, NextPosition) {
  // Screen 1000x800, column 16, min y 21 + 30 + 10.
  auto in = [](int px, int py, int x, int y, int w, int h, bool keep) {
    // The order is previous position, wanted position, size, whether to keep the wanted position,
    // then screen size, column and lowest y.
    return ORV_CascadeInput{px, py, x, y, w, h, keep, 1000, 800, 16, 61};
  };
  struct Row {
    const char* what;
    ORV_CascadeInput in;
    // A step is previous plus 10, tested with the window's size: 850 + 10 + 200 is past 1000, so x
    // returns to 16, while 790 + 10 + 200 is exactly 1000 and stays at 800. Downwards, 700 + 10 +
    // 100 is past 800, so y returns to 61.
    int x, y;
  } rows[] = {
      {"moves on by 10, 10", in(50, 70, 0, 0, 200, 100, false), 60, 80},
      {"program position taken", in(50, 70, 300, 400, 200, 100, true), 300, 400},
      {"past the right edge: back to the column", in(850, 70, 0, 0, 200, 100, false), 16, 80},
      {"past the bottom: below the bar", in(50, 700, 0, 0, 200, 100, false), 60, 61},
      {"exactly at the right edge is kept", in(790, 70, 0, 0, 200, 100, false), 800, 80},
      {"left of the column is raised", in(0, 0, 0, 100, 200, 100, true), 16, 100},
      {"under the bar is lowered", in(0, 0, 100, 5, 200, 100, true), 100, 61},
      {"wider than the screen", in(50, 70, 0, 0, 2000, 100, false), 16, 80},
      // Whatever a client puts in its hints must not overflow the sums.
      {"extreme position and size", in(50, 70, 60, 60, INT_MAX, INT_MAX, true), 16, 61},
      {"extreme negative position", in(50, 70, INT_MIN, INT_MIN, 100, 100, true), 16, 61},
      {"extreme cascade", in(INT_MAX, INT_MAX, 0, 0, 10, 10, false), 16, 61},
  };
  for (const Row& r : rows) {
    const ORV_CascadePos p = ORV_CascadeNext(r.in);
    EXPECT_EQ(p.x, r.x) << r.what;
    EXPECT_EQ(p.y, r.y) << r.what;
  }
}

}  // namespace

namespace {

// Hints near the ends of int's range come back within what X can express,
// so no later sum (cascade, frame layout) can overflow.
TEST(NormalHints, ClampedToTheProtocolRanges) {
  XSizeHints p{};
  p.flags = PPosition | PSize | PMinSize | PMaxSize | PResizeInc | PBaseSize;
  // Each field is pushed past one end of its range. Positions stop at -32768 and 32767, and sizes
  // at 1 and 32767. Limits, increments and base sizes may be 0, so their negative values become 0,
  // not 1.
  p.x = INT_MAX, p.y = INT_MIN;
  p.width = INT_MAX, p.height = -5;
  p.min_width = INT_MIN, p.min_height = INT_MAX;
  p.max_width = INT_MAX, p.max_height = -1;
  p.width_inc = INT_MIN, p.height_inc = INT_MAX;
  p.base_width = INT_MAX, p.base_height = INT_MIN;
  const XSizeHints c = ORV_ClampSizeHints(p);
  EXPECT_EQ(c.flags, p.flags);
  EXPECT_EQ(c.x, 32767);
  EXPECT_EQ(c.y, -32768);
  EXPECT_EQ(c.width, 32767);
  EXPECT_EQ(c.height, 1);
  EXPECT_EQ(c.min_width, 0);
  EXPECT_EQ(c.min_height, 32767);
  EXPECT_EQ(c.max_width, 32767);
  EXPECT_EQ(c.max_height, 0);
  EXPECT_EQ(c.width_inc, 0);
  EXPECT_EQ(c.height_inc, 32767);
  EXPECT_EQ(c.base_width, 32767);
  EXPECT_EQ(c.base_height, 0);
  XSizeHints ordinary{};
  // Values already in range must pass through unchanged, including a negative position.
  ordinary.x = 10, ordinary.y = -20, ordinary.width = 300, ordinary.height = 200;
  const XSizeHints same = ORV_ClampSizeHints(ordinary);
  EXPECT_EQ(same.x, 10);
  EXPECT_EQ(same.y, -20);
  EXPECT_EQ(same.width, 300);
  EXPECT_EQ(same.height, 200);
}

}  // namespace

namespace {

TEST(Placement, FitsTheFrameInXCoordinates) {
  struct Row {
    // Only the size is cut, never the position. At y 81 a height of 32767 becomes 32767 - 512 - 81
    // = 32174. A negative position adds no room, so at -50 the size stops at 32255. Where nothing
    // is left, or the size was 0 or negative, it becomes 1.
    ORV_Rect in, out;
  } rows[] = {
      {{16, 61, 300, 200}, {16, 61, 300, 200}},
      {{16, 81, 1, 32767}, {16, 81, 1, 32767 - 512 - 81}},
      {{16, 31, 32767, 1}, {16, 31, 32767 - 512 - 16, 1}},
      {{-50, -50, 40000, 40000}, {-50, -50, 32767 - 512, 32767 - 512}},
      {{32767, 32767, 100, 100}, {32767, 32767, 1, 1}},
      {{10, 10, 0, -3}, {10, 10, 1, 1}},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_FitInCoordinates(r.in), r.out) << r.in.x << "," << r.in.y;
}

}  // namespace
