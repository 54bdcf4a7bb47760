// Decoration windows of a client, the title banners and the title thread.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "wm/ORV_Utils.hpp"  // ORV_Rect

struct ORV_Display;
struct ORV_Window;

// The one title thread of a screen. `running` is the thread's "title_thread
// is set": clearing it under `lock` asks the thread to stop, and `wake`
// interrupts its pauses so a stop is seen at once.
struct ORV_TitleState {
  std::mutex lock;
  std::condition_variable wake;
  std::thread thread;
  std::atomic<bool> running{false};
};

int ORV_Frame(ORV_Display* d, ORV_Window* w);
void ORV_SetBackgroundPixmaps(ORV_Display* d, ORV_Window* w);
void ORV_TitleHighlights(ORV_Display* d, ORV_Window* w, int up, int selected);
void ORV_PrintTitle(ORV_Display* d, ORV_Window* w, const char* text);
void ORV_SetTitleBackground(ORV_Display* d, ORV_Window* w, Pixmap left, Pixmap middle,
                            Pixmap right, Pixmap left_mask, Pixmap middle_mask,
                            Pixmap right_mask, int left_width, int middle_width,
                            int right_width, int title_width, int title_height);
void ORV_SetShape(ORV_Display* d, Window window, Pixmap mask);
void ORV_Title_Shift(ORV_Display* d, ORV_Window* w);
void ORV_Title_Shift_And_Lower(ORV_Display* d, ORV_Window* w);
// Body of the title thread; takes ownership of its argument.
struct ORV_TitleThreadArg {
  ORV_Display* d;
  ORV_Window* start;
};
void ORV_StartThreadTitleShiftAndLower(ORV_TitleThreadArg* arg);
void ORV_TerminateTitleThread(ORV_Display* d);

// Derived sizes of the frame pieces.
int ORV_ButtonColumnWidth(ORV_Display* d);
// Re-lays the decorations of a framed record at its hints' geometry.
void ORV_MoveDecorations(ORV_Display* d, ORV_Window* w);
// The same for a client at x, y (outer) of inner size width, height, with
// its banner at column title_x; asks the server nothing, for drag steps.
void ORV_LayDecorations(ORV_Display* d, ORV_Window* w, int x, int y, int width, int height,
                        int title_x);
// Title width for a name: its text width plus the spaces around it.
int ORV_TitleTextWidth(ORV_Display* d, const char* text);

// ---- Pure layout ----

struct ORV_FrameSizes {
  int close_w = 0, close_h = 0;
  int to_bar_w = 0, to_bar_h = 0;
  int iconify_w = 0, iconify_h = 0;
  int corner_w = 0, corner_h = 0;
  int title_h = 0;
};
struct ORV_FrameLayout {
  int title_x = 0, title_y = 0;
  ORV_Rect close, to_bar, iconify, resize_left, resize_right;
};
// Decoration positions around a client at x, y (outer) with inner size w, h.
ORV_FrameLayout ORV_LayoutFrame(const ORV_FrameSizes& s, int x, int y, int w, int h);
int ORV_ButtonColumnWidth(const ORV_FrameSizes& s);
// Number of middle pieces so that left + n * middle + right covers width.
int ORV_TitleMiddleCount(int width, int left, int middle, int right);

// Longest run of free (0) columns in [from, to); a later run must be
// strictly longer. Returns its first column, or -1 when none is free.
int ORV_LongestFreeRun(const std::vector<unsigned char>& covered, int from, int to);

struct ORV_BannerClient {
  int cx, cy, cw;          // client position and width
  int tx, ty, tw, th;      // its title banner
};
// A window above: its client rectangle and its banner.
struct ORV_BannerCoverer {
  int rx, ry, rw, rh;
  int tx, ty, tw, th;
};
// Target column of a banner given the windows above it.
int ORV_BannerTarget(const ORV_BannerClient& c, const std::vector<ORV_BannerCoverer>& above,
                     int screen_width, int button_column_width);
// Positions a banner passes through from tx to target, the last being the
// target (empty when already there).
std::vector<int> ORV_BannerSteps(int tx, int target);
