// The presentation splash of the real window manager: there while it
// initialises, centred, and gone by the time it serves the first window.
#include "wm/wm_fixture.hpp"  // gtest before the X headers

namespace wmtest {
namespace {

class StartupSplash : public WindowsTest {
 protected:
  bool StartWMInSetUp() const override { return false; }
};

TEST_F(StartupSplash, ShownDuringInitialisationOnly) {
  client->SelectInput(client->Root(), SubstructureNotifyMask);
  ASSERT_NO_FATAL_FAILURE(StartWM());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
  Window splash = None;
  bool mapped = false, destroyed = false;
  XEvent ev;
  while (XCheckMaskEvent(client->dpy(), SubstructureNotifyMask, &ev)) {
    if (ev.type == CreateNotify && ev.xcreatewindow.override_redirect &&
        ev.xcreatewindow.width == kPresW && ev.xcreatewindow.height == kPresH) {
      EXPECT_EQ(splash, None) << "one splash";
      splash = ev.xcreatewindow.window;
      EXPECT_EQ(ev.xcreatewindow.x, 362);
      EXPECT_EQ(ev.xcreatewindow.y, 284);
    }
    if (splash && ev.type == MapNotify && ev.xmap.window == splash) mapped = true;
    if (splash && ev.type == DestroyNotify && ev.xdestroywindow.window == splash) destroyed = true;
  }
  ASSERT_NE(splash, None);
  EXPECT_TRUE(mapped);
  EXPECT_TRUE(destroyed) << "before the first window was framed";
}

}  // namespace
}  // namespace wmtest
