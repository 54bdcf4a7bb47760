// What of the initialisation only shows inside the context: colour
// cells held for applications, and fonts with their fallback.
#include <gtest/gtest.h>

#include <string>

#include "core/ORV_Init.hpp"
#include "core/ORV_Mutex.hpp"
#include "core_context.hpp"
#include "support/orvtest.hpp"

namespace {

// Cuts each log line after its first " : ", so a later one stays in the text, as in "Font not
// found : -no-such-font-*". A line with no separator would lose its first two characters, because
// npos + 3 wraps round to 2.
std::vector<std::string> Messages(const orvtest::Home& home) {
  std::vector<std::string> out;
  for (const std::string& line : home.ErrorLog()) out.push_back(line.substr(line.find(" : ") + 3));
  return out;
}

// The largest number of read-write cells the default colormap can give now.
int FreeCells(Display* dpy) {
  unsigned long pixels[256];
  // XAllocColorCells grants all n cells or none, so counting down makes the first success the
  // maximum.
  for (int n = 256; n > 0; n--) {
    if (XAllocColorCells(dpy, DefaultColormap(dpy, 0), False, nullptr, 0, pixels, n)) {
      // Given back at once, so that measuring leaves the colormap as it was and can be repeated.
      XFreeColors(dpy, DefaultColormap(dpy, 0), pixels, n, 0);
      return n;
    }
  }
  return 0;
}

// Each row gets its own server and home, so neither held cells nor log lines carry over. A request
// is met in full or not at all: 255 asked with fewer free leaves 0 held, not a part.
TEST(ReserveCells, OnlyOnColormappedScreensAndBelow256) {
  struct Row {
    const char* what;
    int depth;
    int asked;
    int held;
    std::vector<std::string> log;
  } rows[] = {
      {"PseudoColor", 8, 10, 10, {}},
      {"PseudoColor, none asked", 8, 0, 0, {}},
      {"PseudoColor, too many", 8, 300, 0, {"Free cells to allocate too high : 300"}},
      {"PseudoColor, more than free", 8, 255, 0, {"255 free cells could not be allocated"}},
      {"TrueColor", 24, 10, 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    orvtest::ServerOptions so;
    so.screens.assign(1, orvtest::ScreenSpec{640, 480, r.depth});
    orvtest::Server server(so);
    ASSERT_TRUE(server.Ok());
    orvtest::Home home;
    setenv("HOME", home.Path().c_str(), 1);
    ORV_Display d;
    d.display = XOpenDisplay(server.DisplayName().c_str());
    ASSERT_TRUE(d.display);
    d.settings.min_color_for_applications = r.asked;
    ORV_ReserveCells(&d);
    EXPECT_EQ(d.reserved_count, r.held);
    EXPECT_EQ(Messages(home), r.log);
    if (r.held > 0) {
      // Held cells are out of reach of other allocations until released.
      const int free_while_held = FreeCells(d.display);
      ORV_FreeReservedCells(&d);
      EXPECT_EQ(d.reserved_count, 0);
      // The count must rise by exactly what was held: if 200 were free during the hold, 210 are
      // free after releasing 10.
      EXPECT_EQ(FreeCells(d.display), free_while_held + r.held);
    }
    XCloseDisplay(d.display);
  }
}

TEST(LoadFont, UnknownFontFallsBackToFixedOnce) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Home home;
  setenv("HOME", home.Path().c_str(), 1);
  ORV_Display d;
  d.threads_enabled = coretest::xlib_threads;
  d.display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_TRUE(d.display);
  ORV_RegisterXErrors(d.display);
  ORV_InstallErrorHandler();
  XFontStruct* info = nullptr;
  const Font f = ORV_LoadFont(&d, "-no-such-font-*", &info);
  ASSERT_NE(f, None);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->ascent + info->descent, 13);  // "fixed"
  EXPECT_EQ(Messages(home), std::vector<std::string>{"Font not found : -no-such-font-*"});
  XFontStruct* known = nullptr;
  EXPECT_NE(ORV_LoadFont(&d, "fixed", &known), None);
  // Still the one line from the first load, so finding "fixed" directly logs nothing.
  EXPECT_EQ(Messages(home).size(), 1u);
  XFreeFontInfo(nullptr, info, 0);
  XFreeFontInfo(nullptr, known, 0);
  // Done before closing, while the pointer still names this connection; a later one could be given
  // the same address.
  ORV_ForgetXErrors(d.display);
  XCloseDisplay(d.display);
}

}  // namespace
