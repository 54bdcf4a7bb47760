// Decoration windows of a client, the title banners and the title thread.
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"
#include "core/ORV_Types.hpp"
#include "theme/ORV_XpmUtils.hpp"  // ORV_FrameSizes

struct ORV_Display;
struct ORV_Window;

// One banner as the title worker sees it: copied from the client list and
// its geometry model by the display thread when a re-arrangement is asked
// for, so the worker never reads a client record nor asks the server.
// `record` is only a tag handed back with the banner's new column.
struct ORV_TitleEntry {
  Window title = None;
  bool eligible = false;  // normal, framed, not on the bar, on the workspace on show
  ORV_Rect client, banner;
  ORV_Window* record = nullptr;
  unsigned laid = 0;  // the record's title_laid when the job was made
};

// A re-arrangement: every record of the list from the top, and the first
// one whose banner moves.
struct ORV_TitleJob {
  std::vector<ORV_TitleEntry> entries;
  size_t start = 0;
  std::chrono::steady_clock::time_point not_before{};  // when the worker may begin
  int screen_width = 0, screen_height = 0, button_column_width = 0;
};

// The title worker of a screen: one long-lived thread, idle on `wake` until
// a job is handed to it. Clearing `running` asks a run to stop (its pauses
// wait on `wake`, so the stop is seen at once); `idle` tells the display
// thread when the run has ended. `lock` guards everything but `running`.
struct ORV_TitleState : ORV_Worker {
  std::condition_variable idle;
  bool busy = false;  // a run is in progress
  std::optional<ORV_TitleJob> pending;
  ORV_DeadlineWait deadline_wait;  // the worker's wait for a pending job's time
  // Clients whose re-arrangement was asked for since the last one started
  // (display thread only; the worker never sees it).
  std::vector<Window> requested;
  std::atomic<bool> running{false};
  // Banners the worker has moved (tag, final column), for the display
  // thread to take into the records; `has_moved` spares it the lock.
  struct Moved {
    ORV_Window* record;
    unsigned laid;
    int x;
  };
  std::vector<Moved> moved;
  std::atomic<bool> has_moved{false};

  ORV_TitleState() = default;
  ORV_TitleState(const ORV_TitleState&) = delete;
  ORV_TitleState& operator=(const ORV_TitleState&) = delete;
  // Stops and joins the worker.
  ~ORV_TitleState();
};

// How every frame looks and feels: the title font and its colours, the
// client's border colour, the cursors of the pieces.
struct ORV_FrameCursors {
  Cursor title = None;       // left_ptr, title and frame
  Cursor close = None;       // draft_small
  Cursor to_bar = None;      // draft_small
  Cursor iconify = None;     // draft_small
  Cursor bottom_right = None;
  Cursor bottom_left = None;
  Cursor top_left = None;
  Cursor top_right = None;
  Cursor move = None;        // fleur, also the keyboard move mode's
};
struct ORV_FrameLook {
  Font title_font = None;
  XFontStruct* title_font_info = nullptr;
  ORV_ClientFont title_text;  // the names in the banners, in any script
  GC title_gc = nullptr;
  ORV_Color title_font_color, border_color;
  ORV_FrameCursors cursors;
};

// The text the banner shows: its name, or what ORV_ShowInBanner put there.
const std::string& ORV_BannerText(const ORV_Window* w);
// Shows `text` in the banner instead of the name until the name changes
// (the record's name stays the client's).
void ORV_ShowInBanner(ORV_Display* d, ORV_Window* w, const std::string& text);
// The buttons and corners were moved their own way (a transition): the
// next layout places every piece again.
void ORV_ForgetLayout(ORV_Window* w);
// The frames' look at start: the title font and context, the colours, the
// cursors.
void ORV_InitFrames(ORV_Display* d);
int ORV_Frame(ORV_Display* d, ORV_Window* w);
void ORV_SetBackgroundPixmaps(ORV_Display* d, ORV_Window* w);
void ORV_TitleHighlights(ORV_Display* d, ORV_Window* w, int up, int selected);
void ORV_PrintTitle(ORV_Display* d, ORV_Window* w, const char* text);
// The banner in a state with its text; nothing for a record not framed.
void ORV_DrawTitle(ORV_Display* d, ORV_Window* w, int up, int selected);
void ORV_SetTitleBackground(ORV_Display* d, ORV_Window* w, Pixmap left, Pixmap middle,
                            Pixmap right, Pixmap left_mask, Pixmap middle_mask,
                            Pixmap right_mask, int left_width, int middle_width,
                            int right_width, int title_width, int title_height);
void ORV_SetShape(ORV_Display* d, Window window, Pixmap mask);
void ORV_Title_Shift(ORV_Display* d, ORV_Window* w);
void ORV_Title_Shift_And_Lower(ORV_Display* d, ORV_Window* w);
// Hands the re-arrangements asked for to the worker, as one run from the
// highest of them; the main loop calls it once the event queue is empty.
void ORV_TitleIdle(ORV_Display* d);
// Body of the title worker: runs the jobs handed to it, on a connection of
// its own to the named display, until asked to quit.
void ORV_StartThreadTitleShiftAndLower(ORV_Display* d, std::string display_name);
// Stops a run at once (a rightward slide jumps to its target), waits until
// the worker is idle and takes the banners it moved into the records.
void ORV_TerminateTitleThread(ORV_Display* d);
// Takes the banners the worker has moved so far into the records (display
// thread; nothing to do costs one atomic read).
void ORV_TitleSync(ORV_Display* d);

// The button column width of the screen's theme.
int ORV_ButtonColumnWidth(ORV_Display* d);
// The frame piece sizes of the screen's theme.
const ORV_FrameSizes& ORV_GetFrameSizes(const ORV_Display* d);
// Re-lays the decorations of a framed record at its hints' geometry.
void ORV_MoveDecorations(ORV_Display* d, ORV_Window* w);
// The same for a client at x, y (outer) of inner size width, height, with
// its banner at column title_x; asks the server nothing, for drag steps.
void ORV_LayDecorations(ORV_Display* d, ORV_Window* w, int x, int y, int width, int height,
                        int title_x);
// Title width for a name (UTF-8): its text width plus the spaces around it.
int ORV_TitleTextWidth(ORV_Display* d, const char* text);

// ---- Pure layout ----

struct ORV_FrameLayout {
  int title_x = 0, title_y = 0;
  ORV_Rect close, to_bar, iconify, resize_left, resize_right;
};
// Decoration positions around a client at x, y (outer) with inner size w, h.
ORV_FrameLayout ORV_LayoutFrame(const ORV_FrameSizes& s, int x, int y, int w, int h);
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
