// The bar's, the icons' and the tooltips' geometry, without a display: one
// table per function, with the edge cases that matter.
#include <gtest/gtest.h>

#include <vector>

#include "bar/ORV_Bar.hpp"
#include "core/ORV_Interaction.hpp"
#include "bar/ORV_Icons.hpp"
#include "notify/ORV_ToolTip.hpp"

namespace {

// The cells from cells_x to the right edge are shared by the shown windows only. With 1024 and
// 106, two shown windows get (1024 - 106) / 2 = 459 each, the second starting at 106 + 459 = 565.
// Integer division leaves a rest for the last: 1000 - 101 = 899 gives 299, 299 and 899 - 598 =
// 301.
TEST(BarCellLayout, SharesTheWidthAndGivesTheRestToTheLast) {
  struct Row {
    const char* name;
    int screen_w, cells_x;
    std::vector<bool> shown;
    // One slot per entry of shown, as x and width; a window not shown keeps its index with {0, 0},
    // so slots and windows still pair up.
    std::vector<ORV_BarSlot> slots;
  } rows[] = {
      {"one of three withdrawn", 1024, 106, {true, false, true}, {{106, 459}, {0, 0}, {565, 459}}},
      {"exact division", 1000, 100, {true, true, true}, {{100, 300}, {400, 300}, {700, 300}}},
      {"remainder to the last", 1000, 101, {true, true, true}, {{101, 299}, {400, 299}, {699, 301}}},
      {"a single window takes all", 1024, 106, {true}, {{106, 918}}},
      {"none shown", 1024, 106, {false, false}, {{0, 0}, {0, 0}}},
      {"no cells", 1024, 106, {}, {}},
      // More windows than pixels: cells stay one pixel wide, never empty.
      {"more windows than pixels", 110, 106, {true, true, true, true, true, true},
       {{106, 1}, {107, 1}, {108, 1}, {109, 1}, {110, 1}, {111, 1}}},
      {"commands wider than the screen", 100, 106, {true, true}, {{106, 1}, {107, 1}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ORV_BarCellLayout(r.screen_w, r.cells_x, r.shown), r.slots);
  }
}

// The points lie around the middle of a square as wide as the bar is high: for 18 the centre is
// (9, 9) and the radius 4, for 20 it is (10, 10) and 5. Y grows downwards, so twelve o'clock is
// (9, 5), and point 4 is three o'clock at (13, 9).
TEST(ActivityPoints, SixteenDotsClockwiseFromTwelve) {
  struct Row {
    int bar_height;
    std::vector<std::pair<int, int>> points;
  } rows[] = {
      {18, {{9, 5}, {11, 5}, {12, 6}, {13, 7}, {13, 9}, {13, 11}, {12, 12}, {11, 13}, {9, 13}, {7, 13},
            {6, 12}, {5, 11}, {5, 9}, {5, 7}, {6, 6}, {7, 5}}},
      {20, {{10, 5}, {12, 5}, {14, 6}, {15, 8}, {15, 10}, {15, 12}, {14, 14}, {12, 15}, {10, 15}, {8, 15},
            {6, 14}, {5, 12}, {5, 10}, {5, 8}, {6, 6}, {8, 5}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bar_height);
    const std::array<XPoint, 16> p = ORV_ActivityPoints(r.bar_height);
    // A row must list all sixteen points, since r.points[k] is not bounds-checked. The casts turn
    // XPoint's short fields into the int pairs of the table.
    for (int k = 0; k < 16; k++)
      EXPECT_EQ(std::make_pair(static_cast<int>(p[k].x), static_cast<int>(p[k].y)), r.points[k]) << "point " << k;
  }
}

TEST(ActivityAdvance, RedThenGreenTurns) {
  struct Row {
    int events;
    int step, colour;
  } rows[] = {
      {1, 1, 0},    // the first event paints point 1 in red
      {15, 15, 0},
      {16, 0, 1},   // the sixteenth paints point 0 and starts the green turn
      {31, 15, 1},
      {32, 0, 0},
      {40, 8, 0},   // two wraps: point 8, red again
  };
  for (const Row& r : rows) {
    // Step and colour live with the caller, so each row starts afresh at point 0 in red.
    int step = 0, colour = 0;
    for (int i = 0; i < r.events; i++) ORV_ActivityAdvance(&step, &colour);
    EXPECT_EQ(step, r.step) << r.events << " events";
    EXPECT_EQ(colour, r.colour) << r.events << " events";
  }
}

// Each axis is measured alone: (3, 3) is more than 4 pixels away in a straight line and still
// counts as a click, while (0, -4) is a drag.
TEST(BarDragged, FourPixelsInEitherDirection) {
  struct Row {
    int dx, dy;
    bool dragged;
  } rows[] = {{0, 0, false}, {3, 3, false}, {-3, -3, false}, {4, 0, true},
              {0, -4, true}, {-4, 0, true}, {3, 4, true}};
  for (const Row& r : rows)
    EXPECT_EQ(ORV_DragPassed(100, 100, 100 + r.dx, 100 + r.dy), r.dragged) << r.dx << "," << r.dy;
}

TEST(IconSizeFor, HeldToOneTo160AndToTheMask) {
  struct Row {
    const char* name;
    // A mask of 0 by 0 stands for no mask and must not shrink the icon. Otherwise the smaller
    // extent wins per axis: 300 x 300 is held to 160 x 160, then a 200 x 120 mask cuts only the
    // height, to 120.
    int w, h, mask_w, mask_h;
    ORV_IconSize size;
  } rows[] = {
      {"wide pixmap", 300, 40, 0, 0, {160, 40}},
      {"empty pixmap", 0, 0, 0, 0, {1, 1}},
      {"tall pixmap", 20, 1000, 0, 0, {20, 160}},
      {"smaller mask", 64, 64, 48, 32, {48, 32}},
      {"larger mask", 64, 64, 100, 100, {64, 64}},
      {"large pixmap, smaller mask", 300, 300, 200, 120, {160, 120}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ORV_IconSizeFor(r.w, r.h, r.mask_w, r.mask_h), r.size);
  }
}

TEST(IconColumns, DownwardsAndUpwards) {
  const std::vector<ORV_IconSize> eight(8, {64, 64});
  struct Row {
    const char* name;
    std::vector<ORV_IconSize> sizes;
    int top, screen_h;
    bool upward;
    // The line on which upward columns stand: with base 392 a 64-pixel icon goes to 392 - 64 =
    // 328, the next to 328 - 5 - 64 = 259. Downward rows start at top and pass 0 here.
    int base;
    std::vector<ORV_IconPlace> places;
  } rows[] = {
      // Bar at the top, icons_top 28, 480 pixels high: the seventh would end at 506.
      {"eight below the bar", eight, 28, 480, false, 0,
       {{10, 28}, {10, 97}, {10, 166}, {10, 235}, {10, 304}, {10, 373}, {79, 28}, {79, 97}}},
      // Bar dragged to 400 on a 600-pixel screen, bar height 18: base 392.
      {"standing on the bar", {{64, 64}, {64, 64}}, 428, 600, true, 392, {{10, 328}, {10, 259}}},
      // A new column starts beside the widest icon of the one before.
      {"columns as wide as their widest", {{40, 200}, {90, 200}, {30, 200}, {20, 100}}, 10, 480, false, 0,
       {{10, 10}, {10, 215}, {105, 10}, {105, 215}}},
      {"upwards into a second column", {{50, 100}, {60, 100}, {30, 100}}, 300, 600, true, 230,
       {{10, 130}, {10, 25}, {75, 130}}},
      // An icon higher than the screen stays at the column's start and runs off.
      {"taller than the screen", {{50, 600}, {50, 600}}, 28, 480, false, 0, {{10, 28}, {65, 28}}},
      {"none", {}, 28, 480, false, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The first column starts at x 10, and 5 pixels separate icons and columns: after 64-pixel
    // icons the next column is at 10 + 64 + 5 = 79.
    EXPECT_EQ(ORV_IconColumns(r.sizes, 10, r.top, r.screen_h, r.upward, r.base), r.places);
  }
}

// The right edge is tested with 10 pixels to spare, but a tooltip that fails is set flush: 924 +
// 90 + 10 = 1024 stays, 925 moves to 1024 - 90 = 934. The limit at 0 has the last word, or a width
// of 2000 would give x = -976.
TEST(ToolTipPlace, StaysOnTheScreen) {
  struct Row {
    const char* name;
    int x, y, width, height;
    ORV_ToolTipPlace place;
  } rows[] = {
      // Text 80 wide: 1000 + 90 + 10 passes 1024.
      {"against the right edge", 1000, 100, 90, 20, {934, 100}},
      {"negative coordinates", -20, -5, 90, 20, {0, 0}},
      {"above the bottom", 100, 760, 90, 20, {100, 748}},
      {"bottom right corner", 1000, 760, 90, 20, {934, 748}},
      {"just fits", 924, 100, 90, 20, {924, 100}},
      {"one pixel too far", 925, 100, 90, 20, {934, 100}},
      {"wider than the screen", 10, 10, 2000, 20, {0, 10}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ORV_ToolTipPlaceFor(r.x, r.y, r.width, r.height, 1024, 768), r.place);
  }
}

}  // namespace
