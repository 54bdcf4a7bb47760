// Decoration windows of a client, the title banners and the title thread
// that slides banners out from under the windows above them.
#include "wm/ORV_Frame.hpp"

#include <X11/cursorfont.h>

#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Keyboard.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

namespace {

// Beyond this a name cannot fit on any screen; longer ones are cut when
// measured and drawn so that a hostile WM_NAME costs nothing.
constexpr size_t kMaxTitleChars = 1024;
// Pause between two animation steps of the title thread.
constexpr auto kStepPause = std::chrono::milliseconds(4);
// A re-arrangement waits this long after the last change asked for one, so
// a client's stream of changes (a drag of its own, a resize it animates)
// slides the banners once, not once per change.
constexpr auto kSettle = std::chrono::milliseconds(25);

// The part of a name the banner shows, cut between two characters.
std::string_view shown_part(const char* text) {
  const std::string_view all(text, strnlen(text, 4 * kMaxTitleChars));
  return all.substr(0, ORV_Utf8Prefix(all, kMaxTitleChars));
}

bool eligible(ORV_Display* d, const ORV_Window* w) {
  return w->wm_state == ORV_STATE_NORMAL && w->framed && !w->on_bar &&
         (w->all_workspaces || w->workspace == d->screens.current_workspace);
}

// Only x: a banner the display thread has just moved elsewhere keeps its row.
void move_banner(Display* dpy, Window title, int x) {
  XWindowChanges wc{};
  wc.x = x;
  XConfigureWindow(dpy, title, CWX, &wc);
}

// One run over a job, in the worker or (without threads) in the caller.
// Banners it moves are updated in its own copy of the job, so the windows
// below see them where they now are.
struct Run {
  ORV_Display* d;
  ORV_TitleJob job;
  bool in_thread;
  Display* dpy;  // the worker's own connection, or the display's

  bool stop_requested() const { return in_thread && !d->title.running.load(); }

  // Interruptible pause between animation steps; true when asked to stop.
  bool pause_step() {
    std::unique_lock<std::mutex> hold(d->title.lock);
    return d->title.wake.wait_for(hold, kStepPause, [this] { return !d->title.running.load(); });
  }

  // One step on the screen. On its own connection the worker waits until
  // the server has made it: with many windows a step costs the server more
  // than the pause between steps, and unpaced steps would pile up in front
  // of every other client's requests (and of a stop, which waits for them).
  void put(Window title, int x) {
    move_banner(dpy, title, x);
    if (in_thread && dpy != d->display) XSync(dpy, False);
    else XFlush(dpy);
  }

  void report(ORV_TitleEntry& e, int at) {
    e.banner.x = at;
    if (!in_thread) {
      e.record->title_x = at;
      return;
    }
    std::lock_guard<std::mutex> hold(d->title.lock);
    d->title.moved.push_back({e.record, e.laid, at});
    d->title.has_moved = true;
  }

  void shift(size_t index) {
    ORV_TitleEntry& e = job.entries[index];
    const ORV_Rect& client = e.client;
    const ORV_Rect title = e.banner;
    if (client.x >= job.screen_width || client.y >= job.screen_height) return;

    std::vector<ORV_BannerCoverer> above;
    for (size_t i = 0; i < index; i++) {
      const ORV_TitleEntry& r = job.entries[i];
      if (!r.eligible) continue;
      above.push_back({r.client.x, r.client.y, r.client.w, r.client.h, r.banner.x, r.banner.y,
                       r.banner.w, r.banner.h});
    }
    const ORV_BannerClient c{client.x, client.y, client.w, title.x, title.y, title.w, title.h};
    const int target = ORV_BannerTarget(c, above, job.screen_width, job.button_column_width);
    const std::vector<int> steps = ORV_BannerSteps(title.x, target);
    int at = title.x;
    auto jump_if_rightward = [&] {
      // A stopped rightward move finishes at once; a leftward one stays put.
      if (target > title.x && at != target) {
        at = target;
        put(e.title, at);
      }
    };
    for (size_t i = 0; i < steps.size(); i++) {
      if (stop_requested()) {
        jump_if_rightward();
        break;
      }
      at = steps[i];
      put(e.title, at);
      if (in_thread && i + 1 < steps.size() && pause_step()) {
        jump_if_rightward();
        break;
      }
    }
    if (at != title.x) report(e, at);
  }

  void all() {
    for (size_t i = job.start; i < job.entries.size(); i++) {
      if (stop_requested()) break;
      if (!job.entries[i].eligible) continue;
      shift(i);
      // On the display's own connection a flush may read events into Xlib's
      // queue, which the loop's poll cannot see.
      if (in_thread && dpy == d->display) ORV_WakeMainLoop(d);
    }
    // On a connection of its own every move has reached the server before
    // the run counts as over (put waits for each): a stopped worker's last
    // move can then never land after the display thread's next one.
  }
};

// The list from the top as the worker needs it; start is the record's index.
ORV_TitleJob make_job(ORV_Display* d, ORV_Window* from) {
  ORV_TitleJob job;
  job.screen_width = d->screen_width;
  job.screen_height = d->screen_height;
  job.button_column_width = ORV_ButtonColumnWidth(d);
  job.start = SIZE_MAX;
  for (ORV_Window* w = d->top_window; w; w = w->below) {
    if (w == from) job.start = job.entries.size();
    // A record the model cannot place takes no part (it is not framed).
    const bool ok = eligible(d, w) && w->geom_valid;
    job.entries.push_back({w->title, ok, w->geom,
                           {w->title_x, w->geom.y - d->title_height + 1, w->title_w, d->title_height},
                           w, w->title_laid});
  }
  if (job.start == SIZE_MAX) job.start = job.entries.size();
  return job;
}

const ORV_PixmapPiece* pieces_for(ORV_Display* d, const ORV_Window* w, int up, int selected,
                                  int part) {
  const ORV_ThemePixmaps& p = d->pixmaps;
  const ORV_PixmapPiece* title[3][3] = {
      {&p.title_down_g, &p.title_selected_g, &p.title_up_g},
      {&p.title_down_m, &p.title_selected_m, &p.title_up_m},
      {&p.title_down_d, &p.title_selected_d, &p.title_up_d}};
  const ORV_PixmapPiece* bar[3][3] = {{&p.bar_down_g, &p.bar_selected_g, &p.bar_up_g},
                                      {&p.bar_down_m, &p.bar_selected_m, &p.bar_up_m},
                                      {&p.bar_down_d, &p.bar_selected_d, &p.bar_up_d}};
  const int state = !up ? 0 : (selected ? 1 : 2);
  return w->on_bar ? bar[part][state] : title[part][state];
}

// The banner is drawn into a pixmap of its own that is its window's
// background: the server repaints every exposure from it, so no exposure of a
// banner needs the window manager. `draw` paints the pieces over white.
template <typename Draw>
void paint_canvas(ORV_Display* d, ORV_Window* w, int width, int height, Draw draw) {
  Display* dpy = d->display;
  width = std::max(width, 1);
  if (!w->title_canvas || w->canvas_w != width || w->canvas_h != height) {
    w->title_canvas = ORV_PixmapOwner(
        dpy, XCreatePixmap(dpy, w->title, width, height, DefaultDepth(dpy, DefaultScreen(dpy))));
    w->canvas_w = width;
    w->canvas_h = height;
  }
  const Pixmap canvas = w->title_canvas.get();
  // title_gc: its foreground is set again before every text.
  XSetForeground(dpy, d->frame.title_gc, d->white_pixel);
  XFillRectangle(dpy, canvas, d->frame.title_gc, 0, 0, width, height);
  draw(canvas);
  XSetWindowBackgroundPixmap(dpy, w->title, canvas);
  XClearWindow(dpy, w->title);
}

// The left piece, n middle pieces and the right piece side by side.
void paint_pieces(ORV_Display* d, ORV_Window* w, Pixmap left, Pixmap middle, Pixmap right,
                  int left_width, int middle_width, int right_width, int n, int width,
                  int height) {
  Display* dpy = d->display;
  paint_canvas(d, w, width, height, [&](Pixmap canvas) {
    auto put = [&](Pixmap pixmap, int x, int piece_width) {
      if (pixmap) XCopyArea(dpy, pixmap, canvas, d->plain_gc, 0, 0, piece_width, height, x, 0);
    };
    put(left, 0, left_width);
    for (int i = 0; i < n; i++) put(middle, left_width + i * middle_width, middle_width);
    put(right, left_width + n * middle_width, right_width);
  });
}

Window create_piece(ORV_Display* d, const ORV_Rect& r, long mask, Cursor cursor) {
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.event_mask = mask;
  a.cursor = cursor;
  a.background_pixel = d->white_pixel;
  a.border_pixel = d->black_pixel;
  return XCreateWindow(d->display, d->root, r.x, r.y, std::max(r.w, 1), std::max(r.h, 1), 0,
                       CopyFromParent, InputOutput, CopyFromParent,
                       CWOverrideRedirect | CWEventMask | CWCursor | CWBackPixel | CWBorderPixel,
                       &a);
}

}  // namespace

const ORV_FrameSizes& ORV_GetFrameSizes(const ORV_Display* d) { return d->pixmaps.sizes; }

int ORV_ButtonColumnWidth(ORV_Display* d) {
  const ORV_FrameSizes& s = d->pixmaps.sizes;
  return s.button_column_w > 0 ? s.button_column_w : ORV_ButtonColumnWidth(s);
}

int ORV_TitleTextWidth(ORV_Display* d, const char* text) {
  const ORV_Settings& s = d->settings;
  int width = s.space_before_title + s.space_after_title;
  width += d->frame.title_text.Width(d->display, shown_part(text));
  return std::clamp(width, 1, std::max(d->screen_width, 1));
}

const std::string& ORV_BannerText(const ORV_Window* w) {
  return w->banner_override ? w->banner_text : w->name;
}

void ORV_ShowInBanner(ORV_Display* d, ORV_Window* w, const std::string& text) {
  w->banner_text = text;
  w->banner_override = true;
  if (!w->framed || !w->title) return;
  ORV_TitleHighlights(d, w, 1, 1);
  ORV_PrintTitle(d, w, text.c_str());
}

void ORV_ForgetLayout(ORV_Window* w) { w->laid_valid = false; }

void ORV_InitFrames(ORV_Display* d) {
  ORV_FrameLook& f = d->frame;
  const ORV_Settings& s = d->settings;
  ORV_AllocColor(d, s.title_font_color, &f.title_font_color);
  ORV_AllocColor(d, s.border_color, &f.border_color);
  f.title_font = ORV_LoadFont(d, s.title_font, &f.title_font_info);
  f.title_text.Use(f.title_font_info);
  XGCValues gcv{};
  gcv.foreground = d->black_pixel;
  gcv.background = d->white_pixel;
  gcv.font = f.title_font;
  gcv.graphics_exposures = False;
  f.title_gc = XCreateGC(d->display, d->root, GCForeground | GCBackground | GCFont | GCGraphicsExposures, &gcv);
  ORV_FrameCursors& c = f.cursors;
  c.title = ORV_FontCursor(d->display, XC_left_ptr);
  c.close = ORV_FontCursor(d->display, XC_draft_small);
  c.to_bar = ORV_FontCursor(d->display, XC_draft_small);
  c.iconify = ORV_FontCursor(d->display, XC_draft_small);
  c.bottom_right = ORV_FontCursor(d->display, XC_bottom_right_corner);
  c.bottom_left = ORV_FontCursor(d->display, XC_bottom_left_corner);
  c.top_left = ORV_FontCursor(d->display, XC_top_left_corner);
  c.top_right = ORV_FontCursor(d->display, XC_top_right_corner);
  c.move = ORV_FontCursor(d->display, XC_fleur);
}

int ORV_Frame(ORV_Display* d, ORV_Window* w) {
  Display* dpy = d->display;
  XSetWindowBorderWidth(dpy, w->window, 1);
  XSetWindowBorder(dpy, w->window, d->frame.border_color.pixel);
  ORV_GrabKeys(d, w->window);

  const ORV_FrameSizes& sizes = ORV_GetFrameSizes(d);
  const XSizeHints& h = w->hints;
  const ORV_FrameLayout l = ORV_LayoutFrame(sizes, h.x, h.y, h.width, h.height);

  const long buttons = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                       EnterWindowMask | LeaveWindowMask;
  const long motion = d->primary_mask | d->secondary_mask;
  // No exposure events: the server repaints a banner from its canvas.
  const long title_mask = buttons | motion;
  w->title_x = l.title_x;
  w->title_w = ORV_TitleTextWidth(d, ORV_BannerText(w).c_str());
  w->laid_for = {h.x, h.y, h.width, h.height};
  w->laid_valid = true;
  w->title = create_piece(d, {l.title_x, l.title_y, w->title_w, std::max(d->title_height, 1)},
                          title_mask, d->frame.cursors.title);
  if (d->backing_store) {
    XSetWindowAttributes a{};
    a.backing_store = Always;
    XChangeWindowAttributes(dpy, w->title, CWBackingStore, &a);
  }
  w->close_button = create_piece(d, l.close, buttons, d->frame.cursors.close);
  w->to_bar_button = create_piece(d, l.to_bar, buttons, d->frame.cursors.to_bar);
  if (!w->is_transient) {
    w->iconify_button = create_piece(d, l.iconify, buttons, d->frame.cursors.iconify);
    w->resize_left = create_piece(d, l.resize_left, buttons | motion, d->frame.cursors.bottom_left);
    w->resize_right = create_piece(d, l.resize_right, buttons | motion, d->frame.cursors.bottom_right);
  }
  for (Window piece : {w->title, w->close_button, w->to_bar_button, w->iconify_button,
                       w->resize_left, w->resize_right})
    ORV_IndexWindow(d, piece, w);
  w->geom_valid = false;  // the client goes where the frame is, whatever it had
  ORV_ConfigureClient(d, w, {h.x, h.y, std::max(h.width, 1), std::max(h.height, 1)});

  const ORV_ThemePixmaps& p = d->pixmaps;
  ORV_SetShape(d, w->close_button, p.close_up.mask);
  ORV_SetShape(d, w->to_bar_button, p.to_bar_up.mask);
  if (!w->is_transient) {
    ORV_SetShape(d, w->iconify_button, p.iconify_up.mask);
    ORV_SetShape(d, w->resize_left, p.resize_g_up.mask);
    ORV_SetShape(d, w->resize_right, p.resize_d_up.mask);
  }
  ORV_SetBackgroundPixmaps(d, w);

  XMapWindow(dpy, w->title);
  XMapWindow(dpy, w->close_button);
  XMapWindow(dpy, w->to_bar_button);
  if (!w->is_transient) {
    XMapWindow(dpy, w->iconify_button);
    XMapWindow(dpy, w->resize_left);
    XMapWindow(dpy, w->resize_right);
  }
  XMapRaised(dpy, w->window);
  XFlush(dpy);

  // Its icon and its bar cell, before it counts as framed.
  ORV_Announce(d, ORV_Happening::Framed, w);
  w->framed = 1;
  return 0;
}

void ORV_SetBackgroundPixmaps(ORV_Display* d, ORV_Window* w) {
  const ORV_ThemePixmaps& p = d->pixmaps;
  auto put = [d](Window win, Pixmap pixmap) {
    if (!win) return;
    if (pixmap) XSetWindowBackgroundPixmap(d->display, win, pixmap);
    XClearWindow(d->display, win);
  };
  put(w->close_button, p.close_up.pixmap);
  put(w->to_bar_button, p.to_bar_up.pixmap);
  if (!w->is_transient) {
    put(w->iconify_button, p.iconify_up.pixmap);
    put(w->resize_left, p.resize_g_up.pixmap);
    put(w->resize_right, p.resize_d_up.pixmap);
  }
  ORV_TitleHighlights(d, w, 1, d->focused == w);
  ORV_PrintTitle(d, w, ORV_BannerText(w).c_str());
}

void ORV_TitleHighlights(ORV_Display* d, ORV_Window* w, int up, int selected) {
  if (!w->title) return;
  const ORV_PixmapPiece* l = pieces_for(d, w, up, selected, 0);
  const ORV_PixmapPiece* m = pieces_for(d, w, up, selected, 1);
  const ORV_PixmapPiece* r = pieces_for(d, w, up, selected, 2);
  const ORV_ThemePixmaps& p = d->pixmaps;
  ORV_SetTitleBackground(d, w, l->pixmap, m->pixmap, r->pixmap, l->mask, m->mask, r->mask,
                         p.sizes.g_w, p.sizes.m_w, p.sizes.d_w,
                         ORV_TitleTextWidth(d, ORV_BannerText(w).c_str()), d->title_height);
}

void ORV_SetTitleBackground(ORV_Display* d, ORV_Window* w, Pixmap left, Pixmap middle,
                            Pixmap right, Pixmap left_mask, Pixmap middle_mask,
                            Pixmap right_mask, int left_width, int middle_width,
                            int right_width, int title_width, int title_height) {
  if (title_height <= 0) return;
  Display* dpy = d->display;
  if (!d->has_shape) {
    // The plain white box with its text, painted from its canvas all the same.
    paint_canvas(d, w, w->title_w, title_height, [](Pixmap) {});
    return;
  }
  const int n = std::max(ORV_TitleMiddleCount(title_width, left_width, middle_width, right_width), 0);
  const int width = std::max(left_width + n * middle_width + right_width, 1);
  const ORV_Window::TitleShape shape_now{ORV_SameMaskAs(d->pixmaps, left_mask),
                                         ORV_SameMaskAs(d->pixmaps, middle_mask),
                                         ORV_SameMaskAs(d->pixmaps, right_mask), width,
                                         title_height};
  // Setting a mapped window's shape makes the server recompute the clips of
  // everything it overlaps: a state change that keeps the outline (focus,
  // a press) skips it and only repaints.
  if (w->title_shape == shape_now && w->title_w == width) {
    paint_pieces(d, w, left, middle, right, left_width, middle_width, right_width, n, width,
                 title_height);
    return;
  }
  XResizeWindow(dpy, w->title, width, title_height);
  w->title_w = width;
  w->title_shape = shape_now;

  const ORV_PixmapOwner shape_owner(dpy, XCreatePixmap(dpy, w->title, width, title_height, 1));
  const Pixmap shape = shape_owner.get();
  XGCValues v{};
  v.foreground = 0;
  v.graphics_exposures = False;  // two NoExpose events per banner, unread
  const ORV_GCOwner gc_owner(dpy, XCreateGC(dpy, shape, GCForeground | GCGraphicsExposures, &v));
  GC gc = gc_owner.get();
  XFillRectangle(dpy, shape, gc, 0, 0, width, title_height);
  XSetForeground(dpy, gc, 1);
  auto put_mask = [&](Pixmap mask, int x, int piece_width) {
    if (mask) XCopyArea(dpy, mask, shape, gc, 0, 0, piece_width, title_height, x, 0);
    else XFillRectangle(dpy, shape, gc, x, 0, piece_width, title_height);
  };
  put_mask(left_mask, 0, left_width);
  for (int i = 0; i < n; i++) put_mask(middle_mask, left_width + i * middle_width, middle_width);
  put_mask(right_mask, left_width + n * middle_width, right_width);
  XShapeCombineMask(dpy, w->title, ShapeBounding, 0, 0, shape, ShapeSet);
  paint_pieces(d, w, left, middle, right, left_width, middle_width, right_width, n, width,
               title_height);
}

void ORV_PrintTitle(ORV_Display* d, ORV_Window* w, const char* text) {
  if (!w->title || !d->frame.title_gc) return;
  // Into the canvas, so the text comes back by itself after every exposure.
  const Drawable target = w->title_canvas ? w->title_canvas.get() : w->title;
  XSetForeground(d->display, d->frame.title_gc, d->frame.title_font_color.pixel);
  d->frame.title_text.Draw(d->display, target, d->frame.title_gc, d->settings.space_before_title,
                           d->title_height - d->settings.title_base, shown_part(text));
  if (w->title_canvas) XClearWindow(d->display, w->title);
}

void ORV_DrawTitle(ORV_Display* d, ORV_Window* w, int up, int selected) {
  if (!w->framed) return;
  ORV_TitleHighlights(d, w, up, selected);
  ORV_PrintTitle(d, w, ORV_BannerText(w).c_str());
}

void ORV_SetShape(ORV_Display* d, Window window, Pixmap mask) {
  if (!d->has_shape || !window) return;
  XShapeCombineMask(d->display, window, ShapeBounding, 0, 0, mask, ShapeSet);
}

void ORV_MoveDecorations(ORV_Display* d, ORV_Window* w) {
  const XSizeHints& h = w->hints;
  ORV_LayDecorations(d, w, h.x, h.y, h.width, h.height, h.x);
}

void ORV_LayDecorations(ORV_Display* d, ORV_Window* w, int x, int y, int width, int height,
                        int title_x) {
  if (!w->framed) return;
  const ORV_FrameSizes& sizes = ORV_GetFrameSizes(d);
  const ORV_FrameLayout l = ORV_LayoutFrame(sizes, x, y, width, height);
  // Pieces already where the layout wants them are not moved: every move of
  // a top-level window costs the server a pass over the windows below it.
  const ORV_Rect& was = w->laid_for;
  const ORV_FrameLayout old = ORV_LayoutFrame(sizes, was.x, was.y, was.w, was.h);
  Display* dpy = d->display;
  auto move = [&](Window piece, const ORV_Rect& to, const ORV_Rect& from) {
    if (!w->laid_valid || to.x != from.x || to.y != from.y) XMoveWindow(dpy, piece, to.x, to.y);
  };
  if (!w->laid_valid || title_x != w->title_x || l.title_y != old.title_y)
    XMoveWindow(dpy, w->title, title_x, l.title_y);
  w->title_x = title_x;
  w->title_laid++;
  move(w->close_button, l.close, old.close);
  move(w->to_bar_button, l.to_bar, old.to_bar);
  if (!w->is_transient) {
    move(w->iconify_button, l.iconify, old.iconify);
    move(w->resize_left, l.resize_left, old.resize_left);
    move(w->resize_right, l.resize_right, old.resize_right);
  }
  w->laid_for = {x, y, width, height};
  w->laid_valid = true;
}

void ORV_Title_Shift(ORV_Display* d, ORV_Window* w) {
  Run run{d, make_job(d, w), false, d->display};
  if (run.job.start < run.job.entries.size() && run.job.entries[run.job.start].eligible)
    run.shift(run.job.start);
}

void ORV_StartThreadTitleShiftAndLower(ORV_Display* d, std::string display_name) {
  ORV_TitleState& t = d->title;
  // A connection of its own: its requests never wait for the display
  // thread's hold on Xlib's lock, nor its errors for a capture section.
  Display* own = XOpenDisplay(display_name.c_str());
  if (own) ORV_RegisterXErrors(own);
  Display* dpy = own ? own : d->display;
  std::unique_lock<std::mutex> lock(t.lock);
  for (;;) {
    t.wake.wait(lock, [&] { return t.quit || t.pending.has_value(); });
    if (t.quit) break;
    // A job starts once the changes have settled; a newer job, or a stop,
    // replaces this wait at once.
    const auto when = t.pending->not_before;
    if (std::chrono::steady_clock::now() < when) {
      t.deadline_wait.Wait(lock, t.wake, when,
                           [&] { return t.quit || !t.pending || t.pending->not_before != when; });
      continue;
    }
    Run run{d, std::move(*t.pending), true, dpy};
    t.pending.reset();
    t.busy = true;
    t.running = true;
    lock.unlock();
    run.all();
    lock.lock();
    t.busy = false;
    t.running = false;
    t.idle.notify_all();
  }
  lock.unlock();
  if (own) {
    ORV_ForgetXErrors(own);
    XCloseDisplay(own);
  }
}

ORV_TitleState::~ORV_TitleState() {
  running = false;
  StopAndJoin();
}

void ORV_Title_Shift_And_Lower(ORV_Display* d, ORV_Window* w) {
  if (d->interaction.mode == ORV_MODE_MOVE || !w) return;
  if (!d->threads_enabled) {
    Run run{d, make_job(d, w), false, d->display};
    run.all();
    return;
  }
  // The running re-arrangement stops now; the new one starts once the event
  // queue is empty (ORV_TitleIdle), from the highest record asked for, so a
  // burst of changes makes one re-arrangement instead of one per event.
  ORV_TerminateTitleThread(d);
  d->title.requested.push_back(w->window);
}

void ORV_TitleIdle(ORV_Display* d) {
  ORV_TitleState& t = d->title;
  if (t.requested.empty()) return;
  std::vector<Window> requested;
  requested.swap(t.requested);
  if (d->interaction.mode == ORV_MODE_MOVE) return;  // a drag began meanwhile: its end asks again
  ORV_Window* from = nullptr;
  for (ORV_Window* w = d->top_window; w && !from; w = w->below)
    if (std::find(requested.begin(), requested.end(), w->window) != requested.end()) from = w;
  if (!from) return;  // every one was released meanwhile
  std::lock_guard<std::mutex> lock(t.lock);
  if (!t.thread.joinable()) {
    try {
      t.thread = std::thread(ORV_StartThreadTitleShiftAndLower, d,
                             std::string(DisplayString(d->display)));
    } catch (const std::system_error&) {
      ORV_Error(d, "Cannot create thread");
      return;
    }
  }
  t.pending = make_job(d, from);
  t.pending->not_before = std::chrono::steady_clock::now() + kSettle;
  if (t.deadline_wait.MustWake(t.pending->not_before)) t.wake.notify_all();
}

void ORV_TerminateTitleThread(ORV_Display* d) {
  if (!d->threads_enabled) return;
  ORV_TitleState& t = d->title;
  {
    std::unique_lock<std::mutex> lock(t.lock);
    t.pending.reset();
    if (t.busy) {
      t.running = false;
      t.wake.notify_all();
      t.idle.wait(lock, [&] { return !t.busy; });
    }
  }
  ORV_TitleSync(d);
}

void ORV_TitleSync(ORV_Display* d) {
  ORV_TitleState& t = d->title;
  if (!t.has_moved.load()) return;
  std::vector<ORV_TitleState::Moved> moved;
  {
    std::lock_guard<std::mutex> lock(t.lock);
    moved.swap(t.moved);
    t.has_moved = false;
  }
  // Every record named is alive: records are released only after the
  // worker is stopped and its results taken here. A banner the display
  // thread has laid since keeps that place.
  for (const auto& m : moved)
    if (m.record->title_laid == m.laid) m.record->title_x = m.x;
}

ORV_FrameLayout ORV_LayoutFrame(const ORV_FrameSizes& s, int x, int y, int w, int h) {
  ORV_FrameLayout l;
  l.title_x = x;
  l.title_y = y - s.title_h + 1;  // last row on the client's top border row
  l.close = {x - s.close_w, y, s.close_w, s.close_h};
  l.to_bar = {x - s.to_bar_w, y + s.close_h, s.to_bar_w, s.to_bar_h};
  l.iconify = {x - s.iconify_w, y + s.close_h + s.to_bar_h, s.iconify_w, s.iconify_h};
  const int corner_y = y + h - s.corner_h / 2 + 2;
  l.resize_left = {x - s.corner_w / 2, corner_y, s.corner_w, s.corner_h};
  l.resize_right = {x + w - s.corner_w / 2 + 2, corner_y, s.corner_w, s.corner_h};
  return l;
}

int ORV_TitleMiddleCount(int width, int left, int middle, int right) {
  if (middle <= 0) return 0;
  const int rest = width - left - right;
  return rest / middle + (rest % middle != 0 ? 1 : 0);
}

int ORV_LongestFreeRun(const std::vector<unsigned char>& covered, int from, int to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<int>(covered.size()));
  int best = -1, best_len = 0;
  for (int i = from; i < to;) {
    if (covered[i]) {
      i++;
      continue;
    }
    int j = i;
    while (j < to && !covered[j]) j++;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  return best;
}

namespace {
void mark(std::vector<unsigned char>& covered, int x, int w) {
  if (x < 0) {
    w += x;
    x = 0;
  }
  const int end = std::min(x + w, static_cast<int>(covered.size()));
  for (int i = x; i < end; i++) covered[i] = 1;
}
bool within(int v, int lo, int hi) { return v >= lo && v <= hi; }
}  // namespace

int ORV_BannerTarget(const ORV_BannerClient& c, const std::vector<ORV_BannerCoverer>& above,
                     int screen_width, int button_column_width) {
  if (screen_width <= 0) return std::max(c.cx, 0);
  std::vector<unsigned char> covered(screen_width, 0);
  const int top = c.ty, bottom = c.ty + c.th;
  for (const ORV_BannerCoverer& r : above) {
    int rx = r.rx, rw = r.rw;
    if (rx < 0) {
      rw += rx;
      rx = 0;
    }
    // A window spanning the whole top edge cannot be escaped: ignore it.
    const bool spans = rx - c.cx < button_column_width && rx + rw > c.cx + c.cw;
    if ((within(top, r.ry, r.ry + r.rh) || within(bottom, r.ry, r.ry + r.rh)) && !spans)
      mark(covered, rx, rw);
    if (within(top, r.ty, r.ty + r.th) || within(bottom, r.ty, r.ty + r.th))
      mark(covered, r.tx, r.tw);
  }
  mark(covered, 0, c.cx);
  mark(covered, c.cx + c.cw + 1, screen_width);
  int target = ORV_LongestFreeRun(covered, c.cx, std::min(c.cx + c.cw, screen_width));
  if (target < 0) target = std::max(c.cx, 0);
  target = std::min(target, c.cx + c.cw - c.tw);
  if (c.cx > 0) target = std::max(target, c.cx);
  return target;
}

std::vector<int> ORV_BannerSteps(int tx, int target) {
  std::vector<int> steps;
  if (target > tx) {
    const int s = (target - tx) / 50 + 1;
    for (int p = tx + s; p < target; p += s) steps.push_back(p);
    steps.push_back(target);
  } else if (target < tx) {
    const int s = (tx - target) / 50 + 1;
    for (int p = tx - s; p > target; p -= s) steps.push_back(p);
    steps.push_back(target);
  }
  return steps;
}
