// The magnifier of the real window manager, held with left Control and left
// Shift: where it sits, what it shows, zooming in and out, and its end.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include "zoom/ORV_Zoom.hpp"

namespace wmtest {
namespace {

constexpr unsigned kRed = 0xff0000;

class ZoomTest : public WindowsTest {
 protected:
  // The magnifier: a viewable override-redirect root child of 256 x 256.
  Window Magnifier() const {
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.width == 256 && p.r.height == 256) return p.w;
    return None;
  }
  // Where its corner lies for the pointer at x, y after a placement from
  // the last offset.
  static orvtest::Rect PlacedFor(int x, int y, ORV_ZoomOffset* last) {
    *last = ORV_ZoomPlace(x - 512, y - 384, ORV_ZoomDistance(1024, 768), *last);
    return {512 + last->x - 128, 384 + last->y - 128, 256, 256};
  }
  bool RedAt(Window m, int x, int y) const {
    const auto img = orvtest::Capture(client->dpy(), m, x, y, 1, 1);
    return img && img->At(0, 0) == kRed;
  }
};

TEST_F(ZoomTest, TheKeysStartZoomAndEndIt) {
  // A red square to the right of and below the pointer.
  client->CreateWindow({.x = 700, .y = 300, .width = 100, .height = 100, .override_redirect = true,
                        .background = kRed, .name = "red"});
  client->MovePointer(690, 290);
  ASSERT_TRUE(SyncWithWM());
  ASSERT_EQ(Magnifier(), None);

  ASSERT_TRUE(client->KeyDown(XK_Control_L));
  ASSERT_TRUE(client->KeyDown(XK_Shift_L));
  Window m = None;
  ORV_ASSERT_WAIT((m = Magnifier()) != None, 5000);
  ORV_ZoomOffset last{};
  const orvtest::Rect at = PlacedFor(690, 290, &last);
  EXPECT_EQ(client->Geometry(m), at) << "opposite the pointer, down and to the left";
  EXPECT_EQ(client->Attributes(m)->border_width, 1);
  // Factor 4: the square begins 10 source pixels in, at 40.
  ORV_EXPECT_WAIT(RedAt(m, 100, 100) && RedAt(m, 41, 41) && !RedAt(m, 39, 100), 5000);
  EXPECT_FALSE(PointerFree()) << "the zoom holds the pointer";

  // In: Control held, Shift again. Factor 5 puts the square's edge at 50.
  ASSERT_TRUE(client->KeyUp(XK_Shift_L));
  ASSERT_TRUE(client->KeyDown(XK_Shift_L));
  ORV_EXPECT_WAIT(!RedAt(m, 45, 100) && RedAt(m, 51, 100), 5000);
  // Out: Shift held, Control again, twice: factor 3, the edge at 30.
  for (int k = 0; k < 2; k++) {
    ASSERT_TRUE(client->KeyUp(XK_Control_L));
    ASSERT_TRUE(client->KeyDown(XK_Control_L));
  }
  ORV_EXPECT_WAIT(RedAt(m, 31, 100) && !RedAt(m, 29, 100), 5000);

  // The pointer moves to the other side, in a burst: the magnifier follows
  // to where the last motion left it.
  for (int k = 1; k <= 20; k++) client->MovePointer(690 - 20 * k, 290 + 15 * k);
  const orvtest::Rect moved = PlacedFor(290, 590, &last);
  ORV_EXPECT_WAIT(client->Geometry(m) == moved, 5000) << "on the upper right";

  // Releasing both keys ends it.
  ASSERT_TRUE(client->KeyUp(XK_Shift_L));
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Exists(m)) << "Control is still held";
  ASSERT_TRUE(client->KeyUp(XK_Control_L));
  ORV_EXPECT_WAIT(!client->Exists(m), 5000);
  ORV_EXPECT_WAIT(PointerFree(), 5000);

  // It starts again, at factor 4.
  client->MovePointer(690, 290);
  ASSERT_TRUE(client->KeyDown(XK_Shift_L));
  ASSERT_TRUE(client->KeyDown(XK_Control_L));
  ORV_ASSERT_WAIT((m = Magnifier()) != None, 5000);
  ORV_EXPECT_WAIT(RedAt(m, 41, 41) && !RedAt(m, 39, 100), 5000);
  ASSERT_TRUE(client->KeyUp(XK_Control_L));
  ASSERT_TRUE(client->KeyUp(XK_Shift_L));
  ORV_EXPECT_WAIT(!client->Exists(m), 5000);
}

}  // namespace
}  // namespace wmtest
