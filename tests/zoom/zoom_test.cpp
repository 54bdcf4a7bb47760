// The magnifier: its placement opposite the pointer, and the magnified
// picture it draws, checked pixel by pixel against the screen it shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "../core/core_context.hpp"
#include "support/orvtest.hpp"
#include "zoom/ORV_Zoom.hpp"

namespace {

TEST(ZoomPlace, OppositeThePointerWithItsDeadZones) {
  // 1024 x 768: the centre is 512, 384 and the magnifier's centre lies 246
  // pixels from it.
  ASSERT_EQ(ORV_ZoomDistance(1024, 768), 246);
  ASSERT_EQ(ORV_ZoomDistance(1280, 1024), 374);
  struct Row {
    const char* what;
    int dx, dy;
    ORV_ZoomOffset last, placed;
  } rows[] = {
      {"far right of the centre line: centred at 266, 384", 511, 0, {0, 0}, {-246, 0}},
      {"straight up", 0, -300, {0, 0}, {0, 246}},
      {"down and left, on the diagonal", -100, 100, {0, 0}, {174, -174}},
      {"within 9 pixels the magnifier stays", 6, -7, {-246, 0}, {-246, 0}},
      {"9 pixels exactly is still within", 9, 0, {10, 20}, {10, 20}},
      {"crossing the vertical line within 32 keeps the left side", -20, 0, {-246, 0}, {-246, 0}},
      {"crossing the horizontal line within 32 keeps the lower side", 0, 25, {0, 246}, {0, 246}},
      {"each axis keeps its own side", -15, 15, {-200, 200}, {-175, 175}},
      {"within 32 on the same side, it follows", 20, 0, {-246, 0}, {-246, 0}},
      {"at 32 the side changes", -32, 0, {-246, 0}, {246, 0}},
      {"farther out it jumps across", -200, 0, {-246, 0}, {246, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(ORV_ZoomPlace(r.dx, r.dy, 246, r.last), r.placed);
  }
  EXPECT_EQ(ORV_ZoomSpan(4), 65);
  EXPECT_EQ(ORV_ZoomSpan(128), 3);
}

// The context on a 1024 x 768 server, with a picture whose every pixel has
// a colour of its own near the middle of the screen.
class Magnifier : public coretest::ContextTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(coretest::ContextTest::SetUp());
    Display* c = client->dpy();
    picture = client->CreateWindow({.x = 450, .y = 250, .width = 160, .height = 160,
                                    .override_redirect = true, .name = "picture"});
    XImage* img = XGetImage(c, picture, 0, 0, 160, 160, AllPlanes, ZPixmap);
    ASSERT_TRUE(img);
    for (int y = 0; y < 160; y++)
      for (int x = 0; x < 160; x++)
        XPutPixel(img, x, y, (static_cast<unsigned long>(x) << 16) | (static_cast<unsigned long>(y) << 8) | 0x40);
    GC gc = XCreateGC(c, picture, 0, nullptr);
    XPutImage(c, picture, gc, img, 0, 0, 0, 0, 160, 160);
    XFreeGC(c, gc);
    XDestroyImage(img);
    client->Sync();
  }
  void TearDown() override {
    if (d && d->zoom.zoom_active) ORV_ZoomEnd(d.get());
  }
  // What the server shows of the magnifier, once every request is in.
  std::optional<orvtest::Image> Shown() {
    XSync(d->display, False);
    return orvtest::Capture(client->dpy(), d->zoom.zoom_window);
  }

  Window picture = None;
};

TEST_F(Magnifier, EachSourcePixelIsASquareAndOffScreenIsBlack) {
  struct Row {
    int factor, x, y;
  } rows[] = {
      {4, 480, 290},    // the start factor, inside the picture and around it
      {2, 440, 240},    // more source pixels than the picture has
      {5, 1000, 700},   // the right and bottom edges: black beyond them
      {7, 1023, 767},   // a single pixel of the screen
      {128, 520, 320},  // three by three, mostly cut by the window
  };
  ORV_ZoomStart(d.get());
  ASSERT_TRUE(d->zoom.zoom_active);
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "factor " << r.factor << " at " << r.x << "," << r.y);
    while (d->zoom.zoom_factor < r.factor) ORV_ZoomInc(d.get(), r.x, r.y);
    while (d->zoom.zoom_factor > r.factor) ORV_ZoomDec(d.get(), r.x, r.y);
    ORV_ZoomRefresh(d.get(), r.x, r.y);
    const int n = ORV_ZoomSpan(r.factor);
    const int w = std::min(n, 1024 - r.x), h = std::min(n, 768 - r.y);
    // The screen as the test's own connection reads it.
    const auto source = orvtest::Capture(client->dpy(), client->Root(), r.x, r.y, w, h);
    ASSERT_TRUE(source);
    const auto shown = Shown();
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 256);
    int wrong = 0;
    for (int py = 0; py < 256 && wrong < 5; py++)
      for (int px = 0; px < 256 && wrong < 5; px++) {
        const int i = px / r.factor, j = py / r.factor;
        const uint32_t want = i < w && j < h ? source->At(i, j) : 0x000000;
        if (shown->At(px, py) != want) {
          ADD_FAILURE() << "pixel " << px << "," << py << ": " << std::hex << shown->At(px, py)
                        << " instead of " << want;
          wrong++;
        }
      }
  }
}

// A refresh is a handful of requests whatever the factor, and quick: the
// picture is built here and put once, not drawn as thousands of squares.
TEST_F(Magnifier, ARefreshIsAFewRequests) {
  ORV_ZoomStart(d.get());
  ORV_ZoomRefresh(d.get(), 480, 290);
  XSync(d->display, False);
  using clock = std::chrono::steady_clock;
  const int rounds = 40;
  unsigned long most = 0;
  const auto start = clock::now();
  for (int k = 0; k < rounds; k++) {
    const unsigned long before = NextRequest(d->display);
    ORV_ZoomRefresh(d.get(), 470 + k, 280 + k % 7);
    most = std::max(most, NextRequest(d->display) - before);
    XSync(d->display, False);
  }
  const double ms = std::chrono::duration<double, std::milli>(clock::now() - start).count() / rounds;
  std::printf("a refresh at factor 4 takes %.2f ms, %lu requests at most\n", ms, most);
  EXPECT_LE(most, 8u);
  // Thousands of squares take tens of milliseconds; a healthy build needs a
  // few even under a sanitizer.
  EXPECT_LT(ms, 100.0);
}

TEST_F(Magnifier, FactorStaysWithinTwoAnd128) {
  ORV_ZoomStart(d.get());
  EXPECT_EQ(d->zoom.zoom_factor, 4);
  for (int k = 0; k < 130; k++) ORV_ZoomInc(d.get(), 500, 300);
  EXPECT_EQ(d->zoom.zoom_factor, 128);
  for (int k = 0; k < 130; k++) ORV_ZoomDec(d.get(), 500, 300);
  EXPECT_EQ(d->zoom.zoom_factor, 2);
  // Every start begins at 4 again.
  ORV_ZoomEnd(d.get());
  ORV_ZoomStart(d.get());
  EXPECT_EQ(d->zoom.zoom_factor, 4);
}

TEST_F(Magnifier, StartAndEndLeaveTheRootAsTheyFoundIt) {
  auto root_masks = [&] {
    XWindowAttributes a{};
    XGetWindowAttributes(client->dpy(), client->Root(), &a);
    return a.all_event_masks;
  };
  const long before = root_masks();
  ASSERT_FALSE(before & PointerMotionMask);
  ORV_ZoomStart(d.get());
  const Window w = d->zoom.zoom_window;
  XSync(d->display, False);
  EXPECT_EQ(root_masks(), before | PointerMotionMask);
  EXPECT_FALSE(client->IsMapped(w)) << "mapped by the first refresh";
  ORV_ZoomRefresh(d.get(), 1023, 384);
  XSync(d->display, False);
  EXPECT_TRUE(client->Viewable(w));
  EXPECT_TRUE(client->IsOverrideRedirect(w));
  EXPECT_EQ(client->Geometry(w), (orvtest::Rect{266 - 128, 384 - 128, 256, 256}));
  ORV_ZoomEnd(d.get());
  XSync(d->display, False);
  EXPECT_FALSE(client->Exists(w));
  EXPECT_EQ(root_masks(), before);
  EXPECT_FALSE(d->zoom.zoom_active);
}

}  // namespace
