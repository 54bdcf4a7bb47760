// Transitions drawn by moving the real decoration windows of a client.
#pragma once

#include <vector>

struct ORV_Display;
struct ORV_Window;

// The transition of a window operation, as the window manager runs it: the
// OpenGL form where there is one and OpenGL is on, else the drawn one.
enum class ORV_Transition { ToBar, FromBar, ToIcon, FromIcon, ToMax, FromMax };
void ORV_RunTransition(ORV_Display* d, ORV_Window* w, ORV_Transition t);

void ORV_WinToBar(ORV_Display* d, ORV_Window* w);
void ORV_WinFromBar(ORV_Display* d, ORV_Window* w);
void ORV_WinToMax(ORV_Display* d, ORV_Window* w);
void ORV_WinFromMax(ORV_Display* d, ORV_Window* w);
void ORV_WinToIcon(ORV_Display* d, ORV_Window* w);
void ORV_WinFromIcon(ORV_Display* d, ORV_Window* w);

// ---- Step geometry (no display) ----

// Position at step i of n from a to b; truncates after the multiplication.
int ORV_JoliInterpolate(int a, int b, int i, int n);

// One frame of the shrinking picture of a window going to the bar.
struct ORV_JoliShrinkFrame {
  int k;     // frame index, also the fraction k / m of the way to the banner
  int x, y;  // where the picture's top-left corner is
  int w, h;  // the picture's size
};
struct ORV_JoliShrinkPlan {
  int step = 0;    // width lost per frame
  int frames = 0;  // m: frames on the way to the banner, at least 1
  std::vector<ORV_JoliShrinkFrame> shown;
};
// The frames of a w x h window at x, y shrinking toward a banner at tx, ty in n steps.
ORV_JoliShrinkPlan ORV_JoliShrink(int x, int y, int w, int h, int tx, int ty, int n);

// Target y of each piece when maximising (screen geometry) and restoring
// (Y, H: the stored geometry).
struct ORV_JoliVertical {
  int title, close, to_bar, iconify, corners;
};
ORV_JoliVertical ORV_JoliMaxTargets(int title_height, int close_h, int to_bar_h, int corner_h,
                                    int screen_height);
ORV_JoliVertical ORV_JoliRestoreTargets(int title_height, int close_h, int to_bar_h, int corner_h,
                                        int Y, int H);
// The client's height when maximised.
int ORV_JoliMaxHeight(int title_height, int corner_h, int screen_height);
