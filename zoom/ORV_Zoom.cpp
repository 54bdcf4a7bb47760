// The magnifier: its placement opposite the pointer and the magnified
// picture, built on the client side from one grab of the root and put in
// one request (a filled square per source pixel would be thousands of
// requests per motion).
#include "zoom/ORV_Zoom.hpp"

#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/ORV_Display.hpp"
#include "core/ORV_Mutex.hpp"
#include "core/ORV_Types.hpp"
#include "wm/ORV_Utils.hpp"

// Half the shorter side, less half the window and 10 more, so the window's outer edge stops 10
// pixels short of the screen's edge. On 1920 x 1080 the half is 540, and that edge lies at most
// 530 from the centre.
int ORV_ZoomDistance(int screen_width, int screen_height) {
  return std::min(screen_width / 2, screen_height / 2) - (ORV_ZOOM_SIZE / 2 + 10);
}

// Compares squares, so no root is taken: 1024 is 32 x 32, and a point exactly 32 pixels away
// counts as outside.
int ORV_ZoomInside(int dx, int dy) { return dx * dx + dy * dy < 1024; }

// The extra one covers the cut square at the right and bottom edges. For a side of 200, factor 3
// gives 67: 66 whole squares fill 198 pixels and the last shows 2. When the factor divides the
// side, the extra column is read but not drawn.
int ORV_ZoomSpan(int factor) { return ORV_ZOOM_SIZE / factor + 1; }

// Turns the pointer's offset from the centre round and scales it to `distance`. With dx 300, dy
// 400 and distance 400, dist is 500 and the result is -240, -320. `last` matters only near the
// centre.
ORV_ZoomOffset ORV_ZoomPlace(int dx, int dy, int distance, ORV_ZoomOffset last) {
  const int dist = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  // Near the centre the direction means little: the magnifier stays put.
  if (dist <= 9) return last;
  // The early return leaves dist at 10 or more, so there is no division by zero. Multiplying first
  // matters: dx / dist alone would truncate to 0 or 1 for most directions.
  const ORV_ZoomOffset opposite{-(dx * distance / dist), -(dy * distance / dist)};
  if (!ORV_ZoomInside(dx, dy)) return opposite;
  // Close to the centre a small move may cross an axis; each axis keeps its
  // side rather than letting the window jump across the screen.
  auto keep_side = [](int fresh, int before) {
    // The zero test guards the division. A remembered 0, as ORV_ZoomStart sets, leaves `fresh` as
    // it is. With before 150 and fresh -100 the quotient is -1, so the result is 100.
    return fresh != 0 && before / fresh < 0 ? -fresh : fresh;
  };
  return {keep_side(opposite.x, last.x), keep_side(opposite.y, last.y)};
}

namespace {

// Looks at the byte of a 16-bit 1 that comes first in memory. Fill stores pixels as native 32-bit
// words, which is right only if the image uses the host's byte order.
bool HostIsLsbFirst() {
  const uint16_t one = 1;
  unsigned char first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

// Fills the magnified picture: source pixel (i, j) of the area at x, y
// becomes the factor-sized square at (i, j) x factor; what lies off the
// screen is black. `src` holds the columns i0..i1 and rows j0..j1 read.
void Fill(XImage* out, const XImage* src, int factor, int i0, int i1, int j0, int j1,
          unsigned long black) {
  const int side = ORV_ZOOM_SIZE;
  // Whole words can be copied only if both images have 32-bit pixels in host order. A null `src`
  // does not prevent it, as then only black is written. Other formats go through XGetPixel and
  // XPutPixel, which handle depth and byte order themselves.
  const bool fast = out->bits_per_pixel == 32 &&
                    out->byte_order == (HostIsLsbFirst() ? LSBFirst : MSBFirst) &&
                    (!src || (src->bits_per_pixel == 32 && src->byte_order == out->byte_order));
  for (int top = 0; top < side; top += factor) {
    const int j = top / factor;
    const bool row_read = src && j >= j0 && j < j1;
    if (fast) {
      auto* row = reinterpret_cast<uint32_t*>(out->data + static_cast<size_t>(top) * out->bytes_per_line);
      const auto* from = row_read ? reinterpret_cast<const uint32_t*>(
                                        src->data + static_cast<size_t>(j - j0) * src->bytes_per_line)
                                  : nullptr;
      for (int left = 0; left < side; left += factor) {
        const int i = left / factor;
        // `src` begins at column i0, not at the area's own first column, hence the subtraction;
        // the range test must come first to keep the index inside the row.
        const uint32_t v = row_read && i >= i0 && i < i1 ? from[i - i0] : static_cast<uint32_t>(black);
        std::fill(row + left, row + std::min(left + factor, side), v);
      }
    } else {
      for (int left = 0; left < side; left += factor) {
        const int i = left / factor;
        const unsigned long v = row_read && i >= i0 && i < i1
                                    ? XGetPixel(const_cast<XImage*>(src), i - i0, j - j0)
                                    : black;
        for (int px = left; px < std::min(left + factor, side); px++) XPutPixel(out, px, top, v);
      }
    }
    // The square's other rows repeat its first.
    const char* first = out->data + static_cast<size_t>(top) * out->bytes_per_line;
    for (int r = top + 1; r < std::min(top + factor, side); r++)
      std::memcpy(out->data + static_cast<size_t>(r) * out->bytes_per_line, first, out->bytes_per_line);
  }
}

XImage* NewPicture(Display* dpy) {
  const int screen = DefaultScreen(dpy);
  // Passing no data and a line length of 0 lets Xlib work out bytes_per_line, which then sizes the
  // buffer. The default depth is the root's, which the magnifier's window inherits, as XPutImage
  // needs them equal.
  XImage* image = XCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen), ZPixmap,
                               0, nullptr, ORV_ZOOM_SIZE, ORV_ZOOM_SIZE, BitmapPad(dpy), 0);
  if (!image) return nullptr;
  // Must come from malloc: XDestroyImage releases the data with the image.
  image->data = static_cast<char*>(std::malloc(static_cast<size_t>(image->bytes_per_line) * ORV_ZOOM_SIZE));
  if (!image->data) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

void Place(ORV_Display* d, int x, int y) {
  ORV_ZoomState& z = d->zoom;
  const int cx = d->screen_width / 2, cy = d->screen_height / 2;
  const ORV_ZoomOffset o =
      ORV_ZoomPlace(x - cx, y - cy, z.zoom_distance, {z.zoom_offset_x, z.zoom_offset_y});
  z.zoom_offset_x = o.x;
  z.zoom_offset_y = o.y;
  const int wx = cx + o.x - ORV_ZOOM_SIZE / 2, wy = cy + o.y - ORV_ZOOM_SIZE / 2;
  // An unchanged position costs no move request. `placed` is false after ORV_ZoomStart, so the
  // first call always moves the new window from 0, 0, and does so before it is mapped.
  if (!z.placed || wx != z.placed_x || wy != z.placed_y) XMoveWindow(d->display, z.zoom_window, wx, wy);
  z.placed = true;
  z.placed_x = wx;
  z.placed_y = wy;
  XMapRaised(d->display, z.zoom_window);
}

void Magnify(ORV_Display* d, int x, int y) {
  ORV_ZoomState& z = d->zoom;
  Display* dpy = d->display;
  // Built on first use and kept for later refreshes until ORV_ZoomEnd frees it.
  if (!z.zoom_image && !(z.zoom_image = NewPicture(dpy))) return;
  const int n = ORV_ZoomSpan(z.zoom_factor);
  // The source columns and rows that lie on the screen.
  const int i0 = std::clamp(-x, 0, n), i1 = std::clamp(d->screen_width - x, i0, n);
  // The end is clamped from j0 up, so a range off the screen comes out empty, never negative. With
  // 1080 rows, y 1070 and n 67, rows 0 to 9 are read and Fill blackens the rest.
  const int j0 = std::clamp(-y, 0, n), j1 = std::clamp(d->screen_height - y, j0, n);
  ORV_ImagePtr src;
  // An empty area must not reach XGetImage, which rejects a zero size; `src` stays null and the
  // whole picture turns black.
  if (i1 > i0 && j1 > j0) {
    // The grab sees the magnifier's own move: the requests go in order.
    std::lock_guard<std::mutex> hold(ORV_QueryLock());
    src.reset(XGetImage(dpy, d->root, x + i0, y + j0, i1 - i0, j1 - j0, AllPlanes, ZPixmap));
    if (!src) return;
  }
  Fill(z.zoom_image, src.get(), z.zoom_factor, i0, i1, j0, j1, d->black_pixel);
  XPutImage(dpy, z.zoom_window, z.zoom_gc, z.zoom_image, 0, 0, 0, 0, ORV_ZOOM_SIZE, ORV_ZOOM_SIZE);
  XFlush(dpy);
}

}  // namespace

void ORV_ZoomStart(ORV_Display* d) {
  ORV_ZoomState& z = d->zoom;
  Display* dpy = d->display;
  XSetWindowAttributes attr = {};
  attr.override_redirect = True;
  attr.background_pixel = d->black_pixel;
  attr.border_pixel = d->frame.border_color.pixel;  // the clients' border colour
  z.zoom_window = XCreateWindow(dpy, d->root, 0, 0, ORV_ZOOM_SIZE, ORV_ZOOM_SIZE, 1, CopyFromParent,
                                InputOutput, CopyFromParent,
                                CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attr);
  XWindowAttributes root = {};
  {
    std::lock_guard<std::mutex> hold(ORV_QueryLock());
    if (!XGetWindowAttributes(dpy, d->root, &root)) root.your_event_mask = 0;
  }
  // XSelectInput replaces this client's whole mask on the root, so the present one is saved and
  // motion added to it.
  z.root_mask = root.your_event_mask;
  XSelectInput(dpy, d->root, z.root_mask | PointerMotionMask);
  z.zoom_factor = ORV_ZOOM_START_FACTOR;
  z.zoom_active = 1;
  z.zoom_distance = ORV_ZoomDistance(d->screen_width, d->screen_height);
  z.zoom_offset_x = z.zoom_offset_y = 0;
  z.placed = false;
  z.zoom_gc = XCreateGC(dpy, z.zoom_window, 0, nullptr);
}

// Place goes first: it maps the window, without which the picture put by Magnify would be lost.
void ORV_ZoomRefresh(ORV_Display* d, int x, int y) {
  if (!d->zoom.zoom_active) return;
  Place(d, x, y);
  Magnify(d, x, y);
}

// At the limit the factor stays but the picture is still refreshed. A change made while no
// magnifier is up has no lasting effect, as ORV_ZoomStart sets the factor anew.
void ORV_ZoomInc(ORV_Display* d, int x, int y) {
  if (d->zoom.zoom_factor < ORV_ZOOM_MAX_FACTOR) d->zoom.zoom_factor++;
  ORV_ZoomRefresh(d, x, y);
}

void ORV_ZoomDec(ORV_Display* d, int x, int y) {
  if (d->zoom.zoom_factor > ORV_ZOOM_MIN_FACTOR) d->zoom.zoom_factor--;
  ORV_ZoomRefresh(d, x, y);
}

// A second call returns at once. The pointer and keyboard grabs are not released here;
// ORV_ZoomKeys does that after the call.
void ORV_ZoomEnd(ORV_Display* d) {
  ORV_ZoomState& z = d->zoom;
  if (!z.zoom_active) return;
  Display* dpy = d->display;
  XFreeGC(dpy, z.zoom_gc);
  z.zoom_gc = nullptr;
  XDestroyWindow(dpy, z.zoom_window);
  z.zoom_window = None;
  XSelectInput(dpy, d->root, z.root_mask & ~PointerMotionMask);
  if (z.zoom_image) XDestroyImage(z.zoom_image);
  z.zoom_image = nullptr;
  z.zoom_active = 0;
  XFlush(dpy);
}

int ORV_DispatchZoom(ORV_Display* d, XEvent* ev) {
  if (!d->zoom.zoom_active || ev->type != MotionNotify) return 0;
  // A burst of motion is one refresh, at the newest position.
  XEvent last = *ev;
  // The check never waits, and takes only motion on the root; other events stay queued.
  XEvent next;
  while (XCheckTypedWindowEvent(d->display, d->root, MotionNotify, &next)) last = next;
  ORV_ZoomRefresh(d, last.xmotion.x_root, last.xmotion.y_root);
  return 1;
}

// ---------------------------------------------------------------- keys

namespace {

bool pointer_at(ORV_Display* d, int* x, int* y) { return ORV_QueryPointer(d, x, y) == 0; }

}  // namespace

// The first press of the pair only sets its flag, the second starts the magnifier. While one key
// stays held, pressing the other again steps the factor: Control down, Shift up. The step is
// tested before the start, so the starting press does not also change the factor.
int ORV_ZoomKeys(ORV_Display* d, XEvent* ev) {
  ORV_ZoomState& z = d->zoom;
  // Index 0 is the unshifted symbol, so a held Shift does not change which key is seen.
  const KeySym sym = XLookupKeysym(&ev->xkey, 0);
  const bool ours = sym == XK_Control_L || sym == XK_Shift_L;
  if (ev->type == KeyPress) {
    int x, y;
    if (ours) {
      if (z.zoom_active && pointer_at(d, &x, &y)) {
        if (sym == XK_Control_L) ORV_ZoomDec(d, x, y);
        else ORV_ZoomInc(d, x, y);
      }
      (sym == XK_Control_L ? z.control_down : z.shift_down) = 1;
    }
    // After any key press: both held starts it.
    if (z.control_down && z.shift_down && !z.zoom_active) {
      if (z.cursor == None) z.cursor = ORV_FontCursor(d->display, XC_ul_angle);
      ORV_ZoomStart(d);
      // With owner_events False, motion over any window is reported to the root, where
      // ORV_DispatchZoom looks for it.
      XGrabPointer(d->display, d->root, False, PointerMotionMask, GrabModeAsync, GrabModeAsync,
                   None, z.cursor, CurrentTime);
      XGrabKeyboard(d->display, d->root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
      if (pointer_at(d, &x, &y)) ORV_ZoomRefresh(d, x, y);
    }
    return ours ? 1 : 0;
  }
  if (!ours) return 0;
  (sym == XK_Control_L ? z.control_down : z.shift_down) = 0;
  // Letting go of one key keeps the magnifier up, so that key can be pressed again to step; it
  // ends when both are up.
  if (!z.control_down && !z.shift_down && z.zoom_active) {
    ORV_ZoomEnd(d);
    XUngrabPointer(d->display, CurrentTime);
    XUngrabKeyboard(d->display, CurrentTime);
  }
  return 1;
}

// The two work as a pair: the key handler starts and ends the magnifier, and the event filter
// follows the pointer in between, passing everything on while it is inactive.
void ORV_ZoomSubscribe(ORV_Display* d) {
  ORV_HandleKeys(d, ORV_ZoomKeys);
  ORV_FilterEvents(d, ORV_DispatchZoom);
}
