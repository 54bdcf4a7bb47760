// The bevel drawn by lightening and darkening the pixels of a window, on real
// TrueColor and PseudoColor servers, without the window manager.
#include "support/orvtest.hpp"

#include <cstdlib>

#include "core/ORV_Display.hpp"
#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"

namespace {

// Each channel of `got` within `slack` of the grey level `want`.
::testing::AssertionResult NearGrey(uint32_t got, int want, int slack) {
  for (int shift : {16, 8, 0}) {
    const int c = static_cast<int>((got >> shift) & 0xff);
    if (std::abs(c - want) > slack)
      return ::testing::AssertionFailure() << std::hex << "0x" << got << " is not near grey 0x" << want;
  }
  return ::testing::AssertionSuccess();
}

// TrueColor composes each new pixel; PseudoColor allocates a cell for it in
// the default colormap, which holds colours to its own precision.
TEST(Bevel, RaisedAndSunkenEdgesOfAMidGreyWindow) {
  for (const int depth : {24, 8}) {
    SCOPED_TRACE(testing::Message() << "depth " << depth);
    orvtest::ServerOptions so;
    so.screens.assign(1, orvtest::ScreenSpec{640, 480, depth});
    so.count_wm_round_trips = true;  // the drawing's connection goes through the counter
    orvtest::Server server(so);
    ASSERT_TRUE(server.Ok());
    ORV_Display d;
    d.display = XOpenDisplay(server.WMDisplayName().c_str());
    ASSERT_NE(d.display, nullptr);
    ORV_InstallErrorHandler();
    Display* dpy = d.display;
    d.root = DefaultRootWindow(dpy);
    d.plain_gc = XCreateGC(dpy, d.root, 0, nullptr);
    ORV_SetupRGB(&d);
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    ASSERT_EQ(visual->c_class, depth == 8 ? PseudoColor : TrueColor);
    EXPECT_EQ(d.rgb.true_color != 0, depth != 8);
    // One step of the colormap's precision, in 8-bit units.
    const int slack = visual->bits_per_rgb >= 8 ? 0 : 1 << (8 - visual->bits_per_rgb);

    XColor grey{};
    grey.red = grey.green = grey.blue = 0x8080;
    grey.flags = DoRed | DoGreen | DoBlue;
    ASSERT_TRUE(XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &grey));
    XSetWindowAttributes a{};
    a.background_pixel = grey.pixel;
    a.override_redirect = True;
    a.backing_store = Always;
    const int W = 20, H = 10;
    Window w = XCreateWindow(dpy, d.root, 30, 30, W, H, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | CWOverrideRedirect | CWBackingStore, &a);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    ASSERT_TRUE(orvtest::WaitFor([&] {
      auto img = orvtest::Capture(dpy, w);
      return img && NearGrey(img->At(5, 5), 0x80, slack);
    }));
    const uint32_t inside = orvtest::Capture(dpy, w)->At(5, 5);

    // 0x80 reads back as 32896 per channel: +30000 gives 0xf5, -30000 gives 0x0b.
    struct Row {
      unsigned char up;
      int light, dark;
    } rows[] = {{1, 0xf5, 0x0b}, {0, 0x0b, 0xf5}};
    for (const Row& r : rows) {
      SCOPED_TRACE(r.up ? "raised" : "sunken");
      XClearWindow(dpy, w);
      XSync(dpy, False);
      const uint64_t before = server.WMRoundTrips();
      ORV_WindowHighlight(&d, w, r.up, W, H);
      const uint64_t trips = server.WMRoundTrips() - before;
      // Read once and written once: the capture's two syncs and the image;
      // on PseudoColor also the colours, once each.
      if (depth == 24) {
        EXPECT_EQ(trips, 3u);
      } else {
        EXPECT_LE(trips, 10u);
      }
      XSync(dpy, False);
      auto img = orvtest::Capture(dpy, w);
      ASSERT_TRUE(img);
      EXPECT_TRUE(NearGrey(img->At(5, 0), r.light, slack));      // outer top edge
      EXPECT_TRUE(NearGrey(img->At(0, 5), r.light, slack));      // outer left edge
      EXPECT_TRUE(NearGrey(img->At(5, 1), r.light, slack));      // inner top edge
      EXPECT_TRUE(NearGrey(img->At(W - 1, 5), r.dark, slack));   // outer right edge
      EXPECT_TRUE(NearGrey(img->At(5, H - 1), r.dark, slack));   // outer bottom edge
      EXPECT_TRUE(NearGrey(img->At(W - 2, 5), r.dark, slack));   // inner right edge
      EXPECT_TRUE(NearGrey(img->At(5, H - 2), r.dark, slack));   // inner bottom edge
      // The inside is left alone.
      for (int y = 2; y < H - 2; y++)
        for (int x = 2; x < W - 2; x++) ASSERT_EQ(img->At(x, y), inside) << x << "," << y;
    }

    // The size asked of the server draws the same.
    XClearWindow(dpy, w);
    ORV_WindowHighlight(&d, w, 1);
    XSync(dpy, False);
    EXPECT_TRUE(NearGrey(orvtest::Capture(dpy, w)->At(W - 1, 5), 0x0b, slack));

    // A window that is gone draws nothing and does not end the program.
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    ORV_WindowHighlight(&d, w, 1);
    ORV_LightPart(&d, w, 0, 0, 5, 5, 1);
    XFreeGC(dpy, d.plain_gc);
    ORV_ForgetXErrors(dpy);
    XCloseDisplay(dpy);
    d.display = nullptr;
  }
}

}  // namespace
