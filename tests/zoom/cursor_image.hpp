// The cursor the server shows, read through XFixes, and the picture of the
// clock as it should look for a time.
#pragma once

#include <gtest/gtest.h>  // before the X headers
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <ctime>
#include <optional>
#include <vector>

#include "zoom/ORV_Pointer.hpp"

namespace cursortest {

struct Shot {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  unsigned long serial = 0;
  std::vector<unsigned long> argb;
  bool SamePicture(const Shot& o) const {
    return width == o.width && height == o.height && xhot == o.xhot && yhot == o.yhot && argb == o.argb;
  }
};

// The cursor on show where the pointer is; none without XFixes.
inline std::optional<Shot> Now(Display* dpy) {
  int event_base, error_base, major = 2, minor = 0;
  if (!XFixesQueryExtension(dpy, &event_base, &error_base)) return std::nullopt;
  XFixesQueryVersion(dpy, &major, &minor);
  XFixesCursorImage* c = XFixesGetCursorImage(dpy);
  if (!c) return std::nullopt;
  Shot s{c->width, c->height, c->xhot, c->yhot, c->cursor_serial, {}};
  // Each pixel is 32 bits of ARGB, whatever the width of a long.
  for (size_t i = 0; i < static_cast<size_t>(c->width) * c->height; i++) s.argb.push_back(c->pixels[i] & 0xfffffffful);
  XFree(c);
  return s;
}

// The clock's picture in the server's colours: black where the source is
// set, white where only the mask is, transparent elsewhere.
inline Shot Expected(int hour, int minute, bool colon) {
  const ORV_ClockPicture p = ORV_ComposeClock(hour, minute, colon);
  Shot s{ORV_CLOCK_WIDTH, ORV_CLOCK_HEIGHT, ORV_CLOCK_HOT_X, ORV_CLOCK_HOT_Y, 0, {}};
  for (int y = 0; y < ORV_CLOCK_HEIGHT; y++)
    for (int x = 0; x < ORV_CLOCK_WIDTH; x++) {
      const bool src = ORV_BitmapBit(p.source.data(), ORV_CLOCK_WIDTH, x, y);
      const bool mask = ORV_BitmapBit(p.mask.data(), ORV_CLOCK_WIDTH, x, y);
      s.argb.push_back(!mask ? 0x00000000ul : src ? 0xff000000ul : 0xfffffffful);
    }
  return s;
}

// Whether a picture shows the local time of now or of a second before it,
// with or without the colon; *colon tells which.
inline bool ShowsTheTime(const Shot& shot, bool* colon = nullptr) {
  const time_t now = time(nullptr);
  for (time_t t : {now, now - 1, now - 2}) {
    struct tm local = {};
    localtime_r(&t, &local);
    for (bool c : {true, false})
      if (shot.SamePicture(Expected(local.tm_hour, local.tm_min, c))) {
        if (colon) *colon = c;
        return true;
      }
  }
  return false;
}

}  // namespace cursortest
