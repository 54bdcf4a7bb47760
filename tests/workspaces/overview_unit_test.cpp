// The overview's geometry, the miniatures' boxes and sampling ranges, the
// circular steps and the GNOME value rules, without a display.
#include <gtest/gtest.h>

#include "wm/ORV_Gnome.hpp"
#include "workspaces/ORV_Screen.hpp"

namespace {

TEST(OverviewGeometry, FromPanelWidthPositionAndScreen) {
  struct Row {
    const char* what;
    int count, panel_width, panel_x, panel_y, screen_w, screen_h;
    int cell_w, cell_h, width, x, y, step_x, step_y;
  } rows[] = {
      {"defaults", 4, 50, 0, -10, 1024, 768, 50, 37, 200, 0, 721, 20, 20},
      {"from the right edge", 4, 50, -10, -10, 1024, 768, 50, 37, 200, 814, 721, 20, 20},
      {"from the top left", 4, 50, 30, 5, 1024, 768, 50, 37, 200, 30, 5, 20, 20},
      {"one pixel above the bottom", 4, 50, 0, -1, 1024, 768, 50, 37, 200, 0, 730, 20, 20},
      {"one workspace", 1, 100, -1, -1, 1024, 768, 100, 75, 100, 923, 692, 10, 10},
      // A cell never wider than the screen: no sampling step of 0.
      {"wider than the screen", 2, 255, 0, 0, 200, 150, 200, 150, 400, 0, 0, 1, 1},
      // A cell never 0 high: no division by zero.
      {"one pixel wide", 4, 1, 0, 0, 1024, 768, 1, 1, 4, 0, 0, 1024, 768},
      {"very wide screen", 3, 10, 0, 0, 4000, 300, 10, 1, 30, 0, 0, 400, 300},
      // 256 cells of the widest value still fit one X window.
      {"most workspaces", 256, 255, 0, 0, 1024, 768, 255, 191, 65280, 0, 0, 4, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const ORV_OverviewGeometry g =
        ORV_ComputeOverview(r.count, r.panel_width, r.panel_x, r.panel_y, r.screen_w, r.screen_h);
    EXPECT_EQ(g.panel_width, r.cell_w);
    EXPECT_EQ(g.cell_height, r.cell_h);
    EXPECT_EQ(g.overview_width, r.width);
    EXPECT_EQ(g.x, r.x);
    EXPECT_EQ(g.y, r.y);
    EXPECT_EQ(g.step_x, r.step_x);
    EXPECT_EQ(g.step_y, r.step_y);
    EXPECT_LE(g.overview_width + 2, 65535);
  }
}

TEST(OverviewGeometry, PositionsStayWithinXCoordinates) {
  const ORV_OverviewGeometry g = ORV_ComputeOverview(256, 255, -32768, -32768, 1024, 768);
  EXPECT_EQ(g.x, -32768);  // 1024 - 65280 - 32768 would not fit
  EXPECT_EQ(g.y, 768 - 191 - 32768);
}

TEST(OverviewGeometry, CellUnderAPointOfTheOverview) {
  const ORV_OverviewGeometry g = ORV_ComputeOverview(4, 50, 0, -10, 1024, 768);
  struct Row {
    int x, y, cell;
  } rows[] = {
      {1, 1, 0},     // the first pixel inside cell 0
      {0, 10, -1},   // cell 0's left border
      {51, 37, 0},   // both bounds inclusive
      {51, 38, 0},   //
      {52, 10, 1},   // the next cell starts one pixel later
      {101, 10, 1},  // shared edge: the first cell wins
      {151, 0, -1},  // above the cells' insides
      {151, 39, -1}, // below
      {201, 20, 3},  // the last cell's right edge
      {202, 20, -1}, // beyond the last cell
      {-5, 20, -1},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_CellAt(g, 4, r.x, r.y), r.cell) << r.x << "," << r.y;
}

TEST(OverviewGeometry, MiniatureBoxesAndHits) {
  const ORV_OverviewGeometry g = ORV_ComputeOverview(4, 50, 0, -10, 1024, 768);
  struct Row {
    ORV_Rect window, box;
  } rows[] = {
      {{0, 0, 1024, 768}, {0, 0, 50, 37}},
      {{100, 100, 400, 300}, {4, 4, 19, 14}},
      // Left of and above the screen: the box starts at the scaled
      // negative position, truncated toward zero.
      {{-100, -50, 300, 200}, {-4, -2, 14, 9}},
      {{1000, 700, 100, 100}, {48, 33, 4, 4}},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_MiniatureBox(g, r.window), r.box);

  const ORV_Rect w{100, 100, 400, 300};  // left 4.88, top 4.82, 19 by 14
  EXPECT_TRUE(ORV_MiniatureHit(g, w, 5, 5));
  EXPECT_TRUE(ORV_MiniatureHit(g, w, 23, 18));   // right and bottom bounds inclusive
  EXPECT_FALSE(ORV_MiniatureHit(g, w, 4, 10));   // left of 4.88
  EXPECT_FALSE(ORV_MiniatureHit(g, w, 24, 10));  // past 4.88 + 19
  EXPECT_FALSE(ORV_MiniatureHit(g, w, 10, 19));
}

TEST(OverviewGeometry, SampledPartOfAWindow) {
  struct Row {
    const char* what;
    ORV_Rect window;
    ORV_SampleRange range;
  } rows[] = {
      {"on the screen", {10, 20, 300, 200}, {0, 0, 300, 200}},
      {"left and above", {-30, -40, 300, 200}, {30, 40, 300, 200}},
      // The last screen column and row are not sampled.
      {"past the right and bottom", {900, 700, 300, 200}, {0, 0, 123, 67}},
      {"exactly to the edges", {0, 0, 1024, 768}, {0, 0, 1024, 768}},
      {"off the right", {1100, 10, 50, 50}, {0, 0, -77, 50}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const ORV_SampleRange s = ORV_SampleArea(r.window, 1024, 768);
    EXPECT_EQ(s.first_x, r.range.first_x);
    EXPECT_EQ(s.first_y, r.range.first_y);
    EXPECT_EQ(s.end_x, r.range.end_x);
    EXPECT_EQ(s.end_y, r.range.end_y);
  }
}

TEST(OverviewGeometry, BoxesClippedToTheCell) {
  struct Row {
    ORV_Rect box, clipped;
  } rows[] = {
      {{4, 4, 19, 14}, {4, 4, 19, 14}},
      {{-4, -2, 14, 9}, {0, 0, 10, 7}},
      {{45, 30, 20, 20}, {45, 30, 5, 7}},
      {{-10, 5, 5, 5}, {0, 5, -5, 5}},  // wholly outside: nothing left
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_ClipToCell(r.box, 50, 37), r.clipped);
}

TEST(OverviewGeometry, ArrowCentredTenPixelsAboveItsCell) {
  const ORV_OverviewGeometry g = ORV_ComputeOverview(4, 50, 0, -10, 1024, 768);
  EXPECT_EQ(ORV_ArrowPosition(g, 0, 721, 0, 15, 10), (ORV_Point{18, 701}));
  EXPECT_EQ(ORV_ArrowPosition(g, 16, 721, 2, 15, 10), (ORV_Point{134, 701}));
}

TEST(OverviewGeometry, DragCursorIsTheMiniatureHeldWhereGrabbed) {
  const ORV_OverviewGeometry g = ORV_ComputeOverview(4, 50, 0, -10, 1024, 768);
  struct Row {
    const char* what;
    ORV_Rect window;
    int x, y;
    ORV_DragCursorShape shape;
  } rows[] = {
      {"grabbed inside", {100, 100, 400, 300}, 10, 8, {19, 14, 5, 3}},
      {"a tiny window", {100, 100, 10, 10}, 5, 5, {2, 2, 0, 0}},
      {"larger than the screen", {0, 0, 4000, 4000}, 49, 36, {50, 37, 48, 35}},
      {"grabbed on its far edge", {100, 100, 400, 300}, 30, 30, {19, 14, 18, 13}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const ORV_DragCursorShape c = ORV_DragCursor(g, r.window, r.x, r.y);
    EXPECT_EQ(c.width, r.shape.width);
    EXPECT_EQ(c.height, r.shape.height);
    EXPECT_EQ(c.hot_x, r.shape.hot_x);
    EXPECT_EQ(c.hot_y, r.shape.hot_y);
  }
}

TEST(Workspaces, CircularSteps) {
  struct Row {
    int current, count, direction, target;
  } rows[] = {
      {0, 4, -1, 3}, {3, 4, 1, 0}, {1, 4, -1, 0}, {1, 4, 1, 2}, {0, 1, -1, 0}, {0, 1, 1, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ORV_CirculateTarget(r.current, r.count, r.direction), r.target)
        << r.current << " of " << r.count << " step " << r.direction;
}

TEST(Gnome, WorkspaceValuesAreLoweredToTheLast) {
  struct Row {
    unsigned long value;
    int count, workspace;
  } rows[] = {
      {7, 4, 3}, {2, 4, 2}, {0, 4, 0}, {4, 4, 3}, {0xffffffffUL, 4, 3},
      // Only the 32 bits a cardinal has count.
      {0x100000001UL, 4, 1},
      {5, 0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_GnomeWorkspaceValue(r.value, r.count), r.workspace) << r.value;
}

TEST(Gnome, LayersBelowOnTopAndAboveDock) {
  struct Row {
    int layer;
    ORV_GnomeStacking stacking;
  } rows[] = {
      {0, ORV_GnomeStacking::Keep},  {2, ORV_GnomeStacking::Lower}, {4, ORV_GnomeStacking::Keep},
      {6, ORV_GnomeStacking::Raise}, {8, ORV_GnomeStacking::Keep},  {10, ORV_GnomeStacking::Raise},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_GnomeLayerStacking(r.layer), r.stacking) << r.layer;
  EXPECT_EQ(ORV_GnomeLayerValue(6), 6);
  EXPECT_EQ(ORV_GnomeLayerValue(0xffffffffUL), 1 << 16);
  EXPECT_GE(ORV_GnomeLayerValue(0xffffffffffffffffUL), 0) << "never -1, which means no layer";
}

}  // namespace
