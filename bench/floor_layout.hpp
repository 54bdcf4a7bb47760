// Where the floor window manager (floor_wm.cpp) puts a frame's pieces. It is
// kept apart so that bench_unit_test holds it to Orvane's own layout; the
// floor links nothing of Orvane, so that its figures carry none of Orvane's
// weight.
#pragma once

namespace bench {

struct FloorSizes {
  int close_w = 0, close_h = 0, to_bar_w = 0, to_bar_h = 0, iconify_w = 0, iconify_h = 0;
  int corner_w = 0, corner_h = 0;  // both corners have the left one's size
  int title_h = 1;
};

struct FloorPoint {
  int x = 0, y = 0;
  bool operator==(const FloorPoint&) const = default;
};

struct FloorLayout {
  FloorPoint title, close, to_bar, iconify, left, right;
};

// Around a client at x, y (outer) with inner size w, h.
inline FloorLayout LayFloorFrame(const FloorSizes& s, int x, int y, int w, int h) {
  FloorLayout l;
  l.title = {x, y - s.title_h + 1};
  l.close = {x - s.close_w, y};
  l.to_bar = {x - s.to_bar_w, y + s.close_h};
  l.iconify = {x - s.iconify_w, y + s.close_h + s.to_bar_h};
  const int corner_y = y + h - s.corner_h / 2 + 2;
  l.left = {x - s.corner_w / 2, corner_y};
  l.right = {x + w - s.corner_w / 2 + 2, corner_y};
  return l;
}

// Middle pieces for a banner of at least `width`: the remainder rounds up.
inline int FloorMiddleCount(int width, int left, int middle, int right) {
  if (middle <= 0) return 0;
  const int rest = width - left - right;
  return rest / middle + (rest % middle != 0 ? 1 : 0);
}

}  // namespace bench
