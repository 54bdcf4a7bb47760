// The overview window: one cell per workspace, the banner text, clicks on
// the cells and the drag of a miniature between them.
#include "workspaces/ORV_Screen.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "bar/ORV_Bar.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "sound/ORV_Sound.hpp"
#include "theme/ORV_Draw.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Gnome.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

// ---------------------------------------------------------------- pure geometry

namespace {
// X window sizes and coordinates are 16-bit.
constexpr int kMaxWindowSide = 65535;
constexpr int kMinCoord = -32768, kMaxCoord = 32767;
// A press on a cell becomes a drag once the pointer is this far away.
constexpr int kDragThreshold = 4;
}  // namespace

// Lays the cells out in one row and derives the scales between screen and cell pixels. With 4
// workspaces on a 1920x1080 screen and panel_width 192, cell_height is 192 * 1080 / 1920 = 108,
// overview_width 768 and both scales 10. The sizes and the count are raised to at least 1 first,
// so no division below is by zero.
ORV_OverviewGeometry ORV_ComputeOverview(int count, int panel_width, int panel_x, int panel_y,
                                         int screen_width, int screen_height) {
  ORV_OverviewGeometry g;
  screen_width = std::max(screen_width, 1);
  screen_height = std::max(screen_height, 1);
  count = std::max(count, 1);
  g.screen_width = screen_width;
  g.screen_height = screen_height;
  // No wider than the screen, so that no sampling step is 0, and all the
  // cells (and the two border pixels) within one X window.
  g.panel_width = std::clamp(panel_width, 1, std::max(1, std::min(screen_width, (kMaxWindowSide - 2) / count)));
  // The product is taken in 64 bits because it can exceed an int. The division rounds down, so a
  // very flat screen would give 0 without the max.
  g.cell_height = std::max(1, static_cast<int>(static_cast<long long>(g.panel_width) * screen_height / screen_width));
  g.overview_width = count * g.panel_width;
  // A negative offset counts back from the right or bottom edge: -5 on the 1920 screen with a 768
  // wide overview gives 1920 - 768 - 5 = 1147. Zero still means the left or top edge.
  const long long x = panel_x >= 0 ? panel_x : static_cast<long long>(screen_width) - g.overview_width + panel_x;
  const long long y = panel_y >= 0 ? panel_y : static_cast<long long>(screen_height) - g.cell_height + panel_y;
  g.x = static_cast<int>(std::clamp<long long>(x, kMinCoord, kMaxCoord));
  g.y = static_cast<int>(std::clamp<long long>(y, kMinCoord, kMaxCoord));
  g.scale_x = static_cast<double>(screen_width) / g.panel_width;
  g.scale_y = static_cast<double>(screen_height) / g.cell_height;
  // Sampling moves by whole screen pixels, so the scale is cut down: 7.5 gives a step of 7.
  g.step_x = std::max(1, static_cast<int>(g.scale_x));
  g.step_y = std::max(1, static_cast<int>(g.scale_y));
  return g;
}

// Both limits are inclusive, so neighbours share a column and the lower index wins. With
// panel_width 100, overview_x 101 is 100 in cell 0 and 0 in cell 1, and the answer is 0; 102 gives
// 1. The outermost column and row, coordinate 0, belong to no cell and give -1.
int ORV_CellAt(const ORV_OverviewGeometry& g, int count, int overview_x, int overview_y) {
  // Cell i lies at i * PanelWidth with a one-pixel border: its inside
  // starts one pixel further.
  const int y = overview_y - 1;
  if (y < 0 || y > g.cell_height) return -1;
  for (int i = 0; i < count; i++) {
    const int x = overview_x - i * g.panel_width - 1;
    if (x >= 0 && x <= g.panel_width) return i;
  }
  return -1;
}

// Scales a window's screen rectangle down to cell pixels, cutting fractions towards zero. At scale
// 10, a 400x300 window at -50,20 becomes 40x30 at -5,2. The box may stick out of the cell;
// ORV_ClipToCell cuts it.
ORV_Rect ORV_MiniatureBox(const ORV_OverviewGeometry& g, const ORV_Rect& w) {
  const double sx = static_cast<double>(g.panel_width) / g.screen_width;
  const double sy = static_cast<double>(g.cell_height) / g.screen_height;
  return {static_cast<int>(sx * w.x), static_cast<int>(sy * w.y), static_cast<int>(w.w * sx),
          static_cast<int>(w.h * sy)};
}

// The corner keeps its fraction while the size is cut to whole pixels, and the edges count as
// hits. At scale 10 a window at x 305 and 400 wide spans 30.5 to 70.5, so columns 31 to 70 hit it.
bool ORV_MiniatureHit(const ORV_OverviewGeometry& g, const ORV_Rect& w, int x, int y) {
  const double left = w.x / g.scale_x, top = w.y / g.scale_y;
  const int width = static_cast<int>(w.w / g.scale_x), height = static_cast<int>(w.h / g.scale_y);
  return left <= x && x <= left + width && top <= y && y <= top + height;
}

// The range is relative to the window's own corner, not to the screen. On a 1920 wide screen, a
// window at x -50 and 400 wide gives 50 to 400; one at x 1800 gives 0 to 1920 - 1800 - 1 = 119. A
// window wholly off the screen gives an end below its start.
ORV_SampleRange ORV_SampleArea(const ORV_Rect& w, int screen_width, int screen_height) {
  ORV_SampleRange r;
  r.first_x = w.x < 0 ? -w.x : 0;
  r.first_y = w.y < 0 ? -w.y : 0;
  // The last screen column and row are not sampled.
  r.end_x = static_cast<long long>(w.x) + w.w > screen_width ? screen_width - w.x - 1 : w.w;
  r.end_y = static_cast<long long>(w.y) + w.h > screen_height ? screen_height - w.y - 1 : w.h;
  return r;
}

// Cutting at the left or top shortens the box as well as moving it, so its far edge stays put: x
// -5, w 40 becomes x 0, w 35. A box wholly outside comes out with a zero or negative side, x -5, w
// 3 giving w -2.
ORV_Rect ORV_ClipToCell(const ORV_Rect& box, int panel_width, int cell_height) {
  ORV_Rect r = box;
  if (r.x < 0) {
    r.w += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    r.h += r.y;
    r.y = 0;
  }
  if (r.x + r.w > panel_width) r.w = panel_width - r.x;
  if (r.y + r.h > cell_height) r.h = cell_height - r.y;
  return r;
}

// Centres the arrow over the cell with a 10 pixel gap above the overview; ox, oy are the
// overview's corner on the root, and so is the result. With panel_width 192, workspace 2, ox 1000
// and a 20 pixel arrow, x is 384 + 1000 + 96 - 10 = 1470.
ORV_Point ORV_ArrowPosition(const ORV_OverviewGeometry& g, int ox, int oy, int workspace,
                            int arrow_width, int arrow_height) {
  return {workspace * g.panel_width + ox + g.panel_width / 2 - arrow_width / 2,
          oy - arrow_height - 10};
}

// Here x, y is the press inside the cell. At scale 10, a window at x 300 and 400 wide pressed at x
// 45 gives a width of 40 and a hot spot of (450 - 300) / 10 = 15. The minimum of 2 leaves room for
// the border start_drag draws, and the hot spot must lie inside the pixmap or the X server refuses
// the cursor.
ORV_DragCursorShape ORV_DragCursor(const ORV_OverviewGeometry& g, const ORV_Rect& w, int x, int y) {
  ORV_DragCursorShape c;
  c.width = std::clamp(static_cast<int>(w.w / g.scale_x), 2, std::max(2, g.panel_width));
  c.height = std::clamp(static_cast<int>(w.h / g.scale_y), 2, std::max(2, g.cell_height));
  const int hx = static_cast<int>((static_cast<int>(x * g.scale_x) - w.x) / g.scale_x);
  const int hy = static_cast<int>((static_cast<int>(y * g.scale_y) - w.y) / g.scale_y);
  c.hot_x = std::clamp(hx, 0, c.width - 1);
  c.hot_y = std::clamp(hy, 0, c.height - 1);
  return c;
}

// ---------------------------------------------------------------- the window

namespace {

// A fixed panel is created override-redirect, so it is not managed like a client and has no record
// to look up. Callers must expect null.
ORV_Window* overview_record(ORV_Display* d) {
  const ORV_ScreenState& s = d->screens;
  if (s.fixed_panel || s.overview_window == None) return nullptr;
  return ORV_GetSWin(d, s.overview_window);
}

// Returns a reference, so an index outside the list gets a static empty string that outlives the
// call. A reference into the settings lasts only as long as the name list is left unchanged.
const std::string& workspace_name(ORV_Display* d, int workspace) {
  static const std::string none;
  const std::vector<std::string>& names = d->settings.workspace_name;
  return workspace >= 0 && workspace < static_cast<int>(names.size()) ? names[workspace] : none;
}

// A cell's background: the theme's tile over the whole cell with the raised
// bevel on its edges (the one read of the server this overview makes).
Pixmap make_cell_background(ORV_Display* d, const ORV_PixmapPiece& tile) {
  Display* dpy = d->display;
  const ORV_OverviewGeometry& g = d->screens.geometry;
  // The caller owns the pixmap; ORV_DestroyScreen frees the two made here. Its depth must match
  // that of the cells, which inherit theirs from the root, or it could not serve as their
  // background.
  const Pixmap p = XCreatePixmap(dpy, d->root, g.panel_width, g.cell_height,
                                 DefaultDepth(dpy, DefaultScreen(dpy)));
  XGCValues v{};
  // The foreground only shows when there is no tile: the fill is then solid and the cell plain
  // white.
  unsigned long mask = GCForeground;
  v.foreground = d->white_pixel;
  if (tile.pixmap != None) {
    v.fill_style = FillTiled;
    v.tile = tile.pixmap;
    mask |= GCFillStyle | GCTile;
  }
  {
    const ORV_GCOwner gc(dpy, XCreateGC(dpy, p, mask, &v));
    XFillRectangle(dpy, p, gc.get(), 0, 0, g.panel_width, g.cell_height);
  }
  ORV_WindowHighlight(d, p, 1, g.panel_width, g.cell_height);
  return p;
}

// XLookupColor allocates no colormap entry, so there is nothing to free. The RGB values are all
// that XCreatePixmapCursor needs; the fallback applies when the server does not know the name.
XColor exact_color(ORV_Display* d, const char* name, unsigned short fallback) {
  XColor exact{}, screen{};
  if (!XLookupColor(d->display, DefaultColormap(d->display, DefaultScreen(d->display)), name,
                    &exact, &screen))
    exact.red = exact.green = exact.blue = fallback;
  exact.flags = DoRed | DoGreen | DoBlue;
  return exact;
}

// The overview's outer corner on the root.
ORV_Point overview_position(ORV_Display* d) {
  const ORV_ScreenState& s = d->screens;
  // A framed overview can have moved since it was created, so its record is asked first and
  // ORV_WindowPos next. The computed place serves a fixed panel, or stands in when the lookup
  // fails.
  if (ORV_Window* r = overview_record(d); r && r->geom_valid) return {r->geom.x, r->geom.y};
  if (s.fixed_panel) return {s.geometry.x, s.geometry.y};
  int x, y;
  if (ORV_WindowPos(d, s.overview_window, &x, &y) == 0) return {x, y};
  return {s.geometry.x, s.geometry.y};
}

int cell_of(const ORV_ScreenState& s, Window window) {
  // Slots without a window hold None, as ORV_DestroyScreen leaves them, and would otherwise match.
  if (window == None) return -1;
  for (int i = 0; i < static_cast<int>(s.workspaces.size()); i++)
    if (s.workspaces[i].cell == window) return i;
  return -1;
}

void show_title(ORV_Display* d, const std::string& text) {
  ORV_ScreenState& s = d->screens;
  // Recorded even when there is no frame to draw on, because ORV_RestoreScreenWindowName and
  // ORV_PrintScreenWindowName compare against it to skip a repeated title.
  s.shown_title = text;
  s.title_shown = true;
  ORV_Window* r = overview_record(d);
  if (!r || !r->framed || !r->title) return;
  // The banner is drawn from the record's name, also when it is exposed
  // later; the overview's own WM_NAME (the workspace's) brings it back.
  r->name = text;
  ORV_TitleHighlights(d, r, 1, 1);
  ORV_PrintTitle(d, r, text.c_str());
}

void map_arrow(ORV_Display* d, int workspace) {
  ORV_ScreenState& s = d->screens;
  if (s.arrow_window == None) return;
  // Worked out afresh for each call, so the arrow follows an overview that was moved.
  const ORV_Point o = overview_position(d);
  const ORV_Point at = ORV_ArrowPosition(s.geometry, o.x, o.y, workspace, s.arrow_width, s.arrow_height);
  XMoveWindow(d->display, s.arrow_window, at.x, at.y);
  XMapRaised(d->display, s.arrow_window);
}

void unmap_arrow(ORV_Display* d) {
  if (d->screens.arrow_window != None) XUnmapWindow(d->display, d->screens.arrow_window);
}

// Can be called with no drag going on, and repeatedly, since each handle is reset to None.
// Undefining the cursor needs a live overview window, so ORV_DestroyScreen calls this before
// destroying it.
void free_drag_cursor(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  Display* dpy = d->display;
  if (s.drag_cursor != None) {
    if (s.overview_window != None) XUndefineCursor(dpy, s.overview_window);
    XFreeCursor(dpy, s.drag_cursor);
  }
  if (s.drag_source != None) XFreePixmap(dpy, s.drag_source);
  if (s.drag_mask != None) XFreePixmap(dpy, s.drag_mask);
  s.drag_cursor = None;
  s.drag_source = s.drag_mask = None;
}

// The records a cell shows, as ORV_PointerScreenWindow considers them.
bool in_cell(ORV_Display* d, const ORV_Window* w, int workspace) {
  // The state test is what hides a dragged miniature: start_drag sets the window withdrawn and
  // drop sets it back to normal. geom_valid matters because the hit test reads geom.
  return w->framed && (w->workspace == workspace || w->all_workspaces) &&
         w->wm_state == ORV_STATE_NORMAL && !w->on_bar && !ORV_IsOverviewWindow(d, w) &&
         w->geom_valid;
}

// The window whose miniature is at x, y of the workspace's cell: the
// highest one in the stacking order.
ORV_Window* ORV_PointerScreenWindow(ORV_Display* d, int workspace, int x, int y) {
  for (ORV_Window* w = d->top_window; w; w = w->below)
    if (in_cell(d, w, workspace) && ORV_MiniatureHit(d->screens.geometry, w->geom, x, y)) return w;
  return nullptr;
}

bool has_transients(ORV_Display* d, const ORV_Window* w) {
  for (ORV_Window* t = d->top_window; t; t = t->below)
    if (t->is_transient && t->transient_for == w->window) return true;
  return false;
}

// Start of a drag on cell `workspace`, pressed at x, y.
void start_drag(ORV_Display* d, int workspace, int x, int y) {
  ORV_ScreenState& s = d->screens;
  Display* dpy = d->display;
  ORV_Window* w = ORV_PointerScreenWindow(d, workspace, x, y);
  // Also set when the press hit no miniature. The dispatcher goes on to ORV_MODE_OVERVIEW_DRAG2
  // all the same, and a win_to_move of None then makes follow_drag and drop leave every window
  // alone.
  s.where_to_move = workspace;
  s.drag_cell = workspace;
  s.win_to_move = w ? w->window : None;
  if (!w) return;
  // Its miniature is no longer drawn while it is dragged.
  w->wm_state = ORV_STATE_WITHDRAWN;
  ORV_SendWindowState(d, w);
  // A window on all workspaces has a miniature in each cell, so each one has to lose it.
  if (w->all_workspaces) ORV_UpdateScreenDescrAll(d, 1);
  else ORV_UpdateScreenDescr(d, w->workspace, 1);

  // The pointer becomes a white box with a black border, the size of the
  // miniature, held where the miniature was grabbed.
  free_drag_cursor(d);
  const ORV_DragCursorShape c = ORV_DragCursor(s.geometry, w->geom, x, y);
  s.drag_source = XCreatePixmap(dpy, s.overview_window, c.width, c.height, 1);
  s.drag_mask = XCreatePixmap(dpy, s.overview_window, c.width, c.height, 1);
  {
    // One GC serves both bitmaps, as they share the same root and a depth of 1.
    const ORV_GCOwner gc(dpy, XCreateGC(dpy, s.drag_source, 0, nullptr));
    XSetForeground(dpy, gc.get(), 1);
    XFillRectangle(dpy, s.drag_mask, gc.get(), 0, 0, c.width, c.height);
    // Bits of 1 take the cursor's foreground, white, and bits of 0 its background, black. A new
    // pixmap has undefined contents, so the two calls must cover it together: for 40x30 the fill
    // covers the inner 38x28, and the outline, which XDrawRectangle makes one pixel larger than
    // its arguments, the rest.
    XFillRectangle(dpy, s.drag_source, gc.get(), 1, 1, c.width - 2, c.height - 2);
    XSetForeground(dpy, gc.get(), 0);
    XDrawRectangle(dpy, s.drag_source, gc.get(), 0, 0, c.width - 1, c.height - 1);
  }
  s.drag_cursor = XCreatePixmapCursor(dpy, s.drag_source, s.drag_mask, &s.white_color,
                                      &s.black_color, c.hot_x, c.hot_y);
  XDefineCursor(dpy, s.overview_window, s.drag_cursor);
  map_arrow(d, workspace);
}

// The dragged miniature follows the pointer, at x, y of the overview
// (inside its border).
void follow_drag(ORV_Display* d, int overview_x, int overview_y) {
  ORV_ScreenState& s = d->screens;
  ORV_Window* w = s.win_to_move != None ? ORV_GetSWin(d, s.win_to_move) : nullptr;
  if (!w) return;
  const ORV_OverviewGeometry& g = s.geometry;
  const int j = ORV_CellAt(g, s.workspace_count, overview_x, overview_y);
  if (j >= 0) {
    if (j != s.where_to_move) {
      // The release is reported in the pressed cell's coordinates: the
      // shift keeps (x - save_x) the displacement inside the cell it lands in.
      s.save_x += (j - s.drag_cell) * g.panel_width;
      s.drag_cell = j;
      w->workspace = j;
      s.where_to_move = j;
      // A transient gets no arrow, since drop puts it on its owner's workspace whatever cell it is
      // over.
      if (!w->is_transient) map_arrow(d, j);
    }
    return;
  }
  // Coordinate 0 lies in no cell but is not outside either, so on that line the last target
  // stands. Further out the target becomes -1, which drop takes as a release on the screen itself.
  if (overview_x < 0 || overview_y < 0 || overview_x > g.overview_width || overview_y > g.cell_height) {
    unmap_arrow(d);
    s.where_to_move = -1;
  }
}

// The drop: dx, dy is the miniature's displacement in the cell it landed
// in; root_x, root_y the pointer.
void drop(ORV_Display* d, int dx, int dy, int root_x, int root_y) {
  ORV_ScreenState& s = d->screens;
  free_drag_cursor(d);
  unmap_arrow(d);
  ORV_Window* w = s.win_to_move != None ? ORV_GetSWin(d, s.win_to_move) : nullptr;
  if (!w) return;
  // The id outlives the record pointer: it finds the transients below and fetches the record again
  // after ORV_MapScreen, when it may be gone.
  const Window client = w->window;
  w->wm_state = ORV_STATE_NORMAL;
  // A hidden window keeps its state as any other on a workspace not on show.
  ORV_SendWindowState(d, w);
  // If the owner has no record, the transient stays on the workspace that follow_drag gave it.
  if (w->is_transient)
    if (const ORV_Window* owner = ORV_GetSWin(d, w->transient_for)) w->workspace = owner->workspace;
  const ORV_OverviewGeometry& g = s.geometry;
  if (s.where_to_move == -1) {
    ORV_TerminateTitleThread(d);
    ORV_TerminateUpdateScreenDescrThreads(d);
    ORV_Rect r;
    // Dropped outside the overview, the window's corner goes to the pointer: from x 300 with the
    // pointer at 500 it moves by 200. Without a known geometry it stays in place but still joins
    // the current workspace.
    if (ORV_ClientGeometry(d, w, &r)) ORV_MoveRelative(d, w, root_x - r.x, root_y - r.y);
    s.where_to_move = s.current_workspace;
    if (!w->is_transient) w->workspace = s.current_workspace;
  } else {
    ORV_TerminateTitleThread(d);
    ORV_TerminateUpdateScreenDescrThread(d, s.where_to_move);
    // Cell pixels back to screen pixels: a displacement of 10 at scale 10 moves the window by 100.
    ORV_MoveRelative(d, w, static_cast<int>(dx * g.scale_x), static_cast<int>(dy * g.scale_y));
  }
  // The window's own transients go along, so that none is left behind on the old workspace.
  for (ORV_Window* t = d->top_window; t; t = t->below)
    if (t->is_transient && t->transient_for == client) t->workspace = w->workspace;
  ORV_MapScreen(d);
  if (!(w = ORV_GetSWin(d, client))) return;
  ORV_SetGnomeWindowWorkspace(d, w);
  // With transients or a window on all workspaces, more than one cell may have changed. A lone
  // transient is refreshed where its owner is, which need not be the cell it was dropped on.
  if (w->all_workspaces || has_transients(d, w)) ORV_UpdateScreenDescrAll(d, 1);
  else ORV_UpdateScreenDescr(d, w->is_transient ? w->workspace : s.where_to_move, 1);
  ORV_Title_Shift_And_Lower(d, d->top_window);
}

// A click on a cell (the pointer never went 4 pixels away).
void click(ORV_Display* d, int workspace, const XButtonEvent& b) {
  ORV_ScreenState& s = d->screens;
  // Switching workspaces leaves save_win and save_time as they were; only clicks on the current
  // cell count towards a double click.
  if (workspace != s.current_workspace) {
    ORV_ChangeScreen(d, s.current_workspace, workspace);
    return;
  }
  ORV_Window* w = ORV_PointerScreenWindow(d, workspace, b.x, b.y);
  const Window hit = w ? w->window : None;
  if (w) {
    // Must come before save_win and save_time are overwritten below, as it compares this click
    // with the previous one. The record is then looked up by id after each step instead of reusing
    // the pointer.
    const bool twice = ORV_IsDoubleClick(s.save_win, s.save_time, hit, b.time);
    ORV_RaiseWindow(d, w, 0);
    if (twice && (w = ORV_GetSWin(d, hit))) {
      ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_SelectFromVirtual));
      // With the root as destination the coordinates are absolute: the pointer lands 10 pixels
      // inside the window's top left corner.
      XWarpPointer(d->display, None, d->root, 0, 0, 0, 0, w->geom.x + 10, w->geom.y + 10);
    }
    if ((w = ORV_GetSWin(d, hit))) ORV_Title_Shift_And_Lower(d, w);
  }
  // A click on an empty spot stores None, so the window clicked before it is forgotten.
  s.save_win = hit;
  s.save_time = b.time;
}

}  // namespace

int ORV_IsOverviewWindow(ORV_Display* d, const ORV_Window* w) {
  const ORV_ScreenState& s = d->screens;
  return w && s.overview_window != None && w->window == s.overview_window;
}

// Needs the settings, the screen size, the theme pixmaps and current_workspace to be set
// beforehand. The geometry comes first because the background pixmaps, the cells and later the hit
// tests are all measured from it. ORV_DestroyScreen undoes this.
int ORV_InitScreenWindow(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  Display* dpy = d->display;
  const ORV_Settings& st = d->settings;
  s.geometry = ORV_ComputeOverview(s.workspace_count, st.panel_width, st.panel_x, st.panel_y,
                                   d->screen_width, d->screen_height);
  const ORV_OverviewGeometry& g = s.geometry;
  s.fixed_panel = st.fixed_panel;
  // Only grows: slots left over from a larger count stay in the vector.
  if (static_cast<int>(s.workspaces.size()) < s.workspace_count) s.workspaces.resize(s.workspace_count);

  const long mask = d->primary_mask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                    LeaveWindowMask | PointerMotionMask;
  XSetWindowAttributes a{};
  a.background_pixel = d->white_pixel;
  a.border_pixel = d->black_pixel;
  a.event_mask = mask;
  // A fixed panel bypasses the window manager's framing, which is why overview_record returns null
  // for it.
  a.override_redirect = s.fixed_panel ? True : False;
  // Cells are spaced panel_width apart but are two pixels wider with their borders. The last one
  // therefore ends two pixels past overview_width: 4 cells of 192 need 770.
  const int width = g.overview_width + 2, height = g.cell_height + 2;
  s.overview_window = XCreateWindow(dpy, d->root, g.x, g.y, width, height, 0, CopyFromParent,
                                    InputOutput, CopyFromParent,
                                    CWBackPixel | CWBorderPixel | CWEventMask | CWOverrideRedirect, &a);
  const std::string& name = workspace_name(d, 0);
  XStoreName(dpy, s.overview_window, name.c_str());
  XSetIconName(dpy, s.overview_window, name.c_str());
  // The window's whole size: a frame that applied cell-sized limits would
  // cut off the last cell's border.
  XSizeHints h{};
  h.flags = PPosition | PMinSize | PMaxSize;
  h.x = g.x;
  h.y = g.y;
  h.min_width = h.max_width = width;
  h.min_height = h.max_height = height;
  XSetWMNormalHints(dpy, s.overview_window, &h);

  s.idle_cell = make_cell_background(d, d->pixmaps.idle);
  s.selected_cell = make_cell_background(d, d->pixmaps.selected);
  XMapWindow(dpy, s.overview_window);

  for (int i = 0; i < s.workspace_count; i++) {
    XSetWindowAttributes ca{};
    ca.background_pixel = d->black_pixel;
    ca.border_pixel = d->black_pixel;
    ca.event_mask = mask;
    unsigned long values = CWBackPixel | CWBorderPixel | CWEventMask;
    // With backing store the server is asked to keep the picture; otherwise the cell asks for
    // Expose events, which ORV_DispatchScreen notes for a later refresh.
    if (d->backing_store) {
      ca.backing_store = Always;
      values |= CWBackingStore;
    } else {
      ca.event_mask |= ExposureMask;
    }
    const Window cell = XCreateWindow(dpy, s.overview_window, i * g.panel_width, 0, g.panel_width,
                                      g.cell_height, 1, CopyFromParent, InputOutput,
                                      CopyFromParent, values, &ca);
    XMapWindow(dpy, cell);
    XSetWindowBackgroundPixmap(dpy, cell, i == s.current_workspace ? s.selected_cell : s.idle_cell);
    // Setting a background does not repaint a window that is already mapped; clearing it does.
    XClearWindow(dpy, cell);
    s.workspaces[i].cell = cell;
  }
  s.overview_gc = XCreateGC(dpy, s.overview_window, 0, nullptr);
  s.black_color = exact_color(d, "black", 0);
  s.white_color = exact_color(d, "white", 65535);
  {
    ORV_OverviewThreads& t = s.threads;
    // The slots are replaced under the lock that the overview's threads share. Clearing before
    // resizing gives each workspace a new slot instead of keeping old state.
    std::lock_guard<std::mutex> hold(t.lock);
    t.slots.clear();
    t.slots.resize(s.workspace_count);
    t.shown_workspace = s.current_workspace;
    t.list_stable = d->list_stable;
  }

  const ORV_PixmapPiece& arrow = d->pixmaps.arrow;
  // X refuses a window with a zero side, so a theme without an arrow still gets one pixel.
  s.arrow_width = std::max(arrow.width, 1);
  s.arrow_height = std::max(arrow.height, 1);
  XSetWindowAttributes aa{};
  aa.override_redirect = True;
  aa.border_pixel = d->black_pixel;
  aa.background_pixel = d->white_pixel;
  aa.backing_store = Always;
  s.arrow_window = XCreateWindow(dpy, d->root, 0, 0, s.arrow_width, s.arrow_height, 1,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWBorderPixel | CWBackPixel |
                                     (d->backing_store ? CWBackingStore : 0),
                                 &aa);
  if (arrow.mask != None) ORV_SetShape(d, s.arrow_window, arrow.mask);
  if (arrow.pixmap != None) XSetWindowBackgroundPixmap(dpy, s.arrow_window, arrow.pixmap);

  // The any_ flags sum up the vectors, so that ORV_ScreenIdle need not scan them on each pass.
  s.cell_exposed.assign(s.workspace_count, 0);
  s.any_cell_exposed = false;
  s.refresh_stopped.assign(s.workspace_count, 0);
  s.any_refresh_stopped = false;
  s.where_to_move = -1;
  s.win_to_move = s.save_win = None;
  s.title_shown = false;
  ORV_GnomeDesktops(d);
  return 0;
}

int ORV_DestroyScreen(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  Display* dpy = d->display;
  // Releasing the record refreshes the cells: first, so that the stop
  // below catches that refresh too.
  if (overview_record(d)) {
    ORV_DeleteRevertWindow(d, s.overview_window);
    ORV_UpdateBar(d);
    ORV_GnomeUpdateClientList(d);
  }
  if (d->threads_enabled) ORV_EndOverviewThreads(d);
  free_drag_cursor(d);
  if (s.arrow_window != None) XDestroyWindow(dpy, s.arrow_window);
  if (s.overview_gc) XFreeGC(dpy, s.overview_gc);
  // The cells go before their parent: destroying the overview would take them along, and their ids
  // would then be invalid here.
  for (ORV_WorkspaceSlot& slot : s.workspaces) {
    if (slot.cell != None) XDestroyWindow(dpy, slot.cell);
    slot.cell = None;
  }
  if (s.overview_window != None) XDestroyWindow(dpy, s.overview_window);
  if (s.idle_cell != None) XFreePixmap(dpy, s.idle_cell);
  if (s.selected_cell != None) XFreePixmap(dpy, s.selected_cell);
  if (!d->threads_enabled) s.threads.slots.clear();
  s.arrow_window = s.overview_window = None;
  s.overview_record = nullptr;
  s.overview_gc = nullptr;
  s.idle_cell = s.selected_cell = None;
  s.cell_exposed.clear();
  s.any_cell_exposed = false;
  s.refresh_stopped.clear();
  s.any_refresh_stopped = false;
  s.win_to_move = s.save_win = None;
  // A drag cut short here gets no release, because cell_of no longer finds the cell. Left in a
  // drag mode, the next press would be ignored.
  if (d->mode == ORV_MODE_OVERVIEW_DRAG || d->mode == ORV_MODE_OVERVIEW_DRAG2) d->mode = ORV_MODE_IDLE;
  return 0;
}

void ORV_RestoreScreenWindowName(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  // During a drag the banner keeps its text, even when the pointer leaves a cell.
  if (d->mode == ORV_MODE_OVERVIEW_DRAG2 || s.fixed_panel) return;
  const std::string& name = workspace_name(d, s.current_workspace);
  if (s.title_shown && s.shown_title == name) return;
  show_title(d, name);
}

void ORV_PrintScreenWindowName(ORV_Display* d, int workspace, int x, int y) {
  ORV_ScreenState& s = d->screens;
  const ORV_Window* w = ORV_PointerScreenWindow(d, workspace, x, y);
  if (!w) {
    ORV_RestoreScreenWindowName(d);
    return;
  }
  // Motion events come in quick succession; without this test the banner would be redrawn for each
  // one over the same miniature.
  if (s.title_shown && s.shown_title == w->name) return;
  if (s.fixed_panel) {
    s.shown_title = w->name;
    s.title_shown = true;
    return;
  }
  show_title(d, w->name);
}

// A press takes the mode from idle to ORV_MODE_OVERVIEW_DRAG, which only means the button is down.
// Enough movement turns it into ORV_MODE_OVERVIEW_DRAG2, the real drag. The release goes back to
// idle and ends in click or drop, depending on which of the two was reached.
void ORV_DispatchScreen(ORV_Display* d, XEvent* ev, Window window) {
  ORV_ScreenState& s = d->screens;
  const int i = cell_of(s, window);
  if (i < 0) return;
  switch (ev->type) {
    case ButtonPress:
      if (static_cast<int>(ev->xbutton.button) == d->primary_button && d->mode == ORV_MODE_IDLE) {
        d->mode = ORV_MODE_OVERVIEW_DRAG;
        s.save_x = ev->xbutton.x;
        s.save_y = ev->xbutton.y;
      }
      break;
    case MotionNotify: {
      const XMotionEvent& m = ev->xmotion;
      if (d->mode == ORV_MODE_IDLE) {
        ORV_PrintScreenWindowName(d, i, m.x, m.y);
      } else if (d->mode == ORV_MODE_OVERVIEW_DRAG || d->mode == ORV_MODE_OVERVIEW_DRAG2) {
        // After a press at 50,40 the pointer at 53,43 still makes a click, while 54,40 starts the
        // drag.
        if (std::abs(m.x - s.save_x) < kDragThreshold && std::abs(m.y - s.save_y) < kDragThreshold)
          break;
        if (d->mode == ORV_MODE_OVERVIEW_DRAG) {
          // The press position is passed, not the present one, so the miniature is the one that
          // was grabbed and the hot spot fits it.
          start_drag(d, i, s.save_x, s.save_y);
        } else {
          // Reported in the pressed cell's coordinates, whatever cell the
          // pointer is over.
          follow_drag(d, m.x + i * s.geometry.panel_width + 1, m.y + 1);
        }
        d->mode = ORV_MODE_OVERVIEW_DRAG2;
      }
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = ev->xbutton;
      if (static_cast<int>(b.button) != d->primary_button) break;
      if (d->mode == ORV_MODE_OVERVIEW_DRAG) {
        d->mode = ORV_MODE_IDLE;
        click(d, i, b);
      } else if (d->mode == ORV_MODE_OVERVIEW_DRAG2) {
        ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_MoveFromVirtual));
        d->mode = ORV_MODE_IDLE;
        // follow_drag has shifted save_x by whole cells, so the difference is the movement within
        // the landing cell. The root position matters only for a drop outside.
        drop(d, b.x - s.save_x, b.y - s.save_y, b.x_root, b.y_root);
      }
      break;
    }
    case LeaveNotify:
      ORV_RestoreScreenWindowName(d);
      break;
    case Expose:
      // Once the queue is empty, each exposed cell once (ORV_ScreenIdle).
      if (i < static_cast<int>(s.cell_exposed.size())) {
        s.cell_exposed[i] = 1;
        s.any_cell_exposed = true;
      }
      break;
    default:
      break;
  }
}

void ORV_ScreenIdle(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  if (s.overview_window == None) return;
  if (d->threads_enabled) {
    // Initialisation is over once the loop is idle: the periodic refresh
    // starts its count.
    ORV_StartCycleThread(d);
    // ORV_TakePeriodicRefresh stands first and so is called even while the list is not stable.
    if (ORV_TakePeriodicRefresh(d) && d->list_stable) ORV_UpdateScreenDescr(d, s.current_workspace, 1);
  }
  // A refresh cut short by a restack or a move is done again once nothing
  // moves any more (the end of a drag asks for its own).
  if (s.any_refresh_stopped && d->mode == ORV_MODE_IDLE) {
    // Lowered before the loop, so a refresh that is stopped again during it can raise the flag for
    // the next idle pass. The exposure flag below is handled the same way.
    s.any_refresh_stopped = false;
    for (int i = 0; i < static_cast<int>(s.refresh_stopped.size()); i++)
      if (s.refresh_stopped[i]) ORV_UpdateScreenDescr(d, i, 1);
  }
  if (s.any_cell_exposed) {
    s.any_cell_exposed = false;
    for (int i = 0; i < static_cast<int>(s.cell_exposed.size()); i++) {
      if (!s.cell_exposed[i]) continue;
      s.cell_exposed[i] = 0;
      // The cell on show keeps its picture until its next refresh.
      if (i != s.current_workspace) ORV_UpdateScreenDescr(d, i, 1);
    }
  }
  ORV_TakeMiniatures(d);
}

// ---------------------------------------------------------------- run-time changes

int ORV_RebuildOverview(ORV_Display* d) {
  if (ORV_DestroyScreen(d) != 0) {
    ORV_Error(d, "Unable to destroy virtual screens");
    return -1;
  }
  return ORV_ShowNewOverview(d);
}

int ORV_ShowNewOverview(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  if (s.current_workspace >= s.workspace_count) s.current_workspace = std::max(s.workspace_count - 1, 0);
  if (ORV_InitScreenWindow(d) == -1) {
    ORV_Error(d, "Error while initializing workspaces");
    return -1;
  }
  // The window manager's own map of the window is never redirected: a
  // movable overview is adopted here, as it was when the screen was scanned.
  if (!s.fixed_panel) ORV_AddWindow(d, s.overview_window);
  ORV_UpdateScreenDescrAll(d, 1);
  // The cells, the overview's name and the windows shown follow the
  // workspace on show. Not through the switch's guard: a switch whose last
  // unmap is still on its way would drop this one and leave no cell marked.
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_ChangeWorkspace));
  ORV_SwitchWorkspace(d, 0, s.current_workspace);
  XFlush(d->display);
  return 0;
}

void ORV_MoveOverview(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  if (s.overview_window == None) return;
  const int x = d->settings.panel_x, y = d->settings.panel_y;
  s.geometry.x = x;
  s.geometry.y = y;
  if (ORV_Window* r = overview_record(d)) {
    if (r->geom_valid) ORV_ConfigureClient(d, r, {x, y, r->geom.w, r->geom.h});
    else XMoveWindow(d->display, s.overview_window, x, y);
    ORV_RecoverWindow(d, r);
  } else {
    XMoveWindow(d->display, s.overview_window, x, y);
  }
  XFlush(d->display);
}
