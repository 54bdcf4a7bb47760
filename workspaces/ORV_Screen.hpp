// Workspaces and switching, the overview window and its miniatures.
//
// Units: ORV_Screen (the workspace table, the switch, the show-and-hide
// pass, drops onto a cell), ORV_Overview (the overview window, its cells,
// clicks and the drag of a miniature), ORV_Miniatures (the pictures in the
// cells, their refresh threads and the periodic refresh).
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/ORV_Mutex.hpp"
#include "core/ORV_Types.hpp"

struct ORV_Display;
struct ORV_Window;

// One workspace: its root background (None: the root keeps its own) and its
// cell in the overview window.
struct ORV_WorkspaceSlot {
  Pixmap background = None;
  Window cell = None;
};

// A window's miniature as last drawn: a piece of a cell picture kept on the
// server. (dx, dy) is where the piece starts inside the window's box (not 0
// when the box reached past the cell's left or top edge). Immutable once
// made; a record and any refresh that puts it back share it, and the last
// one to let go frees the pixmap.
struct ORV_Miniature {
  ORV_PixmapOwner pixmap;
  int dx = 0, dy = 0, width = 0, height = 0;
};
using ORV_MiniaturePtr = std::shared_ptr<const ORV_Miniature>;

// What a refresh thread works from: copied from the client list by the
// display thread when the refresh is asked for (bottom of the stacking
// order first), so the thread reads no record and asks the server nothing.
struct ORV_MiniatureSource {
  Window window = None;
  ORV_Rect geom;               // the model: outer position, inner size
  bool all_workspaces = false;
  bool on_show = false;        // its workspace is the one on show
  bool cached_valid = false;   // miniature_valid
  ORV_MiniaturePtr cached;
};

// The overview's cell geometry, and the scales between screen and cell.
struct ORV_OverviewGeometry {
  int screen_width = 1, screen_height = 1;
  int panel_width = 0;      // one cell (ORV.PanelWidth, at most the screen width)
  int cell_height = 0;      // at least 1
  int overview_width = 0;   // workspace_count * panel_width
  int x = 0, y = 0;         // where the overview window goes (outer corner)
  double scale_x = 1, scale_y = 1;  // screen pixels per cell pixel
  int step_x = 1, step_y = 1;       // sampling steps, trunc(scale), at least 1
};

// A pass over one cell: the snapshot and everything the pass draws with.
struct ORV_MiniatureJob {
  int workspace = 0;
  bool on_show = false;  // the workspace was on show when the refresh was asked for
  bool quick = false;    // an outline pass first
  bool sample = false;   // real pixels (thread support); else outline boxes only
  Window cell = None;
  Pixmap background = None;  // the cell's bevelled background
  int depth = 0;
  int screen_width = 0, screen_height = 0;
  ORV_OverviewGeometry geometry;
  unsigned long black = 0, white = 0;
  std::vector<ORV_MiniatureSource> windows;
  // The worker takes the job from then on; a newer job replaces it until.
  std::chrono::steady_clock::time_point not_before{};
};

// The refresh threads of a screen and the periodic refresh. Each workspace
// has one long-lived worker, started at its first refresh and idle on
// `wake` until a job is handed to it. `lock` guards everything here. A
// slot's `running` is set while its pass may go on: clearing it is the stop
// request (the pass's pacing waits on `wake`, so it is seen at once), and the
// stopper then waits on `idle` until `busy` is clear. The workers end only
// with the overview (ORV_DestroyScreen) or the context.
struct ORV_OverviewThreads {
  struct Slot {
    std::thread thread;
    std::unique_ptr<ORV_MiniatureJob> pending;  // handed over, not taken yet
    bool busy = false;     // a job is pending or being run
    bool running = false;  // its pass may go on
    ORV_DeadlineWait deadline_wait;  // the worker's wait for a pending job's time
  };
  // A miniature a pass has drawn, for the display thread to take into the
  // record of `window` (null miniature: only the valid mark).
  struct Result {
    Window window;
    ORV_MiniaturePtr miniature;
  };
  std::mutex lock;
  std::condition_variable wake, idle;
  std::vector<Slot> slots;  // one per workspace
  bool quit = false;        // the workers end
  std::vector<Result> results;
  // Mirrors of the display thread's values for the periodic thread.
  unsigned char list_stable = 1;
  int shown_workspace = 0;
  // The periodic thread: started once the main loop runs; `periodic_due`
  // asks the display thread for a refresh of the workspace on show.
  std::thread cycle;
  bool cycle_started = false;
  bool cycle_quit = false;
  bool periodic_due = false;

  ORV_OverviewThreads() = default;
  ORV_OverviewThreads(const ORV_OverviewThreads&) = delete;
  ORV_OverviewThreads& operator=(const ORV_OverviewThreads&) = delete;
  // Stops and joins every thread.
  ~ORV_OverviewThreads();
};

struct ORV_ScreenState {
  int workspace_count = 0;
  int current_workspace = 0;
  std::vector<ORV_WorkspaceSlot> workspaces;
  // The client the last switch hid whose UnmapNotify has not come yet.
  Window pending_unmap = None;
  // The overview window, and its record while it is managed as a client
  // (null for a fixed panel).
  Window overview_window = None;
  ORV_Window* overview_record = nullptr;

  // The overview (workspaces/ORV_Overview).
  ORV_OverviewGeometry geometry;
  unsigned char fixed_panel = 0;  // the overview as it was built
  GC overview_gc = nullptr;
  // Cell backgrounds, the theme's tile with the raised bevel, one cell large
  // (freed by ORV_DestroyScreen).
  Pixmap idle_cell = None, selected_cell = None;
  Window arrow_window = None;
  int arrow_width = 0, arrow_height = 0;
  XColor black_color{}, white_color{};
  std::string shown_title;
  bool title_shown = false;
  // Click and drag in the cells.
  int save_x = 0, save_y = 0;
  Time save_time = 0;
  Window save_win = None;     // client hit by the last click on the cell on show
  Window win_to_move = None;  // client being dragged
  int where_to_move = -1;     // its target workspace; -1 outside the overview
  int drag_cell = 0;          // the cell the dragged miniature was last over
  // The drag cursor and its bitmaps, from the start of a drag to its drop.
  Pixmap drag_source = None, drag_mask = None;
  Cursor drag_cursor = None;
  // Cells exposed since the queue was last empty (not on show: redrawn from
  // the cached miniatures once, ORV_ScreenIdle).
  std::vector<unsigned char> cell_exposed;
  bool any_cell_exposed = false;
  // Workspaces whose refresh was stopped before it finished by a stop of
  // all threads (a restack, a move) and not asked again since: refreshed
  // once the queue is empty and no drag is under way (ORV_ScreenIdle).
  std::vector<unsigned char> refresh_stopped;
  bool any_refresh_stopped = false;

  // The miniatures (workspaces/ORV_Miniatures).
  ORV_OverviewThreads threads;
};

// ---- Workspaces (ORV_Screen) ----

// The workspace table at start: count from the resources, workspace 0 on
// show, one slot per workspace.
void ORV_InitWorkspaces(ORV_Display* d);
// The current workspace, and how many there are (at least one, so callers
// may divide and take remainders by it).
int ORV_CurrentWorkspace(const ORV_Display* d);
int ORV_WorkspaceCount(const ORV_Display* d);
// Reads every workspace's background; workspace 0's goes on the root.
void ORV_LoadBackgrounds(ORV_Display* d);
// The way to change the workspace on show; from is the one on show.
// Refused while the last hidden window's unmap is outstanding.
void ORV_ChangeScreen(ORV_Display* d, int from, int to);
// The same switch without the guard and the sound: the root bar's own.
void ORV_SwitchWorkspace(ORV_Display* d, int from, int to);
void ORV_CirculateScreenLeft(ORV_Display* d);
void ORV_CirculateScreenRight(ORV_Display* d);
// Shows the windows of the current workspace and hides the others.
void ORV_MapScreen(ORV_Display* d);
// A drag of w by its title (or with Alt) ended dx, dy from where it began:
// 1 when it was dropped onto another workspace's overview cell.
int ORV_CheckIfOnChangeScreen(ORV_Display* d, ORV_Window* w, int dx, int dy);
// The client window's unmap came or it went away: switching may go on.
void ORV_ForgetPendingUnmap(ORV_Display* d, Window window);

// ---- The overview window (ORV_Overview) ----

// Builds the overview window; 0 or -1.
int ORV_InitScreenWindow(ORV_Display* d);
// Stops the overview's threads and destroys the overview (the record of a
// managed one is released first); 0.
int ORV_DestroyScreen(ORV_Display* d);
// 1 when the record is the overview window managed as a client.
int ORV_IsOverviewWindow(ORV_Display* d, const ORV_Window* w);
// Events of an overview cell (nothing for other windows).
void ORV_DispatchScreen(ORV_Display* d, XEvent* ev, Window window);
// The overview's banner shows the current workspace's name again.
void ORV_RestoreScreenWindowName(ORV_Display* d);
// The banner shows the name of the window whose miniature is at x, y of
// the workspace's cell.
void ORV_PrintScreenWindowName(ORV_Display* d, int workspace, int x, int y);
// Work left until the event queue is empty: the periodic refresh, exposed
// cells, the miniatures the threads made. Called by ORV_DispatchIdle.
void ORV_ScreenIdle(ORV_Display* d);

// ---- Changes while Orvane runs (the control panel) ----

// The overview destroyed and built again from the settings (fixed or
// movable, position, cell width), then shown with the workspace on show.
// 0, or -1 after "Unable to destroy virtual screens" with nothing changed
// ("Error while initializing workspaces" when it cannot be built again).
int ORV_RebuildOverview(ORV_Display* d);
// The second half of a rebuild, once the overview is gone and the
// workspace table is as it should be: 0, or -1.
int ORV_ShowNewOverview(ORV_Display* d);
// The overview moved to the position of ORV.Panel.x and ORV.Panel.y.
void ORV_MoveOverview(ORV_Display* d);
// count workspaces (1..ORV_MAX_WORKSPACES, else -1 and nothing changes):
// the first ones keep their names and backgrounds, new ones are named
// "* Workspace - n *" without a background, and the windows of the
// workspaces that go move to the last one (which is shown when the one on
// show went). 0, or -1 as ORV_RebuildOverview.
int ORV_SetWorkspaceCount(ORV_Display* d, int count);
// A workspace's name as typed (shown as "* name *"); -1 when there is no
// such workspace. The GNOME names published at start stay as they were.
int ORV_SetWorkspaceName(ORV_Display* d, int workspace, std::string_view name);
// A workspace's background file ("None": none), shown at once on the
// workspace on show. -1 when there is no such workspace (nothing changes)
// or the image cannot be read (the name is kept; the workspace has no
// image).
int ORV_SetWorkspaceBackground(ORV_Display* d, int workspace, const std::string& file);

// ---- Miniatures (ORV_Miniatures) ----

// Overview refresh after any change of what a workspace shows; skip_quick
// leaves out the outline pass.
void ORV_UpdateScreenDescr(ORV_Display* d, int workspace, int skip_quick);
void ORV_UpdateScreenDescrAll(ORV_Display* d, int skip_quick);
// Stops the refresh of one workspace, or of every workspace, at once and
// waits until it has stopped; the miniatures made so far are taken in.
void ORV_TerminateUpdateScreenDescrThread(ORV_Display* d, int workspace);
void ORV_TerminateUpdateScreenDescrThreads(ORV_Display* d);
// list_stable, under the overview lock: 0 while a record is added or removed.
void ORV_SetListStable(ORV_Display* d, unsigned char value);
// One pass over a cell: the outline pass (full false) or the full pass.
// In a refresh thread (stoppable) or inline (without thread support).
// Returns false when it was stopped.
bool ORV_UpdateScreenDescrF(ORV_Display* d, const ORV_MiniatureJob& job, bool full,
                            bool in_thread);
// Takes the miniatures the refresh threads reported into the records.
void ORV_TakeMiniatures(ORV_Display* d);
// The periodic thread: started once the main loop runs (a failure logs
// "Cannot ORV_CycleUpdateScreenDescrThread thread"), stopped with the
// overview. ORV_TakePeriodicRefresh: true once per turn it asked for.
void ORV_StartCycleThread(ORV_Display* d);
void ORV_StopCycleThread(ORV_Display* d);
// Ends and joins every refresh worker and the periodic thread, and leaves
// `slots` empty (the overview is destroyed or rebuilt).
void ORV_EndOverviewThreads(ORV_Display* d);
bool ORV_TakePeriodicRefresh(ORV_Display* d);

// ---- Pure helpers (no display) ----

// The overview for `count` workspaces of width `panel_width` on a screen;
// a negative x or y measures from the right or bottom edge.
ORV_OverviewGeometry ORV_ComputeOverview(int count, int panel_width, int panel_x, int panel_y,
                                         int screen_width, int screen_height);
// The target of a circular step (-1 left, +1 right).
int ORV_CirculateTarget(int current, int count, int direction);
// The cell under a point of the overview window (inside its border), the
// first one whose bounds (inclusive) hold it; -1 for none.
int ORV_CellAt(const ORV_OverviewGeometry& g, int count, int overview_x, int overview_y);
// A window's box in a cell: its model rectangle scaled down, truncated.
ORV_Rect ORV_MiniatureBox(const ORV_OverviewGeometry& g, const ORV_Rect& window);
// The box as miniatures are hit: left, top as reals, sizes truncated,
// bounds inclusive.
bool ORV_MiniatureHit(const ORV_OverviewGeometry& g, const ORV_Rect& window, int x, int y);
// The part of a window that is sampled, in window coordinates: from
// (first_x, first_y) to before (end_x, end_y). Empty when it is off screen.
struct ORV_SampleRange {
  int first_x = 0, first_y = 0, end_x = 0, end_y = 0;
};
ORV_SampleRange ORV_SampleArea(const ORV_Rect& window, int screen_width, int screen_height);
// A box clipped to the cell (width or height 0 or less: nothing left).
ORV_Rect ORV_ClipToCell(const ORV_Rect& box, int panel_width, int cell_height);
// The arrow's root position above cell `workspace` of an overview at ox, oy.
struct ORV_Point {
  int x = 0, y = 0;
  bool operator==(const ORV_Point&) const = default;
};
ORV_Point ORV_ArrowPosition(const ORV_OverviewGeometry& g, int ox, int oy, int workspace,
                            int arrow_width, int arrow_height);
// The drag cursor of a window of model rectangle `window` grabbed at x, y
// of a cell: its size (at least 2 by 2, at most a cell) and hot spot (within).
struct ORV_DragCursorShape {
  int width = 0, height = 0, hot_x = 0, hot_y = 0;
};
ORV_DragCursorShape ORV_DragCursor(const ORV_OverviewGeometry& g, const ORV_Rect& window, int x,
                                   int y);
