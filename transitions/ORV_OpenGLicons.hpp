// The OpenGL transitions to the icon and back, the miniature that becomes
// the icon of a window without one of its own, and the spin of an icon.
#pragma once

#include <vector>

struct ORV_Display;
struct ORV_Window;

// Used while gl_available is set; each falls back to the drawn transition
// when the GLX context cannot be made. After ORV_GLWinToIcon, gl_window
// still shows the last frame: the icon side either unmaps it and shows the
// icon, or calls ORV_GLUpdateIcon.
void ORV_GLWinToIcon(ORV_Display* d, ORV_Window* w);
void ORV_GLWinFromIcon(ORV_Display* d, ORV_Window* w);
// The icon becomes the miniature the last frame shows (a window that has
// the default icon); when that cannot be read the icon is shown as it was.
void ORV_GLUpdateIcon(ORV_Display* d, ORV_Window* w);
// The icon turns once in its plane (nothing when it cannot be captured).
void ORV_GLRotateIcon(ORV_Display* d, ORV_Window* w);

// ---- Pure helpers (no display) ----

// The longer side of a picture that has arrived at its icon.
constexpr int ORV_GL_MINIATURE = 64;

// One frame of a picture on its way to the icon: the angle about the
// horizontal axis, where gl_window is, and the scale.
struct ORV_GLFrame {
  float angle = 0;
  int x = 0, y = 0;
  float scale = 1;
};
// The 2n + 1 frames of a w x h picture at x, y going to an icon at ix, iy,
// first to last: flat at full size where the window is, then turning through
// 320 degrees while it shrinks until its longer side is 64 on the icon's
// place. With n below 1, only the last.
std::vector<ORV_GLFrame> ORV_GLIconFrames(int n, int x, int y, int w, int h, int ix, int iy);
// The angles of an icon's spin: 360 * k / (2n) for k = 0 .. 2n, in integers.
std::vector<float> ORV_GLSpinAngles(int n);
// The miniature's size from the feedback of the last frame (window
// coordinates of the four corners, token first in each group of three).
struct ORV_GLSize {
  int w = 0, h = 0;
  bool operator==(const ORV_GLSize&) const = default;
};
ORV_GLSize ORV_GLMiniatureSize(const float feedback[12]);
