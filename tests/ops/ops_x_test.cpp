// What a user does first with the mouse and the keyboard, against the real
// window manager on a private server: moving, clicking, maximising, closing,
// resizing, lowering, sending to the bar, focus and handedness.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/keysym.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace wmtest {
namespace {

using orvtest::Ms;

class OpsTest : public WindowsTest {
 protected:
  std::string extra_resources;

  std::string GetResources() const override {
    return "ORV.HintEnable: False\nORV.TransitionSteps: 3\n" + extra_resources;
  }

  Point PointerPos() {
    Window r, c;
    int x, y, wx, wy;
    unsigned m;
    XQueryPointer(client->dpy(), client->Root(), &r, &c, &x, &y, &wx, &wy, &m);
    return {x, y};
  }

  // Screenshots stay in the home; ORV_SHOT_DIR keeps a copy for a person to look at.
  void Shot(const std::string& name) {
    const std::string path = SaveScreenshot(name);
    const char* dir = getenv("ORV_SHOT_DIR");
    if (dir && !path.empty()) std::filesystem::copy_file(path, std::string(dir) + "/" + name + ".png",
                                                         std::filesystem::copy_options::overwrite_existing);
  }

  int CountSyntheticConfigure(Window w) {
    int n = 0;
    XEvent ev;
    while (XCheckTypedWindowEvent(client->dpy(), w, ConfigureNotify, &ev))
      if (ev.xconfigure.send_event) n++;
    return n;
  }
};

TEST_F(OpsTest, TitleDragMovesClientAndDecorationsAndEndsWithOneConfigureNotify) {
  Decor d;
  Window w = Framed({.x = 200, .y = 200, .width = 300, .height = 200, .name = "drag"}, &d);
  const Rect before = Geo(w);
  std::vector<std::pair<Window, Rect>> pieces;
  for (Window p : {d.title, d.close, d.to_bar, d.iconify, d.left, d.right}) pieces.push_back({p, Geo(p)});
  client->Sync();
  client->DrainEvents();

  auto t = Center(d.title);
  client->MovePointer(t.x, t.y);
  client->Press(1);
  for (int i = 1; i <= 10; i++) {
    client->MovePointer(t.x + 5 * i, t.y + 3 * i);
    if (i == 5) Shot("ops-during-move");
  }
  client->Release(1);

  ORV_ASSERT_WAIT(Geo(w).x == before.x + 50 && Geo(w).y == before.y + 30, 3000);
  // The server may serve this client between two of the window manager's moves.
  for (auto& [p, g] : pieces) {
    orvtest::WaitFor([&] { return Geo(p).x == g.x + 50 && Geo(p).y == g.y + 30; },
                     std::chrono::milliseconds(1000));
    EXPECT_EQ(Geo(p).x, g.x + 50);
    EXPECT_EQ(Geo(p).y, g.y + 30);
  }
  // Real ConfigureNotify events come with every move; exactly one is ours.
  XEvent ev{};
  int synthetic = 0;
  orvtest::WaitFor([&] {
    client->Sync();
    XEvent e;
    while (XCheckTypedWindowEvent(client->dpy(), w, ConfigureNotify, &e))
      if (e.xconfigure.send_event) ev = e, synthetic++;
    return synthetic > 0;
  }, Ms(3000));
  ASSERT_EQ(synthetic, 1);
  EXPECT_EQ(ev.xconfigure.x, before.x + 50);
  EXPECT_EQ(ev.xconfigure.y, before.y + 30);
  EXPECT_EQ(ev.xconfigure.width, 300);
  EXPECT_EQ(ev.xconfigure.border_width, 1);
  client->Sync();
  EXPECT_EQ(CountSyntheticConfigure(w), 0) << "more than one synthetic ConfigureNotify";
}

// A press and release on the lower window's title: within 3 pixels it is a
// click that raises; one more pixel makes it a move that does not.
TEST_F(OpsTest, ClickWithinThreePixelsRaises) {
  struct Row {
    int dx, dy;
    bool raised;
  } rows[] = {{0, 0, true}, {3, 3, true}, {-3, 2, true}, {4, 0, false}, {0, -4, false}};
  // "high" overlaps "low" without covering its top edge, so the banner stays put.
  Window low = Framed({.width = 300, .height = 200, .name = "low", .normal_hints = At(100, 250)});
  Window high = Framed({.width = 300, .height = 200, .name = "high", .normal_hints = At(250, 350)});
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.dx << "," << r.dy);
    client->Raise(high);  // the client's own restack: "low" is below again
    ORV_ASSERT_WAIT(StackIndex(high) > StackIndex(low), 2000);
    Decor d;
    ORV_ASSERT_WAIT(Complete(d = FindDecor(low)), 2000);
    auto t = Center(d.title);
    const Rect g0 = Geo(low);
    client->MovePointer(t.x, t.y);
    client->Press(1);
    client->MovePointer(t.x + r.dx, t.y + r.dy);
    client->Release(1);
    if (r.raised) {
      ORV_EXPECT_WAIT(StackIndex(low) > StackIndex(high), 2000);
    } else {
      ORV_EXPECT_WAIT(Geo(low).x == g0.x + r.dx && Geo(low).y == g0.y + r.dy, 2000);
      client->Sync();
      EXPECT_LT(StackIndex(low), StackIndex(high));
    }
    // Let the double-click window pass before the next row.
    client->MovePointer(900, 700);
    PastDoubleClickWindow();
  }
}

// Without the root bar a window can sit high enough for its banner's rows
// to overlap those of its maximised banner.
class OpsNoBarTest : public OpsTest {
 protected:
  std::string GetResources() const override {
    return OpsTest::GetResources() + "ORV.BarUnmapped: True\n";
  }
};

// Two clicks within 200 ms maximise, a third restores; a window with a
// maximum size is never maximised. The window sits at the top, where its
// banner's rows overlap those of its maximised banner, so the pointer stays
// on the banner whichever press the window manager is at.
TEST_F(OpsNoBarTest, DoubleClickMaximisesAndThirdClickRestores) {
  struct Row {
    const char* name;
    bool limited;  // with a maximum size
  } rows[] = {{"max", false}, {"limited", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    orvtest::WindowSpec ws = Placed(r.name, 150, kTitleH + 10, 320, 240);
    if (r.limited) {
      ws.normal_hints->flags |= PMaxSize;
      ws.normal_hints->max_width = 800, ws.normal_hints->max_height = 600;
    }
    Decor d;
    Window w = Framed(ws, &d);
    const Rect before = Geo(w);
    const Rect title = Geo(d.title);
    ASSERT_LT(title.y, kTitleH);
    client->MovePointer(title.x + title.width / 2, (title.y + kTitleH) / 2);
    client->DoubleClick(1, Ms(30));
    if (r.limited) {
      ASSERT_TRUE(SyncWithWM());
      EXPECT_EQ(Geo(w), before);
      continue;
    }
    const Rect maximised{before.x, kTitleH, before.width, kMaxH};
    ORV_ASSERT_WAIT(Geo(w) == maximised, 3000);
    ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);  // the frame followed
    Shot("ops-after-maximise");
    PastDoubleClickWindow();
    client->DoubleClick(1, Ms(30));
    ORV_ASSERT_WAIT(Geo(w) == before, 3000);
    ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);

    // Three presses in one burst, so that no wait of the test counts against
    // the 200 ms: the client is maximised, then restored.
    PastDoubleClickWindow();
    client->DrainEvents();
    client->DoubleClick(1, Ms(30));
    client->Click(1);
    bool was_maximised = false;
    auto seen = [&] {
      XEvent e;
      while (XCheckTypedWindowEvent(client->dpy(), w, ConfigureNotify, &e))
        if (!e.xconfigure.send_event && e.xconfigure.y == maximised.y && e.xconfigure.height == maximised.height)
          was_maximised = true;
      return was_maximised && Geo(w) == before;
    };
    ORV_ASSERT_WAIT(seen(), 3000);
    ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);
    client->Unmap(w);
    ORV_ASSERT_WAIT(!client->Viewable(w), 2000);
  }
}

TEST_F(OpsTest, DragBetweenClicksPreventsMaximise) {
  Decor d;
  Window w = Framed({.x = 150, .y = 120, .width = 320, .height = 240, .name = "nomax"}, &d);
  const Rect before = Geo(w);
  auto t = Center(d.title);
  client->Drag(t.x, t.y, t.x + 10, t.y, 1, 2);
  client->Click(1);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Geo(w), (Rect{before.x + 10, before.y, 320, 240}));
}

TEST_F(OpsTest, CloseButton) {
  // A client taking part in WM_DELETE_WINDOW is asked.
  Decor d;
  Window polite = Framed({.x = 100, .y = 100, .name = "polite", .protocols = {"WM_DELETE_WINDOW"}}, &d);
  auto c = Center(d.close);
  // Released outside the button: nothing happens.
  client->MovePointer(c.x, c.y);
  client->Press(1);
  client->MovePointer(c.x + 40, c.y + 40);
  client->Release(1);
  client->Sync();
  client->DrainEvents();
  client->ClickAt(c.x, c.y);
  XEvent ev;
  ASSERT_TRUE(client->WaitForEvent(polite, ClientMessage, &ev, Ms(3000)));
  EXPECT_EQ(ev.xclient.message_type, client->Intern("WM_PROTOCOLS"));
  EXPECT_EQ((Atom)ev.xclient.data.l[0], client->Intern("WM_DELETE_WINDOW"));
  EXPECT_TRUE(client->Exists(polite));

  // Any other client loses its connection. It runs in a child process, which
  // ends when its connection breaks.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string name = server->DisplayName();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    XSetIOErrorHandler([](Display*) -> int { _exit(3); });
    Display* dpy = XOpenDisplay(name.c_str());
    if (!dpy) _exit(1);
    Window v = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 500, 300, 200, 150, 0, 0, 0xffffff);
    XStoreName(dpy, v, "victim");
    XMapWindow(dpy, v);
    XSync(dpy, False);
    if (write(fds[1], &v, sizeof v) != sizeof v) _exit(1);
    for (;;) {
      XEvent e;
      XNextEvent(dpy, &e);
    }
  }
  close(fds[1]);
  Window v = None;
  ASSERT_EQ(read(fds[0], &v, sizeof v), (ssize_t)sizeof v);
  close(fds[0]);
  ORV_ASSERT_WAIT(client->Viewable(v) && Complete(FindDecor(v)), 5000);
  c = Center(FindDecor(v).close);
  client->ClickAt(c.x, c.y);
  ORV_EXPECT_WAIT(!client->Exists(v), 3000);
  int status = 0;
  const bool ended = orvtest::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, Ms(3000));
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 3) << "the client's connection was not broken";
  EXPECT_TRUE(client->Exists(polite));
}

// Each corner with each button; the secondary button works on the opposite
// corner: the pointer jumps there and comes back on release.
TEST_F(OpsTest, ResizeFromEachCornerWithEachButton) {
  struct Row {
    const char* what;
    bool left;
    unsigned button;
    int dx, dy;
    Rect expect;  // relative change: x, y, width, height
  } rows[] = {
      {"bottom-left, primary", true, 1, -30, 20, {-30, 0, 30, 20}},
      {"bottom-right, primary", false, 1, 30, 20, {0, 0, 30, 20}},
      {"bottom-left, secondary: top-right", true, 3, 30, -20, {0, -20, 30, 20}},
      {"bottom-right, secondary: top-left", false, 3, -30, -20, {-30, -20, 30, 20}},
  };
  Window w = Framed({.x = 200, .y = 200, .width = 300, .height = 200, .name = "resize"});
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Rect g = Geo(w);
    Decor d = FindDecor(w);
    ASSERT_TRUE(Complete(d));
    auto p = Center(r.left ? d.left : d.right);
    client->MovePointer(p.x, p.y);
    client->Press(r.button);
    Point start = p;
    if (r.button == 3) {
      // Outer top-left of the client, or its top-right at x + width.
      start = r.left ? Point{g.x + g.width, g.y} : Point{g.x, g.y};
      ORV_ASSERT_WAIT(PointerPos().x == start.x && PointerPos().y == start.y, 2000);
    }
    client->MovePointer(start.x + r.dx, start.y + r.dy);
    client->Release(r.button);
    const Rect want{g.x + r.expect.x, g.y + r.expect.y, g.width + r.expect.width, g.height + r.expect.height};
    ORV_EXPECT_WAIT(Geo(w) == want, 2000);
    if (r.button == 3) {
      ORV_EXPECT_WAIT(PointerPos().x == p.x && PointerPos().y == p.y, 2000);
    }
    ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);
  }
}

TEST_F(OpsTest, ResizeStopsAtTheMinimumAndKeepsThePointerThere) {
  XSizeHints h{};
  h.flags = PMinSize | PMaxSize;
  h.min_width = 250, h.min_height = 100, h.max_width = 600, h.max_height = 400;
  Decor d;
  Window w = Framed({.x = 200, .y = 200, .width = 300, .height = 200, .name = "min", .normal_hints = h}, &d);
  auto p = Center(d.right);
  client->MovePointer(p.x, p.y);
  client->Press(1);
  client->MovePointer(p.x - 60, p.y + 10);  // width 240 is refused, height 210 is not
  ORV_EXPECT_WAIT(Geo(w).height == 210, 2000);
  ORV_EXPECT_WAIT(PointerPos().x == p.x, 2000);
  EXPECT_EQ(PointerPos().y, p.y + 10);
  client->Release(1);
  EXPECT_EQ(Geo(w).width, 300);
}

TEST_F(OpsTest, ResizeFollowsIncrements) {
  XSizeHints h{};
  h.flags = PMinSize | PMaxSize | PResizeInc;
  h.min_width = 40, h.min_height = 40, h.max_width = 900, h.max_height = 700;
  h.width_inc = 8, h.height_inc = 16;
  Decor d;
  Window w = Framed({.x = 200, .y = 200, .width = 304, .height = 208, .name = "inc", .normal_hints = h}, &d);
  auto p = Center(d.right);
  client->MovePointer(p.x, p.y);
  client->Press(1);
  client->MovePointer(p.x + 5, p.y + 10);  // below both steps: nothing
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Geo(w).width, 304);
  EXPECT_EQ(Geo(w).height, 208);
  client->MovePointer(p.x + 20, p.y + 10);  // two width steps, no height step
  ORV_EXPECT_WAIT(Geo(w).width == 320, 2000);
  EXPECT_EQ(Geo(w).height, 208);
  client->Release(1);
}

TEST_F(OpsTest, LowerTakesTheTransientAlong) {
  Window other = Framed({.width = 300, .height = 200, .name = "other", .normal_hints = At(400, 400)});
  Window owner = Framed({.width = 300, .height = 200, .name = "owner", .normal_hints = At(100, 250)});
  Window tr = Framed({.width = 150, .height = 100, .name = "dialog", .normal_hints = At(150, 350),
                      .transient_for = owner});
  ORV_ASSERT_WAIT(StackIndex(tr) > StackIndex(other) && StackIndex(owner) > StackIndex(other), 3000);
  auto t = Center(FindDecor(owner).title);
  client->ClickAt(t.x, t.y, 3);
  ORV_EXPECT_WAIT(StackIndex(owner) < StackIndex(other) && StackIndex(tr) < StackIndex(other), 3000);
}

// Two clients that name each other as owner are restacked once each.
TEST_F(OpsTest, TransientLoopDoesNotHangRaiseOrLower) {
  Window a = client->CreateWindow({.x = 100, .y = 250, .name = "loop-a", .normal_hints = At(100, 250), .map = false});
  Window b = client->CreateWindow(
      {.x = 100, .y = 500, .name = "loop-b", .normal_hints = At(100, 500), .transient_for = a, .map = false});
  XSetTransientForHint(client->dpy(), a, b);
  client->Map(a);
  client->Map(b);
  Decor da;
  ORV_ASSERT_WAIT(client->Viewable(a) && client->Viewable(b) && Complete(da = FindDecor(a, true), true), 5000);
  auto t = Center(da.title);
  client->ClickAt(t.x, t.y, 3);  // lower
  client->ClickAt(t.x + 1, t.y, 1);  // raise
  client->Raise(b);  // the client's own restack request
  // The window manager goes on: a new window still gets its frame.
  Framed({.name = "after"});
  EXPECT_TRUE(wm->Alive());
}

// To the bar and back, and to the maximal height and back, whatever the
// number of transition steps: with none the windows go straight to the end.
class TransitionStepsTest : public OpsTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    extra_resources = std::string("ORV.TransitionSteps: ") + GetParam() + "\n";
    OpsTest::SetUp();
  }
};

TEST_P(TransitionStepsTest, ToBarAndBackThenMaximiseAndBack) {
  Decor d;
  // Narrow and tall: the shrinking picture has a single frame.
  Window w = Framed({.x = 200, .y = 200, .width = 30, .height = 400, .name = "bar"}, &d);
  const Rect before = Geo(w);
  auto b = Center(d.to_bar);
  client->ClickAt(b.x, b.y);
  ORV_ASSERT_WAIT(!client->Viewable(w), 3000);
  EXPECT_TRUE(client->Viewable(d.title));
  // The client goes first; the buttons once the transition has ended.
  for (Window p : {d.close, d.to_bar, d.iconify, d.left, d.right}) ORV_EXPECT_WAIT(!client->Viewable(p), 2000);
  // The shrinking picture is gone: no tall override-redirect window is left.
  auto tall_left = [&] {
    const std::vector<Window> ors = client->OverrideRedirectWindows();
    return std::any_of(ors.begin(), ors.end(), [&](Window o) { return Geo(o).height > 100; });
  };
  ORV_EXPECT_WAIT(!tall_left(), 2000);
  auto t = Center(d.title);
  client->ClickAt(t.x, t.y);
  ORV_ASSERT_WAIT(client->Viewable(w), 3000);
  ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);
  EXPECT_EQ(Geo(w), before);

  PastDoubleClickWindow();  // not a double click with the last one
  client->MovePointer(t.x, t.y);
  client->DoubleClick(1, Ms(30));
  ORV_ASSERT_WAIT(Geo(w).y == kTitleH, 3000);
  ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);
  t = Center(FindDecor(w).title);
  client->MovePointer(t.x, t.y);
  client->Click(1);
  ORV_ASSERT_WAIT(Geo(w) == before, 3000);
  ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);
}

INSTANTIATE_TEST_SUITE_P(Steps, TransitionStepsTest, testing::Values("0", "1", "30"));

TEST_F(OpsTest, AltDragMovesTheWindowUnderThePointer) {
  Window w = Framed({.x = 200, .y = 200, .width = 300, .height = 200, .name = "alt", .normal_hints = At(200, 200)});
  const Rect g = Geo(w);
  client->MovePointer(300, 300);
  ORV_ASSERT_WAIT(client->Focus() == w, 2000);
  client->DrainEvents();
  ASSERT_TRUE(client->KeyDown(XK_Alt_L));
  // Move mode has begun once the window manager's pointer grab takes the
  // pointer away from the client.
  XEvent ev;
  do {
    ASSERT_TRUE(client->WaitForEvent(w, LeaveNotify, &ev, Ms(2000)));
  } while (ev.xcrossing.mode != NotifyGrab);
  client->Drag(300, 300, 340, 320, 1, 4);
  ASSERT_TRUE(client->KeyUp(XK_Alt_L));
  ORV_EXPECT_WAIT(Geo(w).x == g.x + 40 && Geo(w).y == g.y + 20, 2000);
  ORV_EXPECT_WAIT(Complete(FindDecor(w)), 2000);
}

struct FocusRow {
  const char* resources;
  bool follows_pointer;
};
class FocusPolicyTest : public OpsTest, public testing::WithParamInterface<FocusRow> {
 protected:
  void SetUp() override {
    extra_resources = GetParam().resources;
    OpsTest::SetUp();
  }
};

TEST_P(FocusPolicyTest, FocusByPointerOrByBannerClick) {
  Decor da;
  Window a = Framed({.x = 100, .y = 100, .width = 250, .height = 200, .name = "a", .normal_hints = At(100, 250)}, &da);
  Window b = Framed({.x = 500, .y = 300, .width = 250, .height = 200, .name = "b", .normal_hints = At(500, 400)});
  client->MovePointer(600, 500);
  client->MovePointer(200, 350);
  if (GetParam().follows_pointer) {
    ORV_EXPECT_WAIT(client->Focus() == a, 2000);
    client->MovePointer(600, 500);
    ORV_EXPECT_WAIT(client->Focus() == b, 2000);
    client->MovePointer(900, 100);  // the desktop
    ORV_EXPECT_WAIT(client->Focus() == PointerRoot, 2000);
  } else {
    ASSERT_TRUE(SyncWithWM());
    EXPECT_NE(client->Focus(), a);
    auto t = Center(da.title);
    client->ClickAt(t.x, t.y);
    ORV_EXPECT_WAIT(client->Focus() == a, 2000);
    client->MovePointer(600, 500);
    client->MovePointer(900, 100);  // the desktop
    ASSERT_TRUE(SyncWithWM());
    EXPECT_EQ(client->Focus(), a);
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, FocusPolicyTest,
                         testing::Values(FocusRow{"", true},
                                         FocusRow{"ORV.SelectWindowPolicy: BannerClick\n", false}));

class RaiseOnEnterTest : public OpsTest {
 protected:
  void SetUp() override {
    extra_resources = "ORV.RaiseWindowPolicy: WindowEnter\n";
    OpsTest::SetUp();
  }
};

// Entering a window, or any of its decorations, raises it.
TEST_F(RaiseOnEnterTest, EnteringAWindowOrItsDecorationRaisesIt) {
  Decor dl;
  Window low = Framed({.width = 300, .height = 200, .name = "low", .normal_hints = At(100, 250)}, &dl);
  Window high = Framed({.width = 300, .height = 200, .name = "high", .normal_hints = At(250, 350)});
  client->MovePointer(900, 700);
  ORV_ASSERT_WAIT(StackIndex(high) > StackIndex(low), 2000);
  auto c = Center(dl.close);
  client->MovePointer(c.x, c.y);
  ORV_EXPECT_WAIT(StackIndex(low) > StackIndex(high), 2000);
  client->MovePointer(500, 500);  // inside "high" only
  ORV_EXPECT_WAIT(StackIndex(high) > StackIndex(low), 2000);
}

class LeftHandedTest : public OpsTest {
 protected:
  void SetUp() override {
    extra_resources = "ORV.LeftHanded: True\n";
    OpsTest::SetUp();
  }
};

TEST_F(LeftHandedTest, ButtonsOneAndThreeSwap) {
  Window other = Framed({.width = 300, .height = 300, .name = "other", .normal_hints = At(450, 250)});
  Decor d;
  Window w = Framed({.width = 300, .height = 200, .name = "lefty", .normal_hints = At(100, 250)}, &d);
  const Rect g = Geo(w);
  auto t = Center(d.title);
  client->Drag(t.x, t.y, t.x + 30, t.y + 10, 3, 3);  // button 3 moves
  ORV_ASSERT_WAIT(Geo(w).x == g.x + 30 && Geo(w).y == g.y + 10, 2000);
  ASSERT_GT(StackIndex(w), StackIndex(other));
  ORV_ASSERT_WAIT(Complete(d = FindDecor(w)), 2000);  // the banner followed
  t = Center(d.title);
  client->ClickAt(t.x, t.y, 1);  // button 1 lowers
  ORV_EXPECT_WAIT(StackIndex(w) < StackIndex(other), 2000);
}

}  // namespace
}  // namespace wmtest
