// Font sets made while another thread's requests on the same connection are
// answered: Xlib's listing of fonts with many replies takes the others'
// replies for its own and ends the connection (or the program).
#include "support/orvtest.hpp"

#include <X11/Xlib.h>

#include <atomic>
#include <clocale>
#include <thread>

#include "theme/ORV_Draw.hpp"

namespace {

TEST(FontSetX, MadeWhileAnotherThreadWaitsForReplies) {
  ASSERT_TRUE(XInitThreads());
  if (!std::setlocale(LC_CTYPE, "C.UTF-8") || !XSupportsLocale()) GTEST_SKIP() << "no UTF-8 locale";
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  Display* dpy = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(dpy, nullptr);
  XFontStruct* core = XLoadQueryFont(dpy, "fixed");
  ASSERT_NE(core, nullptr);
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) {
      Window root;
      int x, y;
      unsigned w, h, border, depth;
      XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &w, &h, &border, &depth);
    }
  });
  const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 40, 0, 0, 0xffffff);
  const GC gc = XCreateGC(dpy, win, 0, nullptr);
  const int ascii = XTextWidth(core, "ab", 2);
  for (int i = 0; i < 10; i++) {
    ORV_ClientFont font;
    font.Use(core);
    // Each a new set: measured, and drawn with fonts of the set's making.
    EXPECT_GT(font.Width(dpy, "ab 日本語 façade"), ascii);
    font.Draw(dpy, win, gc, 2, 20, "日本語");
    font.Release(dpy);
  }
  stop = true;
  busy.join();
  XSync(dpy, False);
  XFreeGC(dpy, gc);
  XFreeFont(dpy, core);
  XCloseDisplay(dpy);
}

}  // namespace
