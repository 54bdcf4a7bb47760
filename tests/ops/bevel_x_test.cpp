// The bevel drawn by lightening and darkening the pixels of a window, on a
// real TrueColor server, without the window manager.
#include "support/orvtest.hpp"

#include "core/ORV_Display.hpp"
#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"

namespace {

TEST(Bevel, RaisedAndSunkenEdgesOfAMidGreyWindow) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  ORV_Display d;
  d.display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(d.display, nullptr);
  ORV_InstallErrorHandler();
  d.root = DefaultRootWindow(d.display);
  d.plain_gc = XCreateGC(d.display, d.root, 0, nullptr);
  ORV_SetupRGB(&d);
  ASSERT_TRUE(d.rgb.true_color);

  XSetWindowAttributes a{};
  a.background_pixel = 0x808080;
  a.override_redirect = True;
  a.backing_store = Always;
  const int W = 20, H = 10;
  Window w = XCreateWindow(d.display, d.root, 30, 30, W, H, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWBackPixel | CWOverrideRedirect | CWBackingStore, &a);
  XMapRaised(d.display, w);
  XSync(d.display, False);
  ASSERT_TRUE(orvtest::WaitFor([&] {
    auto img = orvtest::Capture(d.display, w);
    return img && img->At(5, 5) == 0x808080;
  }));

  // 0x80 reads back as 32896 per channel: +30000 gives 0xf5, -30000 gives 0x0b.
  struct Row {
    unsigned char up;
    uint32_t light, dark;
  } rows[] = {{1, 0xf5f5f5, 0x0b0b0b}, {0, 0x0b0b0b, 0xf5f5f5}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.up ? "raised" : "sunken");
    XClearWindow(d.display, w);
    XSync(d.display, False);
    ORV_WindowHighlight(&d, w, r.up);
    XSync(d.display, False);
    auto img = orvtest::Capture(d.display, w);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->At(5, 0), r.light);       // outer top edge
    EXPECT_EQ(img->At(0, 5), r.light);       // outer left edge
    EXPECT_EQ(img->At(5, 1), r.light);       // inner top edge
    EXPECT_EQ(img->At(W - 1, 5), r.dark);    // outer right edge
    EXPECT_EQ(img->At(5, H - 1), r.dark);    // outer bottom edge
    EXPECT_EQ(img->At(W - 2, 5), r.dark);    // inner right edge
    EXPECT_EQ(img->At(5, H - 2), r.dark);    // inner bottom edge
    EXPECT_EQ(img->At(5, 4), 0x808080u);     // the inside is left alone
  }

  // A window that is gone draws nothing and does not end the program.
  XDestroyWindow(d.display, w);
  XSync(d.display, False);
  ORV_WindowHighlight(&d, w, 1);
  ORV_LightPart(&d, w, 0, 0, 5, 5, 1);
  XFreeGC(d.display, d.plain_gc);
  ORV_ForgetXErrors(d.display);
  XCloseDisplay(d.display);
}

}  // namespace
