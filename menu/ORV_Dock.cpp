// Docks.
#include "menu/ORV_Dock.hpp"

#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "core/ORV_Display.hpp"
#include "core/ORV_Files.hpp"

namespace {

// Read again for every window examined; a dock file is a few lines.
constexpr size_t kDockFileMax = 1u << 20;
// X carries window positions as signed 16-bit numbers; clamping keeps a larger value from wrapping
// round.
constexpr long kMinCoord = -32768, kMaxCoord = 32767;

// A "%d" field: a number at the start of the token, bounded.
bool Number(const std::string& token, long* out) {
  // Trailing text is accepted, so "12px" gives 12, while "px" gives no number. A value too large
  // for long comes back as its limit and is clamped like the rest.
  char* end = nullptr;
  const long v = strtol(token.c_str(), &end, 10);
  if (end == token.c_str()) return false;
  *out = std::clamp(v, kMinCoord, kMaxCoord);
  return true;
}

// With an extent of 1920, -1 becomes 1919 and -100 becomes 1820. It is the window's top left
// corner that lands there, as its size is not taken into account.
int Place(long v, int extent) {
  return static_cast<int>(std::clamp(v < 0 ? v + extent : v, kMinCoord, kMaxCoord));
}

}  // namespace

// Case counts, and a kind other than "E" or "C" takes nothing.
bool ORV_KindMatches(std::string_view kind, std::string_view name, std::string_view text) {
  if (kind == "E") return text == name;
  if (kind == "C") return text.find(name) != std::string_view::npos;
  return false;
}

bool ORV_DockPosition(std::string_view text, const std::string& instance, int screen_width,
                      int screen_height, int* x, int* y) {
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name, xs, ys;
    long lx, ly;
    // A malformed line is skipped rather than ending the search; x and y are written only for a
    // match.
    if (!(fields >> kind >> name >> xs >> ys) || !Number(xs, &lx) || !Number(ys, &ly)) continue;
    if (!ORV_KindMatches(kind, name, instance)) continue;
    *x = Place(lx, screen_width);
    *y = Place(ly, screen_height);
    return true;
  }
  return false;
}

int ORV_Dock(ORV_Display* d, Window window) {
  // The file first: without one, adopting a window costs no round trip here.
  std::string text, refusal;
  if (ORV_ReadRegularFile(d->settings.dock_file, kDockFileMax, &text, &refusal) < 0) return 0;
  // A blank file counts as no file and saves the round trip of XGetClassHint too.
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return 0;
  XClassHint hint = {};
  if (!XGetClassHint(d->display, window, &hint)) return 0;
  const std::string instance = hint.res_name ? hint.res_name : "";
  // Xlib hands both strings over to the caller; the instance was copied above, so they can go now.
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  int x, y;
  if (!ORV_DockPosition(text, instance, d->screen_width, d->screen_height, &x, &y)) return 0;
  // Moved before it is mapped, so that it first appears in its place.
  XMoveWindow(d->display, window, x, y);
  XMapWindow(d->display, window);
  return 1;
}
