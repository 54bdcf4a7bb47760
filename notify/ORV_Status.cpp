/*
 * Draws and hides a small override-redirect panel holding the version text and one message, and
 * runs a thread that takes the panel away at a deadline. ORV_InitStatus must run first; until the
 * window exists, the show, redraw and unmap calls return at once. Callers and the timeout thread
 * share the stored text and the deadline, which change under x_lock and then the status lock,
 * taken in that order. Showing or unmapping a message also wakes the thread, so that it looks at
 * the deadline again.
 */
#include "notify/ORV_Status.hpp"

#include <ctime>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"
#include "theme/ORV_XpmUtils.hpp"

namespace {
// The stored copy loses trailing blanks and line feeds, as every text read
// from the resources does; the caller's text is left alone.
std::string Trimmed(const char* text) {
  std::string s(text);
  while (!s.empty()) {
    const char c = s.back();
    // A text of blanks alone keeps one: "ab \n" becomes "ab", "  " becomes " ", but "\n" becomes
    // empty.
    if (c == '\n' || (c == ' ' && s.size() > 1)) s.pop_back();
    else break;
  }
  return s;
}

// Caller holds x_lock and the status lock.
void HideLocked(ORV_Display* d) {
  ORV_StatusState& s = d->status;
  // Cleared with the text, so the deadline just served cannot fire again.
  s.deadline.reset();
  XUnmapWindow(d->display, s.status_window);
  s.status_text.reset();
  XFlush(d->display);
}

// Caller holds x_lock and the status lock.
void DrawLocked(ORV_Display* d, const char* message) {
  ORV_StatusState& s = d->status;
  if (message) s.status_text = Trimmed(message);
  // After a hide there is no text, so a redraw with a null message returns here and does not map
  // the panel again.
  if (!s.status_text) return;
  const std::string& text = *s.status_text;
  Display* dpy = d->display;
  const Window w = s.status_window;
  XFontStruct* f = s.status_font_info;
  const int version_width = XTextWidth(f, ORV_VERSION_TEXT, sizeof(ORV_VERSION_TEXT) - 1);
  const int message_width = s.message_font.Width(dpy, text);
  const ORV_StatusLayout l =
      ORV_StatusLayoutFor(f->ascent, f->descent, version_width, message_width);

  // Mapped before drawing, since without backing store what is drawn into an unmapped window is
  // lost.
  XMapRaised(dpy, w);
  XClearWindow(dpy, w);
  ORV_WindowHighlight(d, w, 1, ORV_STATUS_WIDTH, ORV_StatusHeight(s.status_line_height));
  XSetForeground(dpy, s.status_gc, d->status.font_color.pixel);
  XDrawString(dpy, w, s.status_gc, l.version_x, l.version_y, ORV_VERSION_TEXT,
              sizeof(ORV_VERSION_TEXT) - 1);
  XSetForeground(dpy, s.status_gc, d->white_pixel);
  XDrawLine(dpy, w, s.status_gc, l.sep_white_x1, l.sep_white_y, l.sep_white_x2, l.sep_white_y);
  XSetForeground(dpy, s.status_gc, d->black_pixel);
  XDrawLine(dpy, w, s.status_gc, l.sep_black_x1, l.sep_black_y, l.sep_black_x2, l.sep_black_y);
  XSetForeground(dpy, s.status_gc, d->status.font_color.pixel);
  s.message_font.Draw(dpy, w, s.status_gc, l.message_x, l.message_y, text);
  XFlush(dpy);
}

// Accepts a null context, and is false until ORV_InitStatus has created the window.
bool Ready(ORV_Display* d) { return d && d->display && d->status.status_window != None; }

// Shows a message; a timed one arms the timeout, a plain one ends it.
void Show(ORV_Display* d, const char* message, bool timed, int seconds) {
  if (!Ready(d)) return;
  ORV_StatusState& s = d->status;
  ORV_pthread_mutex_lock(d, &d->x_lock);
  {
    std::lock_guard<std::mutex> lock(s.lock);
    DrawLocked(d, message);
    // The deadline counts from the current whole second: 5 seconds asked for at 12.9 end at 17.0.
    if (timed)
      s.deadline = std::chrono::system_clock::from_time_t(time(nullptr) + seconds);
    else
      s.deadline.reset();
  }
  s.wake.notify_all();
  ORV_pthread_mutex_unlock(d, &d->x_lock);
  ORV_WakeMainLoop(d);
}
}  // namespace

// With ascent 10, descent 3 and a version width of 100, the line height is 13: the version text
// starts at 150, 15, the white line runs from 140 to 260 at 20, the black one a pixel right and
// below, and the message baseline is at 48 in a panel 55 high. A message wider than the panel gets
// a negative x and loses both ends.
ORV_StatusLayout ORV_StatusLayoutFor(int ascent, int descent, int version_width,
                                     int message_width) {
  const int lh = ascent + descent;
  ORV_StatusLayout l;
  l.version_x = (ORV_STATUS_WIDTH - version_width) / 2;
  l.version_y = lh - descent + 5;
  l.sep_white_x1 = l.version_x - 10;
  l.sep_white_x2 = l.version_x + version_width + 10;
  l.sep_white_y = lh + 7;
  l.sep_black_x1 = l.version_x - 9;
  l.sep_black_x2 = l.version_x + version_width + 11;
  l.sep_black_y = lh + 8;
  l.message_x = (ORV_STATUS_WIDTH - message_width) / 2;
  l.message_y = 3 * lh + 9;
  return l;
}

// Body of the timeout thread: sleeps until a deadline is set and reached,
// then hides the panel, unless a newer message moved or removed the deadline
// in the meantime.
void ORV_StatusTimeout(ORV_Display* d) {
  ORV_StatusState& s = d->status;
  using Clock = std::chrono::system_clock;
  ORV_RunDeadlines<Clock>(
      d, s, [&] { return s.deadline; },
      [&](std::unique_lock<std::mutex>&, Clock::time_point when) {
        // A newer message may have moved or cleared it meanwhile.
        if (!s.deadline || *s.deadline != when) return false;
        HideLocked(d);
        return true;
      });
}

// Joined here, as the deadline the thread reads would already be destroyed when the base
// destructor runs.
ORV_StatusState::~ORV_StatusState() { StopAndJoin(); }

GC ORV_InitStatus(ORV_Display* d, int x, int y) {
  ORV_AllocColor(d, d->settings.status_font_color, &d->status.font_color);
  ORV_StatusState& s = d->status;
  s.deadline.reset();
  s.status_pixmap = None;
  // A missing background is only logged by the reader; the panel stays white.
  if (ORV_ReadStatusPixmap(d, d->settings.status_pixmap) == 0) s.status_pixmap = d->pixmaps.status.pixmap;

  s.status_font = ORV_LoadFont(d, d->settings.status_font, &s.status_font_info);
  s.status_line_height = s.status_font_info->ascent + s.status_font_info->descent;
  s.message_font.Use(s.status_font_info);

  XSetWindowAttributes attr = {};
  attr.override_redirect = True;
  attr.background_pixel = d->white_pixel;
  attr.border_pixel = d->black_pixel;
  unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
  if (d->backing_store) {
    attr.backing_store = Always;
    mask |= CWBackingStore;
  } else {
    // Without backing store the server keeps no copy of the contents, so exposures have to be
    // reported for a redraw.
    attr.event_mask = ExposureMask;
    mask |= CWEventMask;
  }
  s.status_window = XCreateWindow(d->display, d->root, x, y, ORV_STATUS_WIDTH,
                                  ORV_StatusHeight(s.status_line_height), 0, CopyFromParent,
                                  InputOutput, CopyFromParent, mask, &attr);
  if (s.status_pixmap != None) XSetWindowBackgroundPixmap(d->display, s.status_window, s.status_pixmap);

  XGCValues gcv = {};
  gcv.background = d->white_pixel;
  gcv.foreground = d->status.font_color.pixel;
  gcv.font = s.status_font;
  s.status_gc = XCreateGC(d->display, s.status_window, GCBackground | GCForeground | GCFont, &gcv);
  s.status_text.reset();
  // Started once the window, font and drawing context exist, and not a second time if the panel is
  // built again.
  if (d->threads_enabled && !s.thread.joinable())
    s.thread = std::thread(ORV_StatusTimeout, d);
  // Messages logged with this screen's context show here from now on.
  ORV_SetErrorSink(ORV_StatusMessageTimed);
  return s.status_gc;
}

void ORV_StatusMessage(ORV_Display* d, const char* message) { Show(d, message, false, 0); }

void ORV_StatusMessageTimed(ORV_Display* d, const char* message, int seconds) {
  // Without the timeout thread nothing would hide the message again. The null test comes first
  // because the context is read before Show can check it.
  if (!d || !d->threads_enabled) return;
  Show(d, message, true, seconds);
}

void ORV_UnmapStatusMessage(ORV_Display* d) {
  if (!Ready(d)) return;
  ORV_StatusState& s = d->status;
  ORV_pthread_mutex_lock(d, &d->x_lock);
  {
    std::lock_guard<std::mutex> lock(s.lock);
    HideLocked(d);
  }
  // Lets the timeout thread drop its wait for the deadline just cleared.
  s.wake.notify_all();
  ORV_pthread_mutex_unlock(d, &d->x_lock);
  ORV_WakeMainLoop(d);
}

// Unlike Show, leaves the deadline alone: a redraw neither prolongs nor cancels a timed message,
// so the thread needs no wake.
void ORV_DrawStatus(ORV_Display* d, const char* message) {
  if (!Ready(d)) return;
  ORV_pthread_mutex_lock(d, &d->x_lock);
  {
    std::lock_guard<std::mutex> lock(d->status.lock);
    DrawLocked(d, message);
  }
  ORV_pthread_mutex_unlock(d, &d->x_lock);
}
