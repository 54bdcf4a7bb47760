// Clients that change their windows while the window manager is busy with
// them: destroyed mid-drag, re-mapped from the bar, withdrawn, embedded
// elsewhere, restacked while maximised.
#include <X11/keysym.h>

#include "wm/wm_fixture.hpp"  // gtest before the X headers

namespace wmtest {
namespace {

class ClientChanges : public WindowsTest {
 protected:
  // The withdrawal a client announces to the root after unmapping.
  void SendWithdrawal(Window w) {
    XEvent e{};
    e.xunmap.type = UnmapNotify;
    e.xunmap.event = client->Root();
    e.xunmap.window = w;
    XSendEvent(client->dpy(), client->Root(), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    client->Sync();
  }
  bool AnyPieceViewable(const Rect& outer) const {
    const Expected e = Layout(outer.x, outer.y, outer.width, outer.height);
    for (const Rect& r : {e.close, e.to_bar, e.iconify, e.left, e.right})
      if (FindPiece(r, true)) return true;
    return FindTitle(outer, true) != None;
  }
};

TEST_F(ClientChanges, MoveModeSurvivesTheMovedWindowsDestruction) {
  const Window w = Framed(Placed("victim", 300, 300, 200, 150));
  client->MovePointer(350, 350);
  ASSERT_TRUE(client->KeyDown(XK_Alt_L));
  ASSERT_TRUE(SyncWithWM());
  client->Press(1);
  for (int i = 1; i <= 3; i++) client->MovePointer(350 + 5 * i, 350 + 5 * i);
  ORV_ASSERT_WAIT(Outer(w)->x == 315, 5000) << "the drag has caught the window";
  client->Destroy(w);
  ORV_ASSERT_WAIT(DecorationCount() == 0u, 5000);
  for (int i = 1; i <= 3; i++) client->MovePointer(380 + 5 * i, 380 + 5 * i);
  client->Release(1);
  ASSERT_TRUE(client->KeyUp(XK_Alt_L));
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(wm->Alive());
  // Move mode ended: a later window is adopted and left where it asked.
  const Window n = Framed(Placed("after", 400, 300, 100, 100));
  EXPECT_EQ(Outer(n)->x, 400);
}

// A window on the bar leaves it by the client's own hand in two ways.
TEST_F(ClientChanges, AClientTakesItsWindowOffTheBar) {
  struct Row {
    const char* what;
    bool remap;  // mapped again by the client, then unmapped the plain way
  } rows[] = {{"re-mapped, then unmapped", true}, {"withdrawn while on the bar", false}};
  int x = 200;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Window w = Framed(Placed(r.what, x, 250, 200, 150));
    const Rect o = *Outer(w);
    const Window title = FindTitle(o);
    const Point b = Center(Layout(o.x, o.y, o.width, o.height).to_bar);
    client->ClickAt(b.x, b.y);
    ORV_ASSERT_WAIT(!client->Viewable(w) && client->Viewable(title), 5000);
    if (r.remap) {
      client->Map(w);
      ORV_ASSERT_WAIT(Managed(w), 5000) << Describe(w);
      // Back in the title look: no bar piece is drawn on it any more.
      ORV_EXPECT_WAIT(orvtest::Capture(client->dpy(), title)->Count(kBarRGB) == 0, 5000);
      client->Unmap(w);
    } else {
      SendWithdrawal(w);
    }
    ORV_ASSERT_WAIT(client->WMState(w) == 0L, 5000);
    ORV_EXPECT_WAIT(!AnyPieceViewable(o), 5000) << Describe(w);
    x += 300;
  }
}

TEST_F(ClientChanges, ADialogClosedAfterItsOwnerWasRemappedIsWithdrawn) {
  const Window owner = Framed(Placed("owner", 100, 200, 400, 300));
  const Window dialog = Framed(Placed("dialog", 200, 300, 200, 100, owner));
  // Applications re-map their main window at once to apply new hints.
  XUnmapWindow(client->dpy(), owner);
  XMapWindow(client->dpy(), owner);
  client->Sync();
  ORV_ASSERT_WAIT(Managed(owner), 5000);
  ORV_ASSERT_WAIT(client->Viewable(dialog) && FramedAt(dialog, true), 5000) << Describe(dialog);
  ASSERT_TRUE(SyncWithWM());
  const Rect o = *Outer(dialog);
  client->Unmap(dialog);
  ORV_ASSERT_WAIT(client->WMState(dialog) == 0L, 5000);
  ORV_EXPECT_WAIT(!FindTitle(o, true) && !FindPiece(Layout(o.x, o.y, o.width, o.height).close, true), 5000)
      << Describe(dialog);
  EXPECT_TRUE(Managed(owner));
}

TEST_F(ClientChanges, AClientEmbeddedInAnotherWindowIsLetGo) {
  const Window host = Framed(Placed("host", 100, 200, 400, 300));
  const Window plug = Framed(Placed("plug", 600, 200, 200, 150));
  ASSERT_EQ(DecorationCount(), 12u);
  XReparentWindow(client->dpy(), plug, host, 10, 10);
  client->Sync();
  ORV_ASSERT_WAIT(DecorationCount() == 6u, 5000);
  client->Destroy(plug);
  ASSERT_TRUE(SyncWithWM());
  ORV_EXPECT_WAIT(DecorationCount() == 6u, 5000) << "the probe's frame goes, the plug's never comes back";
  EXPECT_TRUE(Managed(host));
  client->Destroy(host);
  ORV_EXPECT_WAIT(DecorationCount() == 0u, 5000);
}

TEST_F(ClientChanges, ARestackKeepsAMaximisedWindowRestorable) {
  const Window w = Framed(Placed("max", 300, 300, 300, 200));
  const Rect before = *Outer(w);
  auto double_click_title = [&] {
    const Rect t = *client->RootGeometry(FindTitle(*Outer(w)));
    client->MovePointer(t.x + 5, t.y + 5);
    client->DoubleClick(1, orvtest::Ms(30));
  };
  double_click_title();
  ORV_ASSERT_WAIT(Outer(w)->y == kTitleH && Outer(w)->height > before.height, 5000) << Describe(w);
  const Rect maximised = *Outer(w);
  client->Raise(w);  // a stacking-only request
  ASSERT_TRUE(SyncWithWM());
  PastDoubleClickWindow();  // no double click with the last one
  ASSERT_EQ(*Outer(w), maximised);
  double_click_title();
  ORV_EXPECT_WAIT(*Outer(w) == before, 5000) << Describe(w);
}

TEST_F(ClientChanges, ARemappedColormapSubWindowStillSwitchesTheColormap) {
  Display* dpy = client->dpy();
  const Window top = client->CreateWindow({.x = 100, .y = 100, .width = 300, .height = 200, .name = "cmap",
                                           .normal_hints = PositionHints(100, 100, 300, 200), .map = false});
  Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
  const Colormap map = XCreateColormap(dpy, top, visual, AllocNone);
  XSetWindowAttributes set{};
  set.colormap = map;
  Window sub = XCreateWindow(dpy, top, 50, 50, 100, 100, 0, CopyFromParent, InputOutput, visual, CWColormap, &set);
  XMapWindow(dpy, sub);
  XSetWMColormapWindows(dpy, top, &sub, 1);
  client->Map(top);
  ORV_ASSERT_WAIT(Managed(top), 5000);
  client->Unmap(sub);
  client->Map(sub);
  ASSERT_TRUE(SyncWithWM());
  auto installed = [&] {
    int n = 0;
    Colormap* maps = XListInstalledColormaps(dpy, client->Root(), &n);
    const Colormap first = n > 0 ? maps[0] : None;
    if (maps) XFree(maps);
    return first;
  };
  client->MovePointer(100 + 1 + 20, 100 + 1 + 20);
  ORV_ASSERT_WAIT(installed() == DefaultColormap(dpy, DefaultScreen(dpy)), 5000);
  client->MovePointer(100 + 1 + 100, 100 + 1 + 100);
  ORV_EXPECT_WAIT(installed() == map, 5000);
}

class HiddenAtStart : public ClientChanges {
 protected:
  bool StartWMInSetUp() const override { return false; }
};

TEST_F(HiddenAtStart, AWindowHiddenAtStartIsStackedOnTopWhenMapped) {
  const Window hidden = client->CreateWindow({.x = 350, .y = 400, .width = 300, .height = 200, .name = "hidden",
                                              .normal_hints = PositionHints(350, 400, 300, 200), .map = false});
  const Window shown = client->CreateWindow({.x = 300, .y = 300, .width = 300, .height = 200, .name = "shown"});
  ASSERT_NO_FATAL_FAILURE(StartWM());
  ORV_ASSERT_WAIT(Managed(shown), 10000);
  client->Map(hidden);
  ORV_ASSERT_WAIT(Managed(hidden), 5000);
  // On top, nothing covers its top edge: its banner stays where the shown
  // window's stays, instead of sliding away from a window it is above.
  auto offset = [&](Window w) {
    const Rect o = *Outer(w);
    return client->RootGeometry(FindTitle(o))->x - o.x;
  };
  ASSERT_TRUE(SyncWithWM());
  ORV_EXPECT_WAIT(offset(hidden) == offset(shown), 5000)
      << "banner offsets " << offset(hidden) << " and " << offset(shown);
}

// F17 (to the bar and back) on a focused window its client has withdrawn.
class WithdrawnFocus : public ClientChanges {
 protected:
  bool StartWMInSetUp() const override { return false; }
  std::string GetResources() const override {
    return "ORV.HintEnable: False\nORV.SelectWindowPolicy: BannerClick\n";
  }
  void SetUp() override {
    ClientChanges::SetUp();
    if (HasFatalFailure()) return;
    GiveF17AKey();
    ASSERT_NO_FATAL_FAILURE(StartWM());
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
  }
};

TEST_F(WithdrawnFocus, KeysLeaveAWithdrawnFocusedWindowAlone) {
  Framed(Placed("below", 100, 100, 700, 500));
  const Window w = Framed(Placed("focused", 200, 200, 200, 150));
  const Rect o = *Outer(w);
  const Rect t = *client->RootGeometry(FindTitle(o));
  client->ClickAt(t.x + 5, t.y + 5);  // the banner click gives the focus
  ORV_ASSERT_WAIT(client->Focus() == w, 5000);
  client->MovePointer(700, 500);  // over the other window, whose key grab sees F17
  client->Unmap(w);
  ORV_ASSERT_WAIT(client->WMState(w) == 0L, 5000);
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(client->Key(XK_F17));
    ASSERT_TRUE(SyncWithWM());
  }
  EXPECT_FALSE(client->Viewable(w));
  EXPECT_EQ(client->WMState(w), 0L);
  EXPECT_FALSE(AnyPieceViewable(o)) << Describe(w);
}

}  // namespace
}  // namespace wmtest
