// The pure parts of the extended hints: state requests, window types,
// struts and the work area, frame extents, gravity, icon pictures.
#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <vector>

#include "theme/ORV_XpmUtils.hpp"
#include "wm/ORV_Ewmh.hpp"

namespace {

// Each name is one bit, so a row below can write a set of states as F | S and compare whole sets
// at once.
constexpr unsigned F = ORV_EWMH_FULLSCREEN, V = ORV_EWMH_MAXIMIZED_VERT, H = ORV_EWMH_MAXIMIZED_HORZ,
                   HID = ORV_EWMH_HIDDEN, A = ORV_EWMH_ABOVE, B = ORV_EWMH_BELOW, S = ORV_EWMH_STICKY;

TEST(EwmhState, RequestsOnTheStatesAWindowHas) {
  // The action codes are those of a _NET_WM_STATE message: 0 removes, 1 adds, 2 toggles. Toggling
  // F | S on a window that has F gives S, as the two bits flip separately. V and H act as a pair:
  // toggling H on a window with V | H gives 0, not V.
  struct Row {
    const char* what;
    unsigned current;
    long action;
    unsigned named, after;
  } rows[] = {
      {"add", 0, 1, F, F},
      {"add what it has", F, 1, F, F},
      {"remove", F | S, 0, F, S},
      {"toggle on", 0, 2, HID, HID},
      {"toggle off", HID | S, 2, HID, S},
      {"two states toggled at once", F, 2, F | S, S},
      {"either maximised name is the one maximise", 0, 1, V, V | H},
      {"horizontal alone too", 0, 1, H, V | H},
      {"both names toggle it once", V | H, 2, V | H, 0},
      {"toggling one name of a maximised window restores it", V | H, 2, H, 0},
      {"removing one name restores it", V | H, 0, V, 0},
      {"above replaces below", B, 1, A, A},
      {"toggling above on a window below", B, 2, A, A},
      {"above and below asked at once: neither", 0, 1, A | B, 0},
      {"an unknown action changes nothing", F, 7, S, F},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_EwmhStateAfter(r.current, r.action, r.named), r.after) << r.what;
}

TEST(EwmhType, TheFirstKnownTypeCounts) {
  // The transient flag decides when the list names no type: {} with true gives Transient, while an
  // explicit NORMAL with true stays Normal. With several types the earlier one wins, so POPUP_MENU
  // before NORMAL gives Bare.
  struct Row {
    std::vector<ORV_NetAtom> types;
    bool transient;
    ORV_WindowType type;
  } rows[] = {
      {{}, false, ORV_WindowType::Normal},
      {{}, true, ORV_WindowType::Transient},
      {{ORV_NET_WM_WINDOW_TYPE_DIALOG}, false, ORV_WindowType::Transient},
      {{ORV_NET_WM_WINDOW_TYPE_UTILITY}, false, ORV_WindowType::Transient},
      {{ORV_NET_WM_WINDOW_TYPE_NORMAL}, true, ORV_WindowType::Normal},
      {{ORV_NET_WM_WINDOW_TYPE_DOCK}, false, ORV_WindowType::Dock},
      {{ORV_NET_WM_WINDOW_TYPE_DESKTOP}, false, ORV_WindowType::Desktop},
      {{ORV_NET_WM_WINDOW_TYPE_SPLASH}, false, ORV_WindowType::Bare},
      {{ORV_NET_WM_WINDOW_TYPE_NOTIFICATION}, false, ORV_WindowType::Bare},
      {{ORV_NET_WM_WINDOW_TYPE_POPUP_MENU, ORV_NET_WM_WINDOW_TYPE_NORMAL}, false, ORV_WindowType::Bare},
      // What the list holds besides types is no type.
      {{ORV_NET_WM_STATE, ORV_NET_WM_WINDOW_TYPE_DOCK}, false, ORV_WindowType::Dock},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ORV_EwmhTypeOf(r.types, r.transient), r.type) << r.types.size() << " " << r.transient;
}

TEST(EwmhArea, StrutsAndTheBar) {
  // The order is left, right, top, bottom. The twelve-number form starts with the same four, and
  // its start and end ranges do not change the result.
  EXPECT_EQ(ORV_EwmhStrut({0, 0, 0, 40}, 1024, 768), (ORV_Strut{0, 0, 0, 40}));
  EXPECT_EQ(ORV_EwmhStrut({10, 20, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0}, 1024, 768), (ORV_Strut{10, 20, 30, 40}));
  EXPECT_EQ(ORV_EwmhStrut({0, 0, 0}, 1024, 768), ORV_Strut{}) << "too short";
  // Half of 1024 is 512 and half of 768 is 384, which cap the right and top sides; the negative
  // left and bottom become 0.
  EXPECT_EQ(ORV_EwmhStrut({-5, 99999, 99999, -1}, 1024, 768), (ORV_Strut{0, 512, 384, 0}))
      << "each side held to half the screen";

  EXPECT_EQ(ORV_EwmhFreeArea(1024, 768, {}), (ORV_Rect{0, 0, 1024, 768}));
  // Struts on one side do not add up: the bottoms 40 and 20 reserve 40, leaving 768 - 40 = 728
  // rows, and the left 30 leaves 1024 - 30 = 994 columns.
  EXPECT_EQ(ORV_EwmhFreeArea(1024, 768, {{0, 0, 0, 40}, {30, 0, 0, 20}}), (ORV_Rect{30, 0, 994, 728}))
      << "the largest on each side";

  const ORV_Rect free{0, 0, 1024, 728};
  EXPECT_EQ(ORV_EwmhWorkArea(free, true, 0, 18), (ORV_Rect{0, 18, 1024, 710})) << "the bar on top";
  // A bar at 700 cuts the area at its top edge. The ten rows between its end at 718 and the free
  // area's end at 728 are given up too.
  EXPECT_EQ(ORV_EwmhWorkArea(free, true, 700, 18), (ORV_Rect{0, 0, 1024, 700})) << "moved to the bottom";
  EXPECT_EQ(ORV_EwmhWorkArea(free, false, 0, 18), free) << "no bar";
}

TEST(EwmhFrame, ExtentsAndGravity) {
  ORV_FrameSizes s;
  // The extents follow from these sizes: left 18 is the widest of the three buttons, right 24 - 24
  // / 2 = 12, top 22 - 1 = 21, bottom 25 - 25 / 2 = 13 in integer division.
  s.close_w = 18, s.to_bar_w = 16, s.iconify_w = 17, s.corner_w = 24, s.corner_h = 25, s.title_h = 22;
  EXPECT_EQ(ORV_EwmhFrameExtents(s, false), (ORV_Extents{18, 12, 21, 13}));
  EXPECT_EQ(ORV_EwmhFrameExtents(s, true), (ORV_Extents{18, 0, 21, 0})) << "no corners on a transient";

  // The place asked for, 100,200, is a point of the frame that the gravity selects, and the result
  // is the client's corner. NorthWest adds the left and top extents: 118,221. SouthEast takes off
  // the whole frame, 18 + 302 + 12 = 332 wide with a border pixel on either side, then adds 18
  // back: x is -214.
  const ORV_Extents e{18, 12, 21, 13};
  struct Row {
    int gravity;
    ORV_Rect at;
  } rows[] = {
      {StaticGravity, {100, 200, 300, 100}},
      {NorthWestGravity, {118, 221, 300, 100}},
      {CenterGravity, {100 - (18 + 302 + 12) / 2 + 18, 200 - (21 + 102 + 13) / 2 + 21, 300, 100}},
      {SouthEastGravity, {100 - (18 + 302 + 12) + 18, 200 - (21 + 102 + 13) + 21, 300, 100}},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_EwmhGravityPlace(r.gravity, 100, 200, 300, 100, e), r.at) << r.gravity;
}

// A _NET_WM_ICON of pictures filled with one colour each.
std::vector<long> Pictures(std::vector<std::pair<int, uint32_t>> sides) {
  // A picture is its width, its height, then one long for each pixel, so a side of 16 takes 2 +
  // 256 longs. Pictures follow one another without a separator.
  std::vector<long> v;
  for (auto [side, colour] : sides) {
    v.push_back(side);
    v.push_back(side);
    v.insert(v.end(), static_cast<size_t>(side) * side, static_cast<long>(colour));
  }
  return v;
}

TEST(EwmhIcon, ThePictureNearestTheSide) {
  ORV_EwmhIcon icon;
  ASSERT_TRUE(ORV_EwmhPickIcon(Pictures({{16, 0xff0000ff}, {48, 0xff00ff00}, {128, 0xffff0000}}), 40, &icon));
  EXPECT_EQ(icon.width, 40);
  EXPECT_EQ(icon.argb[0], 0xff00ff00u) << "the smallest large enough, scaled down";
  ASSERT_TRUE(ORV_EwmhPickIcon(Pictures({{16, 0xff0000ff}, {24, 0xff00ff00}}), 40, &icon));
  EXPECT_EQ(icon.width, 24) << "none large enough: the largest, kept as it is";

  // A picture of two halves scaled to half its side keeps both colours.
  std::vector<long> halves = {4, 2};
  // Four columns by two rows: the left two columns opaque white, the right two transparent. At
  // side 2 the result is 2 by 1, each pixel standing for a 2 by 2 block of one colour.
  for (int i = 0; i < 8; i++) halves.push_back(i % 4 < 2 ? 0xffffffff : 0x00000000);
  ASSERT_TRUE(ORV_EwmhPickIcon(halves, 2, &icon));
  ASSERT_EQ(icon.width * icon.height, 2);
  EXPECT_EQ(icon.argb[0], 0xffffffffu);
  EXPECT_EQ(icon.argb[1] >> 24, 0u) << "transparent stays transparent";

  // The sizes come from the client, so they must be checked against the data before pixels are
  // read: 16 by 16 promises 256 pixels where three follow.
  struct Bad {
    const char* what;
    std::vector<long> data;
  } bad[] = {
      {"empty", {}},
      {"a size without pixels", {16, 16, 1, 2, 3}},
      {"a zero side", {0, 16}},
      {"a negative side", {-4, 4, 1, 2, 3, 4}},
      {"larger than any icon", {4096, 1}},
  };
  for (const Bad& b : bad) EXPECT_FALSE(ORV_EwmhPickIcon(b.data, 48, &icon)) << b.what;
  // A whole picture before a cut one is used.
  std::vector<long> cut = Pictures({{8, 0xff123456}});
  // The second picture claims 64 by 64 but has two pixels. It would suit 48 better, yet the whole
  // 8 by 8 one is taken and not enlarged.
  cut.insert(cut.end(), {64, 64, 1, 2});
  ASSERT_TRUE(ORV_EwmhPickIcon(cut, 48, &icon));
  EXPECT_EQ(icon.width, 8);
}

TEST(EwmhDesktop, ValuesOtherProgramsGive) {
  EXPECT_EQ(ORV_EwmhDesktopValue(0xffffffffUL, 4), -1) << "all";
  EXPECT_EQ(ORV_EwmhDesktopValue(2, 4), 2);
  EXPECT_EQ(ORV_EwmhDesktopValue(9, 4), 3) << "the last";
  // A value added to the enum with an empty name is caught here.
  for (int a = 0; a < ORV_NET_ATOM_COUNT; a++) EXPECT_STRNE(ORV_EwmhAtomName(static_cast<ORV_NetAtom>(a)), "");
}

}  // namespace
