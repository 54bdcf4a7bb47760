// The root bar: the strip along the top of the screen with the activity
// indicator, the "Quit" and "Move" command cells and a cell per framed
// window, laid out by a thread after a pause that later requests restart.
#include "bar/ORV_Bar.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "bar/ORV_Icons.hpp"
#include "core/ORV_Desktop.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "notify/ORV_ToolTip.hpp"
#include "sound/ORV_Sound.hpp"
#include "theme/ORV_Draw.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"
#include "workspaces/ORV_Screen.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The pause a request waits before its layout; a newer request restarts it.
constexpr auto kLayoutPause = std::chrono::milliseconds(500);
// A name beyond this cannot fit in any cell; longer ones are cut when drawn.
constexpr size_t kMaxCellChars = 512;
// Delay of the command cells' tooltips, in seconds.
constexpr int kCommandTipDelay = 3;

const char* const kQuitLabel = "Quit";
const char* const kMoveLabel = "Move";

// A window on all workspaces counts as being here whatever its own workspace number says, so its
// cell keeps the ordinary tile and text colour.
bool on_current_workspace(ORV_Display* d, const ORV_Window* w) {
  return w->all_workspaces || w->workspace == d->screens.current_workspace;
}

bool shown_on_bar(const ORV_Window* w) {
  return w->wm_state == ORV_STATE_NORMAL || w->wm_state == ORV_STATE_ICONIC;
}

std::string cell_text(const std::string& name) {
  return name.substr(0, ORV_Utf8Prefix(name, kMaxCellChars));
}

// The baseline for XDrawString, counted from the top. With ascent 12 and descent 3 the bar is 20
// high and the baseline is at 15: three rows stay free above the letters and two below.
int text_y(ORV_Display* d) {
  const int descent = d->bar.bar_font_info ? d->bar.bar_font_info->descent : 0;
  return d->bar.bar_height - descent - 2;
}

// A cell of the bar: override-redirect, the bar cursor, the press, release,
// crossing and button-motion events. What it shows is its background (see
// paint), which the server repaints on every exposure by itself.
Window create_cell(ORV_Display* d, int x, int width, Pixmap background) {
  XSetWindowAttributes a{};
  unsigned long mask = CWOverrideRedirect | CWCursor | CWEventMask | CWBorderPixel;
  a.override_redirect = True;
  a.cursor = d->bar.cursor;
  a.border_pixel = d->black_pixel;
  a.event_mask = ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                 d->primary_mask | d->secondary_mask;
  if (d->backing_store) {
    a.backing_store = Always;
    mask |= CWBackingStore;
  }
  if (background != None) {
    a.background_pixmap = background;
    mask |= CWBackPixmap;
  } else {
    a.background_pixel = d->white_pixel;
    mask |= CWBackPixel;
  }
  const int h = std::max(d->bar.bar_height, 1);
  return XCreateWindow(d->display, d->bar.bar_window, x, 0, std::max(width, 1), h, 0,
                       CopyFromParent, InputOutput, CopyFromParent, mask, &a);
}

// A cell's picture: its background with the bevel's strips shaded over it,
// made on the client side (the cell is never read back, so drawing costs no
// round trip on a TrueColor screen), and a text from x 10. It becomes the
// cell's background: the server repaints it on exposures, and the cell never
// shows a half-drawn state. The caller holds x_lock; either thread paints.
void paint(ORV_Display* d, Window w, int width, const XImage* tile,
           const std::vector<ORV_BevelStrip>& strips, const std::string& text, unsigned long fg) {
  ORV_BarState& b = d->bar;
  Display* dpy = d->display;
  const int height = std::max(b.bar_height, 1);
  width = std::max(width, 1);
  const int screen = DefaultScreen(dpy);
  XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen),
                               ZPixmap, 0, nullptr, width, height, 32, 0);
  if (!image) return;
  image->data = static_cast<char*>(ORV_malloc(static_cast<size_t>(image->bytes_per_line) * height));
  ORV_ImagePtr held(image);
  XImage* t = const_cast<XImage*>(tile);
  const bool tiled = t && t->width > 0 && t->height > 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      XPutPixel(image, x, y, tiled ? XGetPixel(t, x % t->width, y % t->height) : d->white_pixel);
  ORV_ShadeStrips(d, image, strips);
  const ORV_PixmapOwner canvas(dpy, XCreatePixmap(dpy, w, width, height, DefaultDepth(dpy, screen)));
  XPutImage(dpy, canvas.get(), d->plain_gc, image, 0, 0, 0, 0, width, height);
  if (!text.empty()) {
    XSetForeground(dpy, b.bar_gc, fg);
    const std::string_view shown(text.data(), ORV_Utf8Prefix(text, kMaxCellChars));
    b.cell_font.Draw(dpy, canvas.get(), b.bar_gc, 10, text_y(d), shown);
  }
  // The window keeps the pixmap as long as it is its background.
  XSetWindowBackgroundPixmap(dpy, w, canvas.get());
  XClearWindow(dpy, w);
}

// A window cell's one-pixel edge: top row and left column light when
// raised, the right column and bottom row the other way round.
std::vector<ORV_BevelStrip> cell_edges(int w, int h, bool raised) {
  std::vector<ORV_BevelStrip> v = {{{0, 0, w, 1}, raised},
                                   {{0, 0, 1, h}, raised},
                                   {{w - 1, 0, 1, h}, !raised},
                                   {{0, h - 1, w, 1}, !raised}};
  // Strips that do not lie wholly inside the cell are dropped before shading. For a width of 0
  // that is all four: the top one is empty, the left one reaches past the edge and the other two
  // start at x -1 or are empty.
  std::erase_if(v, [&](const ORV_BevelStrip& s) {
    return s.r.w <= 0 || s.r.h <= 0 || s.r.x < 0 || s.r.y < 0 || s.r.x + s.r.w > w ||
           s.r.y + s.r.h > h;
  });
  return v;
}

// Draws a window cell; the caller holds x_lock. Either thread calls it. A
// window asking for attention shows in the command cells' colours.
void draw_window_cell(ORV_Display* d, Window cell, int width, bool pressed, bool other,
                      bool attention, const std::string& name) {
  ORV_BarState& b = d->bar;
  const XImage* tile = attention ? b.tile_command.get() : other ? b.tile_other.get() : b.tile.get();
  const unsigned long fg = attention ? b.command_font_color.pixel
                           : other   ? b.other_font_color.pixel
                                     : b.font_color.pixel;
  paint(d, cell, width, tile, cell_edges(width, b.bar_height, !pressed), name, fg);
}

// The record's cell as the model has it, drawn pressed or raised; nothing
// while no layout has shown it.
void draw_record_cell(ORV_Display* d, ORV_Window* w, bool pressed) {
  ORV_BarState& b = d->bar;
  const auto it = b.cell_of.find(w);
  if (it == b.cell_of.end() || !it->second->shown || w->bar_cell == None) return;
  ORV_XLock hold(d);
  draw_window_cell(d, w->bar_cell, it->second->w, pressed, !on_current_workspace(d, w),
                   w->ewmh.attention, w->name);
}

// Outside a press, the look follows the focus: the focused window's cell is drawn pressed and the
// others raised.
void draw_record_cell(ORV_Display* d, ORV_Window* w) { draw_record_cell(d, w, d->focused == w); }

// A cell other than "Quit" is taken for "Move", so callers must pass one of these two.
int command_width(ORV_Display* d, Window cell) {
  return cell == d->bar.quit_cell ? d->bar.quit_width : d->bar.move_width;
}

// The look a command cell keeps when nothing presses it: the "Move" cell
// stays pressed while its move mode waits for a window.
bool command_raised(ORV_Display* d, Window cell) {
  return !(cell == d->bar.move_cell && d->bar.bar_move_pending);
}

// The cells as the thread lays them out, taken from the records; the model
// takes the places at once.
std::vector<ORV_BarJobCell> make_cells(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  std::vector<bool> shown;
  shown.reserve(b.bar_cells.size());
  for (const ORV_BarCell& e : b.bar_cells) shown.push_back(shown_on_bar(e.record));
  const std::vector<ORV_BarSlot> slots = ORV_BarCellLayout(d->screen_width, b.bar_cells_x, shown);
  std::vector<ORV_BarJobCell> cells;
  cells.reserve(b.bar_cells.size());
  int n = 0;
  size_t i = 0;
  for (ORV_BarCell& e : b.bar_cells) {
    e.shown = shown[i];
    e.x = slots[i].x;
    e.w = slots[i].w;
    n += e.shown ? 1 : 0;
    cells.push_back({e.record->bar_cell, e.shown, !on_current_workspace(d, e.record),
                     e.record->ewmh.attention, e.x, e.w,
                     e.shown ? cell_text(e.record->name) : std::string()});
    i++;
  }
  b.bar_cell_count = n;
  return cells;
}

// Draws a layout; in the thread it stops between two cells when asked to.
// Returns false when it was stopped.
bool draw_layout(ORV_Display* d, const std::vector<ORV_BarJobCell>& cells, bool in_thread) {
  ORV_BarState& b = d->bar;
  Display* dpy = d->display;
  auto stopped = [&] { return in_thread && b.stop.load(); };
  bool complete = true;
  for (const ORV_BarJobCell& c : cells) {
    if (stopped()) {
      complete = false;
      break;
    }
    if (!c.shown) XUnmapWindow(dpy, c.cell);
  }
  for (const ORV_BarJobCell& c : cells) {
    if (!complete) break;
    if (!c.shown) continue;
    if (stopped()) {
      complete = false;
      break;
    }
    ORV_XLock hold(d);
    bool pressed;
    {
      std::lock_guard<std::mutex> g(b.lock);
      pressed = b.pressed_cell == c.cell;
    }
    // Its picture first: the cell shows nothing else once mapped.
    draw_window_cell(d, c.cell, c.w, pressed, c.other, c.attention, c.name);
    XMoveResizeWindow(dpy, c.cell, c.x, 0, std::max(c.w, 1), std::max(b.bar_height, 1));
    XMapWindow(dpy, c.cell);
  }
  XFlush(dpy);
  // A flush may read events into Xlib's queue, which the loop's poll cannot see.
  if (in_thread) ORV_WakeMainLoop(d);
  return complete;
}

// Body of the layout thread: waits for a request, then for its pause, asks
// for the cells and draws them; until the context goes.
void layout_thread(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  std::unique_lock<std::mutex> hold(b.lock);
  while (!b.quit) {
    if (b.job) {
      std::vector<ORV_BarJobCell> cells = std::move(*b.job);
      b.job.reset();
      b.busy = true;
      b.stop = false;
      hold.unlock();
      const bool complete = draw_layout(d, cells, true);
      hold.lock();
      b.busy = false;
      if (complete) b.layouts++;
      b.idle.notify_all();
      continue;
    }
    if (b.deadline) {
      const auto when = *b.deadline;
      if (Clock::now() < when) {
        b.deadline_wait.Wait(hold, b.wake, when);
        continue;
      }
      b.deadline.reset();
      b.want_cells = true;
      b.cells_wanted = true;
      hold.unlock();
      ORV_WakeMainLoop(d);
      hold.lock();
      continue;
    }
    b.wake.wait(hold);
  }
}

bool layout_pending(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (!d->threads_enabled) return b.inline_due;
  std::lock_guard<std::mutex> g(b.lock);
  // The four stages of a request in turn: the pause, the wait for the cells, the cells handed over
  // and the drawing.
  return b.deadline || b.want_cells || b.job || b.busy;
}

// Moves the bar to y and the icon area with it.
void place_bar(ORV_Display* d, int y, int icons_top) {
  ORV_BarState& b = d->bar;
  b.bar_y = std::clamp(y, 0, 32767);
  XMoveWindow(d->display, b.bar_window, 0, b.bar_y);
  ORV_SetIconsTop(d, icons_top);
}

// True when the pixel is a colour cell allocated for it.
bool load_color(ORV_Display* d, const char* name, unsigned long fallback, unsigned long* pixel) {
  XColor screen_def, exact;
  const Colormap cmap = DefaultColormap(d->display, DefaultScreen(d->display));
  if (XAllocNamedColor(d->display, cmap, name, &screen_def, &exact)) {
    *pixel = screen_def.pixel;
    return true;
  }
  ORV_ErrorF(d, "Color not found: %s", name);
  *pixel = fallback;
  return false;
}

ORV_ImagePtr tile_of(ORV_Display* d, const ORV_PixmapPiece& p) {
  // No pixmap gives a null tile, which paint turns into a white cell.
  if (p.pixmap == None || p.width <= 0 || p.height <= 0) return nullptr;
  return ORV_ImagePtr(ORV_GetImage(d->display, p.pixmap, 0, 0, p.width, p.height, AllPlanes, ZPixmap));
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

std::vector<ORV_BarSlot> ORV_BarCellLayout(int screen_width, int cells_x,
                                           const std::vector<bool>& shown) {
  std::vector<ORV_BarSlot> slots(shown.size());
  const int n = static_cast<int>(std::count(shown.begin(), shown.end(), true));
  // Leaves before the division below; the slots are already {0, 0}.
  if (n == 0) return slots;
  // On a screen 1024 wide with cells from 124, seven shown cells get 900 / 7 = 128 pixels each.
  // The last starts at 892 and takes the remaining 132, so no gap is left at the right edge. With
  // more cells than pixels the width stays at 1 and the row runs past the edge.
  const int width = std::max((screen_width - cells_x) / n, 1);
  int x = cells_x, seen = 0;
  for (size_t i = 0; i < shown.size(); i++) {
    if (!shown[i]) continue;
    const int w = ++seen == n ? std::max(screen_width - x, 1) : width;
    slots[i] = {x, w};
    x += w;
  }
  return slots;
}

std::array<XPoint, 16> ORV_ActivityPoints(int bar_height) {
  std::array<XPoint, 16> p{};
  // The ring is centred in the square cell and its radius stops 5 pixels short of the border. For
  // height 20 the centre is 10 and the radius 5, so dot 2, at 45 degrees, is (13.54, 6.46),
  // rounded to (14, 6).
  const double c = bar_height * 0.5, r = bar_height * 0.5 - 5;
  auto round_half_up = [](double v) { return static_cast<short>(std::floor(v + 0.5)); };
  for (int k = 0; k < 16; k++) {
    // Sine for x and minus cosine for y start at the top and run clockwise, because y grows
    // downwards in X.
    const double a = k * 22.5 * M_PI / 180.0;
    p[k] = {round_half_up(c + r * std::sin(a)), round_half_up(c - r * std::cos(a))};
  }
  // The four main points are set again in whole numbers, which keeps opposite dots in line when
  // the height is odd. For height 21 the formula gives x 11 for the top dot, while here both top
  // and bottom get 10.
  const short h = static_cast<short>(bar_height), half = static_cast<short>(bar_height / 2);
  p[0] = {half, 5};
  p[4] = {static_cast<short>(h - 5), half};
  p[8] = {half, static_cast<short>(h - 5)};
  p[12] = {5, half};
  return p;
}

void ORV_ActivityAdvance(int* step, int* colour) {
  // The step is advanced before the dot is painted, so after the start dots 1 to 15 come in the
  // first colour. The sixteenth call wraps to dot 0 and already switches to the second.
  if (++*step >= 16) {
    *step = 0;
    *colour = *colour ? 0 : 1;
  }
}

// ---------------------------------------------------------------- building

void ORV_SetupBar(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  const ORV_Settings& s = d->settings;
  ORV_AllocColor(d, s.bar_font_color, &b.font_color);
  ORV_AllocColor(d, s.bar_other_font_color, &b.other_font_color);
  ORV_AllocColor(d, s.bar_command_font_color, &b.command_font_color);
  b.cursor = ORV_FontCursor(d->display, XC_center_ptr);
  b.bar_present = 0;
  if (d->settings.bar_unmapped) {
    ORV_SetIconsTop(d, 10, false);
  } else if (ORV_InitBar(d) == 0) {
    b.bar_present = 1;
    ORV_SetIconsTop(d, b.bar_height + 10, false);
  } else {
    ORV_SetIconsTop(d, 10, false);
    ORV_Error(d, "Error while initializing the root bar");
  }
}

int ORV_InitBar(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  Display* dpy = d->display;
  const ORV_Settings& s = d->settings;
  // A background that cannot be read is only logged: the cells are white.
  ORV_ReadBarPixmaps(d, s.bar_background_pixmap, s.bar_background_pixmap_other,
                     s.bar_background_pixmap_command);
  b.tile = tile_of(d, d->pixmaps.bar);
  b.tile_other = tile_of(d, d->pixmaps.bar_other);
  b.tile_command = tile_of(d, d->pixmaps.bar_command);

  b.bar_font = ORV_LoadFont(d, s.bar_font, &b.bar_font_info);
  b.cell_font.Use(b.bar_font_info);
  const int ascent = b.bar_font_info ? b.bar_font_info->ascent : 13;
  const int descent = b.bar_font_info ? b.bar_font_info->descent : 0;
  b.bar_height = std::clamp(ascent + descent + 5, 1, 32767);

  XSetWindowAttributes a{};
  unsigned long mask = CWOverrideRedirect | CWCursor | CWBorderPixel;
  a.override_redirect = True;
  a.cursor = d->bar.cursor;
  a.border_pixel = d->black_pixel;
  if (d->pixmaps.bar.pixmap != None) {
    a.background_pixmap = d->pixmaps.bar.pixmap;
    mask |= CWBackPixmap;
  } else {
    a.background_pixel = d->white_pixel;
    mask |= CWBackPixel;
  }
  b.bar_window = XCreateWindow(dpy, d->root, d->screen_width, 0, std::max(d->screen_width, 1),
                               b.bar_height, 0, CopyFromParent, InputOutput, CopyFromParent,
                               mask, &a);
  XGCValues gcv{};
  gcv.foreground = d->black_pixel;
  gcv.background = d->white_pixel;
  gcv.font = b.bar_font;
  b.bar_gc = XCreateGC(dpy, d->root, GCForeground | GCBackground | GCFont, &gcv);

  // The slide in from below the screen.
  XMapWindow(dpy, b.bar_window);
  for (int y = d->screen_height; y >= 0; y -= 10) {
    XMoveWindow(dpy, b.bar_window, 0, y);
    XFlush(dpy);
  }
  XMoveWindow(dpy, b.bar_window, 0, 0);
  b.bar_y = 0;

  b.bar_cells_x = 0;
  ORV_InitActivity(d);
  auto command = [&](const char* label, Window* cell, int* width) {
    *width = XTextWidth(b.bar_font_info, label, static_cast<int>(strlen(label))) + 20;
    *cell = create_cell(d, b.bar_cells_x, *width, d->pixmaps.bar_command.pixmap);
    b.bar_cells_x += *width;
    XMapWindow(dpy, *cell);
    ORV_BarCommandHighlight(d, *cell, 1, 1);
  };
  command(kQuitLabel, &b.quit_cell, &b.quit_width);
  command(kMoveLabel, &b.move_cell, &b.move_width);
  auto on_command = [](ORV_Display* d, XEvent* ev, ORV_Window*) {
    ORV_Dispatch_BarCommand(d, ev, ev->xany.window);
  };
  ORV_RouteWindow(d, b.quit_cell, on_command);
  ORV_RouteWindow(d, b.move_cell, on_command);

  {
    std::lock_guard<std::mutex> g(b.lock);
    b.deadline.reset();
    b.want_cells = false;
    b.cells_wanted = false;
    b.job.reset();
    b.pressed_cell = None;
  }
  b.inline_due = false;
  b.bar_move_pending = 0;
  XFlush(dpy);
  return 0;
}

void ORV_InitActivity(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  const int h = b.bar_height;
  b.activity_window = create_cell(d, 0, h, d->pixmaps.bar_command.pixmap);
  ORV_RouteWindow(d, b.activity_window,
                  [](ORV_Display* d, XEvent* ev, ORV_Window*) { ORV_Dispatch_BarActivity(d, ev); });
  b.bar_cells_x += h;
  XMapWindow(d->display, b.activity_window);
  {
    // An exposure repaints the frame; the dots painted so far are lost.
    ORV_XLock hold(d);
    paint(d, b.activity_window, h, b.tile_command.get(), ORV_BevelStrips(h, h, true), "", 0);
  }
  const char* names[2] = {"red", "green"};
  const unsigned long fallbacks[2] = {d->black_pixel, d->white_pixel};
  for (int i = 0; i < 2; i++) {
    XGCValues gcv{};
    b.activity_allocated[i] = load_color(d, names[i], fallbacks[i], &gcv.foreground);
    b.activity_pixels[i] = gcv.foreground;
    b.activity_gcs[i] = XCreateGC(d->display, d->root, GCForeground, &gcv);
  }
  b.activity_points = ORV_ActivityPoints(h);
  b.activity_colour = 0;
  b.activity_step = 0;
}

int ORV_RebuildBar(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (b.bar_present) return 0;
  if (ORV_InitBar(d) != 0) {
    ORV_DestroyBarParts(d);
    ORV_Error(nullptr, "UpperBar disabled");
    return -1;
  }
  b.bar_present = 1;
  ORV_SetIconsTop(d, b.bar_height + 10);
  // Oldest first, as the cells were added when the windows came.
  for (ORV_Window* w = d->bottom_window; w; w = w->above)
    if (w->framed) ORV_AddWindowBar(d, w);
  if (d->focused) ORV_BarHighlight(d, d->focused, 0);
  ORV_UpdateBar(d);
  XFlush(d->display);
  return 0;
}

void ORV_DestroyBar(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) return;
  // Nothing may draw on a cell from here on: the layout thread is stopped
  // (it stays, idle, for the bar's return) and a gesture on the bar ends.
  ORV_TerminateUpdateBar(d);
  if (b.bar_move_pending) ORV_BarEndMoveWindow(d);
  if (d->interaction.mode == ORV_MODE_BAR_DRAG_CELL || d->interaction.mode == ORV_MODE_BAR_DRAG_COMMAND) ORV_SetMode(d, ORV_MODE_IDLE);
  ORV_UnmapToolTip(d);
  while (!b.bar_cells.empty()) ORV_DeleteWindowBar(d, b.bar_cells.front().record);
  ORV_DestroyBarParts(d);
  b.bar_present = 0;
  ORV_SetIconsTop(d, 10);
  XFlush(d->display);
}

void ORV_DestroyBarParts(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  Display* dpy = d->display;
  // The command cells and the activity area go with the bar's window.
  for (Window w : {b.quit_cell, b.move_cell, b.activity_window}) ORV_UnrouteWindow(d, w);
  if (b.bar_window != None) XDestroyWindow(dpy, b.bar_window);
  b.bar_window = b.quit_cell = b.move_cell = b.activity_window = None;
  if (b.bar_gc) XFreeGC(dpy, b.bar_gc);
  b.bar_gc = nullptr;
  for (int i = 0; i < 2; i++) {
    if (b.activity_gcs[i]) XFreeGC(dpy, b.activity_gcs[i]);
    b.activity_gcs[i] = nullptr;
    if (b.activity_allocated[i])
      XFreeColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &b.activity_pixels[i], 1, 0);
    b.activity_allocated[i] = false;
  }
  b.cell_font.Release(dpy);
  if (b.bar_font_info) XFreeFont(dpy, b.bar_font_info);
  else if (b.bar_font != None) XUnloadFont(dpy, b.bar_font);
  b.bar_font_info = nullptr;
  b.bar_font = None;
  b.tile.reset();
  b.tile_other.reset();
  b.tile_command.reset();
  ORV_FreeBarPixmaps(d);
  {
    std::lock_guard<std::mutex> g(b.lock);
    b.pressed_cell = None;
  }
  b.bar_height = 0;
  b.bar_y = 0;
  b.bar_cells_x = 0;
  b.bar_cell_count = 0;
  b.quit_width = b.move_width = 0;
}

ORV_BarState::~ORV_BarState() {
  stop = true;
  StopAndJoin();
}

// ---------------------------------------------------------------- layout

void ORV_UpdateBar(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) return;
  if (!d->threads_enabled) {
    // Drawn at the display thread's next idle point: a burst of requests
    // still makes one layout, and nobody is kept waiting.
    b.inline_due = true;
    return;
  }
  bool failed = false;
  bool wake = true;
  {
    std::lock_guard<std::mutex> g(b.lock);
    if (!b.thread.joinable()) {
      try {
        b.thread = std::thread(layout_thread, d);
      } catch (const std::system_error&) {
        failed = true;
      }
    }
    if (!failed) {
      b.job.reset();
      b.want_cells = false;
      b.cells_wanted = false;
      b.deadline = Clock::now() + kLayoutPause;
      wake = b.deadline_wait.MustWake(*b.deadline);
    }
  }
  if (failed) {
    ORV_Error(d, "Error while creating the bar thread !");
    return;
  }
  if (wake) b.wake.notify_all();
}

void ORV_TerminateUpdateBar(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (!d->threads_enabled) {
    b.inline_due = false;
    return;
  }
  std::unique_lock<std::mutex> g(b.lock);
  b.deadline.reset();
  b.want_cells = false;
  b.cells_wanted = false;
  b.job.reset();
  // stop is set only for a layout in progress. The wait releases the lock, which the thread needs
  // in order to clear busy. Afterwards no job refers to a cell, and a new layout comes only from
  // another ORV_UpdateBar.
  if (b.busy) {
    b.stop = true;
    b.wake.notify_all();
    b.idle.wait(g, [&] { return !b.busy; });
  }
}

void ORV_BarIdle(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) return;
  if (!d->threads_enabled) {
    if (!b.inline_due) return;
    b.inline_due = false;
    if (draw_layout(d, make_cells(d), false)) b.layouts++;
    return;
  }
  // A cheap test without the lock, as this runs at each idle point. It is a hint: want_cells, read
  // under the lock, decides.
  if (!b.cells_wanted.load()) return;
  {
    std::lock_guard<std::mutex> g(b.lock);
    b.cells_wanted = false;
    if (!b.want_cells) return;
    b.want_cells = false;
  }
  // Built outside the lock, since the records and the model belong to the display thread; the lock
  // is needed just for handing over the job.
  std::vector<ORV_BarJobCell> cells = make_cells(d);
  {
    std::lock_guard<std::mutex> g(b.lock);
    b.job = std::move(cells);
  }
  b.wake.notify_all();
}

// ---------------------------------------------------------------- cells

void ORV_AddWindowBar(ORV_Display* d, ORV_Window* w) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) {
    w->bar_cell = None;
    return;
  }
  if (b.cell_of.count(w)) return;
  ORV_TerminateUpdateBar(d);
  const bool other = !on_current_workspace(d, w);
  w->bar_cell = create_cell(d, 0, 9, (other ? d->pixmaps.bar_other : d->pixmaps.bar).pixmap);
  b.cell_of[w] = b.bar_cells.insert(b.bar_cells.end(), ORV_BarCell{w, false, 0, 9});
  ORV_IndexWindow(d, w->bar_cell, w);
  ORV_RouteWindow(d, w->bar_cell, ORV_Dispatch_Bar, w);
}

void ORV_DeleteWindowBar(ORV_Display* d, ORV_Window* w) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) return;
  ORV_TerminateUpdateBar(d);
  if (w->bar_cell != None) {
    {
      std::lock_guard<std::mutex> g(b.lock);
      if (b.pressed_cell == w->bar_cell) b.pressed_cell = None;
    }
    if (ORV_RecordOf(d, w->bar_cell) == w) ORV_UnindexWindow(d, w->bar_cell);
    ORV_UnrouteWindow(d, w->bar_cell);
    XDestroyWindow(d->display, w->bar_cell);
    w->bar_cell = None;
  }
  const auto it = b.cell_of.find(w);
  if (it == b.cell_of.end()) {
    ORV_Error(d, "Internal error while updating S_Bar !");
    return;
  }
  b.bar_cells.erase(it->second);
  b.cell_of.erase(it);
}

void ORV_RaiseBarWindow(ORV_Display* d) {
  if (d->bar.bar_window != None) XRaiseWindow(d->display, d->bar.bar_window);
}

void ORV_UpdateBarCell(ORV_Display* d, ORV_Window* w) {
  if (!d->bar.bar_present || w->bar_cell == None) return;
  // A layout on its way would draw the old name: it is made again instead.
  if (layout_pending(d)) {
    ORV_UpdateBar(d);
    return;
  }
  draw_record_cell(d, w);
}

void ORV_BarHighlight(ORV_Display* d, ORV_Window* w, int raised) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present || !w || w->bar_cell == None) return;
  {
    std::lock_guard<std::mutex> g(b.lock);
    // Recorded before drawing so that a layout drawn later agrees. Raising forgets only its own
    // cell: if the new window is pressed before the old one is raised, the new one stays recorded.
    if (!raised) b.pressed_cell = w->bar_cell;
    else if (b.pressed_cell == w->bar_cell) b.pressed_cell = None;
  }
  draw_record_cell(d, w, !raised);
}

void ORV_BarCommandHighlight(ORV_Display* d, Window cell, int raised, int force) {
  ORV_BarState& b = d->bar;
  if ((!b.bar_present && !force) || cell == None) return;
  const int width = command_width(d, cell);
  ORV_XLock hold(d);
  paint(d, cell, width, b.tile_command.get(), ORV_BevelStrips(width, b.bar_height, raised != 0),
        cell == b.quit_cell ? kQuitLabel : kMoveLabel, d->bar.command_font_color.pixel);
}

// ---------------------------------------------------------------- moving

void ORV_MoveBarRelative(ORV_Display* d, int dy) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) return;
  // Limited before the icons are placed, so that they follow where the bar really goes: from 3, a
  // move by -10 gives 0 and not -7.
  const int y = std::clamp(b.bar_y + dy, 0, 32767);
  place_bar(d, y, y + b.bar_height + 10);
}

void ORV_AdjustBar(ORV_Display* d, Window window) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) return;
  int x, y, w, h;
  if (ORV_WindowPosDim(d, window, &x, &y, &w, &h) != 0) return;
  const bool full_width = x < 11 && d->screen_width - x - w < 11;
  const bool meets = b.bar_y <= y + h && b.bar_y + b.bar_height >= y;
  if (!full_width || !meets) return;
  // Below a window as high as the screen (a desktop) the bar would leave it.
  if (y + h + 1 + b.bar_height > d->screen_height) return;
  place_bar(d, y + h + 1, y + h + b.bar_height + 10);
}

void ORV_BarMoveWindow(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present) return;
  const unsigned mask = ButtonPressMask | ButtonReleaseMask | d->primary_mask | d->secondary_mask;
  if (XGrabPointer(d->display, d->root, False, mask, GrabModeAsync, GrabModeAsync, None,
                   d->frame.cursors.move, CurrentTime) != GrabSuccess)
    return;
  // The keyboard too, so that Escape reaches us whichever window has the focus.
  XGrabKeyboard(d->display, d->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  ORV_SetMoveMode(d, true);
  b.bar_move_pending = 1;
}

void ORV_BarEndMoveWindow(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  XUngrabPointer(d->display, CurrentTime);
  XUngrabKeyboard(d->display, CurrentTime);
  ORV_SetMoveMode(d, false);
  b.bar_move_pending = 0;
  ORV_BarCommandHighlight(d, b.move_cell, 1, 0);
}

int ORV_Dispatch_BarMoveKey(ORV_Display* d, XEvent* ev) {
  if (!d->bar.bar_move_pending || (ev->type != KeyPress && ev->type != KeyRelease)) return 0;
  const KeySym sym = XLookupKeysym(&ev->xkey, 0);
  if (sym == XK_Escape) {
    if (ev->type == KeyPress) {
      // A window picked up already is dropped where it is.
      if (d->interaction.mode == ORV_MODE_MOVE) ORV_EndRootDrag(d);
      if (d->bar.bar_move_pending) ORV_BarEndMoveWindow(d);
    }
    return 1;
  }
  if (sym == XK_Alt_L && ev->type == KeyRelease) ORV_BarEndMoveWindow(d);
  return 0;
}

// ---------------------------------------------------------------- events

void ORV_Dispatch_Bar(ORV_Display* d, XEvent* ev, ORV_Window* w) {
  ORV_Gesture g;
  g.mode = ORV_MODE_BAR_DRAG_CELL;
  g.press = [&](const XButtonEvent&) { draw_record_cell(d, w, true); };
  g.drag = [&](const XMotionEvent&, ORV_DragStep step) { ORV_MoveBarRelative(d, step.dy); };
  g.release = [&](const XButtonEvent& b, bool moved) {
    if (moved) {
      draw_record_cell(d, w);
      return;
    }
    const int current = d->screens.current_workspace;
    // The bar's own switch: without the guard and the workspace sound.
    if (w->workspace != current && !w->all_workspaces) ORV_SwitchWorkspace(d, current, w->workspace);
    if (w->wm_state == ORV_STATE_NORMAL) {
      ORV_RaiseWindow(d, w, 0);
      ORV_Title_Shift_And_Lower(d, d->top_window);
    } else if (w->wm_state == ORV_STATE_ICONIC) {
      // Restoring maps the transients again, which may drop records.
      const Window client = w->window;
      ORV_UnIconify(d, w);
      if (!(w = ORV_GetSWin(d, client))) return;
      // As from its icon: restored under other windows it would stay unseen.
      ORV_RaiseWindow(d, w, 0);
      ORV_Title_Shift_And_Lower(d, d->top_window);
    }
    draw_record_cell(d, w);
    if (static_cast<int>(b.button) == d->secondary_button) {
      ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_SelectOnBar));
      ORV_Rect r;
      if (ORV_ClientGeometry(d, w, &r)) XWarpPointer(d->display, None, d->root, 0, 0, 0, 0, r.x + 10, r.y + 10);
    } else {
      ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_ClickOnBar));
    }
  };
  g.enter = [&](const XCrossingEvent& c) {
    if (w->is_transient) return;
    const std::string& text = w->icon_name.empty() ? w->name : w->icon_name;
    if (!text.empty()) ORV_MapToolTip(d, cell_text(text).c_str(), c.x_root, c.y_root + d->title_height);
  };
  ORV_HandleGesture(d, ev, g);
}

void ORV_Dispatch_BarCommand(ORV_Display* d, XEvent* ev, Window cell) {
  ORV_BarState& bar = d->bar;
  ORV_Gesture g;
  g.mode = ORV_MODE_BAR_DRAG_COMMAND;
  g.press = [&](const XButtonEvent&) {
    ORV_UnmapToolTip(d);
    ORV_BarCommandHighlight(d, cell, 0, 0);
  };
  g.drag = [&](const XMotionEvent&, ORV_DragStep step) { ORV_MoveBarRelative(d, step.dy); };
  g.release = [&](const XButtonEvent&, bool moved) {
    if (!moved) {
      ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_ClickOnBar));
      if (cell == bar.quit_cell) {
        ORV_BarCommandHighlight(d, cell, 1, 0);
        if (ORV_Question(d, "Do you really want to exit ?") == 0) std::exit(0);
      } else if (cell == bar.move_cell) {
        ORV_BarMoveWindow(d);
      }
    }
    ORV_BarCommandHighlight(d, cell, command_raised(d, cell), 0);
  };
  g.enter = [&](const XCrossingEvent& c) {
    const char* tip = cell == bar.quit_cell ? "Button1: Exit Orvane" : "Button1: Move a window";
    ORV_ToolTipTimed(d, tip, c.x_root, c.y_root + bar.bar_height, kCommandTipDelay);
  };
  ORV_HandleGesture(d, ev, g);
}

void ORV_Dispatch_BarActivity(ORV_Display* d, XEvent* ev) {
  ORV_Gesture g;
  g.mode = ORV_MODE_BAR_DRAG_COMMAND;
  g.press = [&](const XButtonEvent&) { ORV_UnmapToolTip(d); };
  g.drag = [&](const XMotionEvent&, ORV_DragStep step) { ORV_MoveBarRelative(d, step.dy); };
  g.release = [&](const XButtonEvent&, bool) { ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_ClickOnBar)); };
  g.enter = [&](const XCrossingEvent& c) {
    ORV_MapToolTip(d, "Orvane activity", c.x_root, c.y_root + d->bar.bar_height);
  };
  ORV_HandleGesture(d, ev, g);
}

void ORV_UpdateActivity(ORV_Display* d) {
  ORV_BarState& b = d->bar;
  if (!b.bar_present || b.activity_window == None) return;
  // Advance first, then paint. Earlier dots stay on the window, so the ring fills with one colour
  // and is then painted over with the other.
  ORV_ActivityAdvance(&b.activity_step, &b.activity_colour);
  const XPoint& p = b.activity_points[b.activity_step];
  // A square of 3 by 3 pixels centred on the point, hence the offset of 1.
  XFillRectangle(d->display, b.activity_window, b.activity_gcs[b.activity_colour], p.x - 1,
                 p.y - 1, 3, 3);
}

// ---------------------------------------------------------------- subscribing

void ORV_BarSubscribe(ORV_Display* d) {
  ORV_WatchEvents(d, [](ORV_Display* d, XEvent*) {
    ORV_UpdateActivity(d);
    return 0;
  });
  ORV_HandleKeys(d, ORV_Dispatch_BarMoveKey);
  ORV_Listen(d, ORV_Happening::ListChanging,
             [](ORV_Display* d, const ORV_Change&) { ORV_TerminateUpdateBar(d); });
  ORV_Listen(d, ORV_Happening::Framed, [](ORV_Display* d, const ORV_Change& c) { ORV_AddWindowBar(d, c.w); });
  ORV_Listen(d, ORV_Happening::Releasing, [](ORV_Display* d, const ORV_Change& c) {
    if (c.w->framed) ORV_DeleteWindowBar(d, c.w);
  });
  for (ORV_Happening what : {ORV_Happening::Renamed, ORV_Happening::AttentionChanged})
    ORV_Listen(d, what, [](ORV_Display* d, const ORV_Change& c) { ORV_UpdateBarCell(d, c.w); });
  ORV_Listen(d, ORV_Happening::Focused, [](ORV_Display* d, const ORV_Change& c) {
    if (c.previous) ORV_BarHighlight(d, c.previous, 1);
    if (c.w) ORV_BarHighlight(d, c.w, 0);
  });
  // Whatever changes which windows have a cell on show asks for a layout.
  for (ORV_Happening what : {ORV_Happening::MapRequested, ORV_Happening::Released,
                             ORV_Happening::StateChanged, ORV_Happening::ScanDone})
    ORV_Listen(d, what, [](ORV_Display* d, const ORV_Change&) { ORV_UpdateBar(d); });
  ORV_Listen(d, ORV_Happening::UnmanagedMapped,
             [](ORV_Display* d, const ORV_Change& c) { ORV_AdjustBar(d, c.window); });
  ORV_Listen(d, ORV_Happening::MoveEnded, [](ORV_Display* d, const ORV_Change&) {
    if (d->bar.bar_move_pending) ORV_BarEndMoveWindow(d);
  });
}
