// The root bar: a cell per framed window, the "Quit" and "Move" command
// cells, the activity indicator, and the layout thread.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/ORV_Mutex.hpp"
#include "core/ORV_Types.hpp"
#include "theme/ORV_Draw.hpp"

struct ORV_Display;
struct ORV_Window;

// One window cell as the layout thread sees it: copied from the records by
// the display thread once the pause is over, so the thread never reads a
// record. Its place is the one the display thread took into its model.
struct ORV_BarJobCell {
  Window cell = None;
  bool shown = false;  // the window is normal or iconic
  bool other = false;  // on another workspace: the other background and colour
  bool attention = false;  // it asks for the user's attention: the command cells' look
  int x = 0, w = 0;
  std::string name;
};

// A window cell in the model: where the last layout put it.
struct ORV_BarCell {
  ORV_Window* record = nullptr;
  bool shown = false;
  int x = 0, w = 0;
};

struct ORV_BarState : ORV_Worker {
  ORV_Color font_color, other_font_color, command_font_color;
  Cursor cursor = None;           // center_ptr
  unsigned char bar_present = 0;  // 1 while the bar exists
  int bar_height = 0;             // also the height of every cell
  int bar_y = 0;                  // the bar's top edge (it moves only up and down)
  Window bar_window = None;
  Font bar_font = None;
  XFontStruct* bar_font_info = nullptr;
  ORV_ClientFont cell_font;  // the names in the cells, in any script
  GC bar_gc = nullptr;
  int bar_cells_x = 0;  // where the window cells begin
  Window quit_cell = None, move_cell = None;
  int quit_width = 0, move_width = 0;
  unsigned char bar_move_pending = 0;  // the "Move" command's drag is under way

  // The activity indicator.
  Window activity_window = None;
  GC activity_gcs[2] = {nullptr, nullptr};  // red, green
  unsigned long activity_pixels[2] = {0, 0};
  bool activity_allocated[2] = {false, false};  // the pixel is a colour cell of ours
  std::array<XPoint, 16> activity_points{};
  int activity_colour = 0, activity_step = 0;

  // The window cells in the order they were added, and each record's entry.
  std::list<ORV_BarCell> bar_cells;
  std::unordered_map<const ORV_Window*, std::list<ORV_BarCell>::iterator> cell_of;
  int bar_cell_count = 0;  // cells shown by the last layout

  // What the three backgrounds show, kept on the client side so that a
  // cell's bevel is shaded without reading the cell back. Read-only while
  // the bar exists (the layout thread draws with them).
  ORV_ImagePtr tile, tile_other, tile_command;

  // The layout thread: one long-lived thread per screen. A request sets
  // `deadline` (a newer one moves it); once it has passed the thread asks
  // the display thread for the cells (`want_cells`, seen at the next idle
  // point), which hands them over as `job`; the thread lays them out. A
  // stop (`stop`) takes effect between two cells. `lock` guards everything
  // here but the atomics; it comes after x_lock, under which every cell is
  // drawn.
  std::condition_variable idle;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  ORV_DeadlineWait deadline_wait;  // the thread's wait for `deadline`
  bool want_cells = false;
  std::optional<std::vector<ORV_BarJobCell>> job;
  bool busy = false;                   // a layout is being drawn
  std::atomic<bool> stop{false};
  std::atomic<bool> cells_wanted{false};  // want_cells, read without the lock
  Window pressed_cell = None;  // the focused window's cell, as the last highlight left it
  unsigned long layouts = 0;   // layouts drawn to the end
  bool inline_due = false;     // without threads: a layout waits for the idle point

  ORV_BarState() = default;
  ORV_BarState(const ORV_BarState&) = delete;
  ORV_BarState& operator=(const ORV_BarState&) = delete;
  // Stops and joins the layout thread.
  ~ORV_BarState();
};

// Subscribes the bar to what happens to clients, and its keys, idle point
// and activity ring to the events (at start, from ORV_Init).
void ORV_BarSubscribe(ORV_Display* d);
// The bar at start: none with ORV.BarUnmapped, else built by ORV_InitBar
// ("Error while initializing the root bar" when that fails); the icons start
// below it.
void ORV_SetupBar(ORV_Display* d);
// Builds the root bar; 0, or -1 when it cannot be built.
int ORV_InitBar(ORV_Display* d);
// The bar switched on while Orvane runs: built, shown, a cell for every
// framed window, the icons below it; 0, or -1 ("UpperBar disabled") with no
// bar. Nothing when it is shown already.
int ORV_RebuildBar(ORV_Display* d);
// The bar switched off: its layout stopped, every cell, window, context,
// font, colour and background released, the icons moved up to where they
// stand without a bar. Nothing when there is no bar.
void ORV_DestroyBar(ORV_Display* d);
// What ORV_InitBar made, released (also after it failed half-way).
void ORV_DestroyBarParts(ORV_Display* d);
// Moves the bar out of the way of a full-width window mapped without a frame.
void ORV_AdjustBar(ORV_Display* d, Window window);
// Asks for a new layout of all cells after a pause of 500 ms that later
// requests restart.
void ORV_UpdateBar(ORV_Display* d);
// Cancels a pending layout; when one is being drawn, stops it and waits
// until it has stopped. Never called while holding x_lock.
void ORV_TerminateUpdateBar(ORV_Display* d);
// The display thread's idle point: hands the cells to a layout whose pause
// is over (without threads, draws that layout).
void ORV_BarIdle(ORV_Display* d);
// A window's cell: created (not shown), destroyed, redrawn at once.
void ORV_AddWindowBar(ORV_Display* d, ORV_Window* w);
void ORV_DeleteWindowBar(ORV_Display* d, ORV_Window* w);
void ORV_UpdateBarCell(ORV_Display* d, ORV_Window* w);
// Redraws a window's cell raised (1) or pressed (0), as the focus moves.
void ORV_BarHighlight(ORV_Display* d, ORV_Window* w, int raised);
// Redraws a command cell's label and its bevel; force draws also while the
// bar is being built.
void ORV_BarCommandHighlight(ORV_Display* d, Window cell, int raised, int force);
// Brings the bar above every window (the keys of move mode).
void ORV_RaiseBarWindow(ORV_Display* d);
// Moves the bar, and the icons with it, by dy.
void ORV_MoveBarRelative(ORV_Display* d, int dy);
// Start and end of the "Move" command's window-move mode.
void ORV_BarMoveWindow(ORV_Display* d);
void ORV_BarEndMoveWindow(ORV_Display* d);
// The keys of that mode, offered every key event first: Escape ends the
// mode (1: consumed), and so does the release of Alt_L, whose own move mode
// took the pointer over (0: the keyboard handler goes on with it).
int ORV_Dispatch_BarMoveKey(ORV_Display* d, XEvent* ev);
// Event handlers of a window cell, a command cell and the activity area.
void ORV_Dispatch_Bar(ORV_Display* d, XEvent* ev, ORV_Window* w);
void ORV_Dispatch_BarCommand(ORV_Display* d, XEvent* ev, Window cell);
void ORV_Dispatch_BarActivity(ORV_Display* d, XEvent* ev);
// Builds the activity indicator (part of ORV_InitBar).
void ORV_InitActivity(ORV_Display* d);
// Paints the next dot of the activity indicator; called for every event.
void ORV_UpdateActivity(ORV_Display* d);

// ---- Pure helpers (no display) ----

// Where the shown cells go: each of the shown entries (in order) gets
// (screen_width - cells_x) / n pixels, the last one everything up to the
// right edge; a cell is never narrower than 1. Entries not shown get
// nothing ({0, 0}).
struct ORV_BarSlot {
  int x = 0, w = 0;
  bool operator==(const ORV_BarSlot&) const = default;
};
std::vector<ORV_BarSlot> ORV_BarCellLayout(int screen_width, int cells_x,
                                           const std::vector<bool>& shown);
// The sixteen dots of the activity ring for a bar height, clockwise from
// 12 o'clock.
std::array<XPoint, 16> ORV_ActivityPoints(int bar_height);
// One event's step of the ring: the next dot, and the other colour after a
// whole turn.
void ORV_ActivityAdvance(int* step, int* colour);
