// Tooltips: one line of text near the pointer, shown at once (window names
// on the bar and the icons) or after the pointer has rested a few seconds
// (the help of the frame pieces and the bar's commands).
#include "notify/ORV_ToolTip.hpp"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <system_error>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"

namespace {

using SystemClock = std::chrono::system_clock;

// Longer texts are cut: nothing wider can be read anyway.
constexpr size_t kMaxTipChars = 512;
// The text's baseline, whatever the font.
constexpr int kBaseline = 15;

// Caller holds x_lock: either thread shows and hides under it.
void show_locked(ORV_Display* d, const char* text, int x, int y) {
  ORV_ToolTipState& t = d->tooltip;
  if (t.tooltip_window == None || !text) return;
  Display* dpy = d->display;
  const std::string_view all(text, strnlen(text, 4 * kMaxTipChars));
  const std::string_view tip = all.substr(0, ORV_Utf8Prefix(all, kMaxTipChars));
  const int width = t.tip_font.Width(dpy, tip) + 10;
  const ORV_ToolTipPlace p =
      ORV_ToolTipPlaceFor(x, y, width, t.tooltip_height, d->screen_width, d->screen_height);
  XMoveResizeWindow(dpy, t.tooltip_window, p.x, p.y, std::max(width, 1),
                    std::max(t.tooltip_height, 1));
  XMapRaised(dpy, t.tooltip_window);
  XClearWindow(dpy, t.tooltip_window);
  t.shown.assign(tip);
  t.tip_font.Draw(dpy, t.tooltip_window, t.tooltip_gc, 5, kBaseline, t.shown);
  t.mapped = true;
}

// Body of the delay thread: sleeps until a request is due, then shows it
// unless it was withdrawn meanwhile.
void delay_thread(ORV_Display* d) {
  ORV_ToolTipState& t = d->tooltip;
  ORV_RunDeadlines<SystemClock>(
      d, t,
      [&]() -> std::optional<SystemClock::time_point> {
        if (!t.pending) return std::nullopt;
        return t.pending->due;
      },
      [&](std::unique_lock<std::mutex>& hold, SystemClock::time_point) {
        // A hide that took x_lock meanwhile withdrew the request.
        if (!t.pending || SystemClock::now() < t.pending->due) return false;
        const ORV_ToolTipState::Request request = std::move(*t.pending);
        t.pending.reset();
        hold.unlock();
        show_locked(d, request.text.c_str(), request.x, request.y);
        XFlush(d->display);
        return true;
      });
}

}  // namespace

ORV_ToolTipPlace ORV_ToolTipPlaceFor(int x, int y, int width, int height, int screen_w,
                                     int screen_h) {
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (x + width + 10 > screen_w) x = screen_w - width;
  if (y + height > screen_h) y = screen_h - height;
  // Wider or higher than the screen: its start stays on it.
  return {std::max(x, 0), std::max(y, 0)};
}

int ORV_InitToolTip(ORV_Display* d) {
  ORV_AllocColor(d, d->settings.tool_tip_font_color, &d->tooltip.font_color);
  ORV_ToolTipState& t = d->tooltip;
  Display* dpy = d->display;
  t.tooltip_font = ORV_LoadFont(d, d->settings.tool_tip_font, &t.tooltip_font_info);
  t.tip_font.Use(t.tooltip_font_info);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = d->white_pixel;
  a.border_pixel = d->black_pixel;
  unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
  if (d->backing_store) {
    a.backing_store = Always;
    mask |= CWBackingStore;
  } else {
    a.event_mask = ExposureMask;
    mask |= CWEventMask;
  }
  t.tooltip_window = XCreateWindow(dpy, d->root, 0, 0, 10, 10, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, mask, &a);
  ORV_RouteWindow(d, t.tooltip_window,
                  [](ORV_Display* d, XEvent* ev, ORV_Window*) { ORV_Dispatch_ToolTip(d, ev); });
  // Without its background (logged where it was read) the tooltip stays white.
  if (d->pixmaps.tooltip.pixmap != None)
    XSetWindowBackgroundPixmap(dpy, t.tooltip_window, d->pixmaps.tooltip.pixmap);
  XGCValues gcv{};
  gcv.foreground = d->tooltip.font_color.pixel;
  gcv.background = d->white_pixel;
  gcv.font = t.tooltip_font;
  t.tooltip_gc = XCreateGC(dpy, t.tooltip_window, GCForeground | GCBackground | GCFont, &gcv);
  const int ascent = t.tooltip_font_info ? t.tooltip_font_info->ascent : 13;
  const int descent = t.tooltip_font_info ? t.tooltip_font_info->descent : 0;
  t.tooltip_height = std::clamp(ascent + descent + 5, 1, 32767);
  t.mapped = false;
  {
    std::lock_guard<std::mutex> g(t.lock);
    t.pending.reset();
  }
  return 1;
}

ORV_ToolTipState::~ORV_ToolTipState() { StopAndJoin(); }

void ORV_MapToolTip(ORV_Display* d, const char* text, int x, int y) {
  if (d->tooltip.tooltip_window == None) return;
  ORV_pthread_mutex_lock(d, &d->x_lock);
  show_locked(d, text, x, y);
  ORV_pthread_mutex_unlock(d, &d->x_lock);
}

void ORV_ToolTipTimed(ORV_Display* d, const char* text, int x, int y, int delay) {
  ORV_ToolTipState& t = d->tooltip;
  if (!d->threads_enabled || !text || t.tooltip_window == None) return;
  bool failed = false;
  {
    std::lock_guard<std::mutex> g(t.lock);
    if (!t.thread.joinable()) {
      try {
        t.thread = std::thread(delay_thread, d);
      } catch (const std::system_error&) {
        failed = true;
      }
    }
    if (!failed) {
      ORV_ToolTipState::Request r;
      const std::string_view all(text, strnlen(text, 4 * kMaxTipChars));
      r.text.assign(all.substr(0, ORV_Utf8Prefix(all, kMaxTipChars)));
      r.x = x;
      r.y = y;
      r.due = SystemClock::from_time_t(time(nullptr) + std::clamp(delay, 0, 3600));
      t.pending = std::move(r);
    }
  }
  if (failed) {
    ORV_Error(d, "Cannot create thread");
    return;
  }
  t.wake.notify_all();
}

void ORV_Dispatch_ToolTip(ORV_Display* d, XEvent* ev) {
  ORV_ToolTipState& t = d->tooltip;
  // The server has cleared what was uncovered to the background; the text
  // goes over it once a burst of exposures is over.
  if (ev->type != Expose || ev->xexpose.count != 0) return;
  ORV_pthread_mutex_lock(d, &d->x_lock);
  if (t.mapped) t.tip_font.Draw(d->display, t.tooltip_window, t.tooltip_gc, 5, kBaseline, t.shown);
  ORV_pthread_mutex_unlock(d, &d->x_lock);
}

void ORV_UnmapToolTip(ORV_Display* d) {
  ORV_ToolTipState& t = d->tooltip;
  if (t.tooltip_window == None) return;
  ORV_pthread_mutex_lock(d, &d->x_lock);
  bool had_request;
  {
    std::lock_guard<std::mutex> g(t.lock);
    had_request = t.pending.has_value();
    t.pending.reset();
  }
  if (had_request) t.wake.notify_all();
  if (t.mapped) {
    XUnmapWindow(d->display, t.tooltip_window);
    t.mapped = false;
  }
  ORV_pthread_mutex_unlock(d, &d->x_lock);
}
