// The root bar of the real window manager: its pieces, a cell per window
// with its name, clicks on cells and commands, dragging the bar with the
// icons, bursts of window changes, and a start without a bar.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <functional>

namespace bartest {
namespace {

class BarX : public BarTest {
 protected:
  bool ShareServer() const override { return true; }

  Window Named(const std::string& name, int x, int y, int w = 200, int h = 150) {
    return Framed(Placed(name, x, y, w, h));
  }
  bool CellsAre(const std::vector<Rect>& rects) const { return ShownRects() == rects; }
  static Rect Slot(int x, int w) { return {x, 0, w, kBarH}; }
};

TEST_F(BarX, PiecesAndACellPerWindowWithItsName) {
  ASSERT_NE(Bar(), None);
  EXPECT_EQ(BarGeo(), (Rect{0, 0, kScreenW, kBarH}));
  const std::vector<Cell> all = AllCells();
  ASSERT_GE(all.size(), 3u);
  EXPECT_EQ(all[0].r, (Rect{0, 0, kBarH, kBarH})) << "activity";
  EXPECT_EQ(all[1].r, (Rect{kBarH, 0, kQuitW, kBarH})) << "Quit";
  EXPECT_EQ(all[2].r, (Rect{kBarH + kQuitW, 0, kMoveW, kBarH})) << "Move";
  for (int i = 0; i < 3; i++) EXPECT_TRUE(all[i].viewable) << i;

  const Window a = Named("alpha", 100, 100);
  const Window b = Named("beta", 350, 150);
  Named("gamma", 600, 200);
  // (1024 - 106) / 3 = 306, and the last one takes the rest.
  ORV_ASSERT_WAIT(CellsAre({Slot(106, 306), Slot(412, 306), Slot(718, 306)}), 5000);
  const std::vector<Cell> shown = ShownCells();
  EXPECT_TRUE(CellShows(shown[0], "alpha"));
  EXPECT_TRUE(CellShows(shown[1], "beta"));
  EXPECT_TRUE(CellShows(shown[2], "gamma"));

  // A withdrawn window's cell goes; the two others share the width.
  client->Unmap(b);
  ORV_ASSERT_WAIT(CellsAre({Slot(106, 459), Slot(565, 459)}), 5000);
  EXPECT_FALSE(WindowCells()[1].viewable);
  EXPECT_TRUE(CellShows(ShownCells()[1], "gamma"));

  // A new name shows at once.
  client->SetName(a, "renamed");
  ORV_EXPECT_WAIT(CellShows(ShownCells()[0], "renamed"), 5000);
  Shot("bar-three-windows");
}

TEST_F(BarX, ClickRaisesANormalWindowAndRestoresAnIconicOne) {
  const Window low = Named("low", 150, 150, 300, 200);
  const Window high = Named("high", 200, 200, 300, 200);
  ORV_ASSERT_WAIT(ShownCells().size() == 2u, 5000);
  ASSERT_LT(StackIndex(low), StackIndex(high));
  const Point low_cell = CellCenter(ShownCells()[0]);
  client->ClickAt(low_cell.x, low_cell.y);
  ORV_ASSERT_WAIT(StackIndex(low) > StackIndex(high), 5000);

  Iconify(high);
  ORV_ASSERT_WAIT(Iconic(high), 5000);
  ORV_ASSERT_WAIT(ShownCells().size() == 2u, 5000) << "an iconic window keeps its cell";
  PastDoubleClickWindow();
  const Point high_cell = CellCenter(ShownCells()[1]);
  client->ClickAt(high_cell.x, high_cell.y);
  ORV_ASSERT_WAIT(client->WMState(high) == 1L && client->Viewable(high) && FramedAt(high), 5000);
  EXPECT_FALSE(IconAt(10, kIconsTop));

  // The secondary button also puts the pointer 10 pixels into the window.
  PastDoubleClickWindow();
  client->ClickAt(low_cell.x, low_cell.y, 3);
  const Rect o = *Outer(low);
  ORV_ASSERT_WAIT(PointerAt() == (Point{o.x + 10, o.y + 10}), 5000);
  EXPECT_GT(StackIndex(low), StackIndex(high));
}

TEST_F(BarX, AWindowRestoredFromItsCellComesOnTop) {
  const Window low = Named("covered", 200, 200, 300, 200);
  const Window high = Named("cover", 180, 180, 360, 260);
  ORV_ASSERT_WAIT(ShownCells().size() == 2u, 5000);
  ASSERT_LT(StackIndex(low), StackIndex(high));
  Iconify(low);
  ORV_ASSERT_WAIT(Iconic(low), 5000);
  const Point cell = CellCenter(ShownCells()[0]);
  client->ClickAt(cell.x, cell.y);
  ORV_ASSERT_WAIT(client->WMState(low) == 1L && client->Viewable(low) && FramedAt(low), 5000);
  ORV_EXPECT_WAIT(StackIndex(low) > StackIndex(high), 5000);
}

TEST_F(BarX, ClickOnAWindowOfAnotherWorkspaceSwitchesToIt) {
  const Window w = Named("elsewhere", 200, 200);
  ORV_ASSERT_WAIT(ShownCells().size() == 1u, 5000);
  auto root_workspace = [&] {
    const std::vector<long> v = client->GetLongs(client->Root(), "_WIN_WORKSPACE");
    return v.empty() ? -1L : v[0];
  };
  client->MovePointer(900, 600);
  ASSERT_TRUE(client->KeyDown(XK_Alt_L));
  ASSERT_TRUE(client->Key(XK_Right));
  ASSERT_TRUE(client->KeyUp(XK_Alt_L));
  ORV_ASSERT_WAIT(root_workspace() == 1L && !client->Viewable(w), 5000);
  ORV_ASSERT_WAIT(PointerFree(), 5000);

  const Point cell = CellCenter(ShownCells()[0]);
  client->ClickAt(cell.x, cell.y);
  ORV_ASSERT_WAIT(root_workspace() == 0L && client->Viewable(w) && FramedAt(w), 5000);
}

TEST_F(BarX, DraggingTheBarMovesItAndTheIcons) {
  const Window w = Named("dragged", 300, 300);
  const Window above = Named("above", 350, 330);
  const Window iconic = Named("iconic", 400, 350);
  Iconify(iconic);
  ORV_ASSERT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  ORV_ASSERT_WAIT(ShownCells().size() == 3u, 5000);
  ASSERT_LT(StackIndex(w), StackIndex(above));

  // A drag of a cell moves the bar by the pointer's vertical distance, and
  // the icons with it; the release does not act on the window.
  Point p = CellCenter(ShownCells()[0]);
  client->Drag(p.x, p.y, p.x + 30, p.y + 100, 1, 10);
  ORV_ASSERT_WAIT(BarGeo().y == 100, 5000);
  ORV_ASSERT_WAIT(IconAt(10, 100 + kBarH + 10).has_value(), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_LT(StackIndex(w), StackIndex(above));
  EXPECT_EQ(client->WMState(iconic), 3L);

  // A command cell drags it too; above the top edge it stops at 0.
  PastDoubleClickWindow();
  p = CellCenter(Command(1));
  client->Drag(p.x, p.y, p.x, p.y - 300, 1, 10);
  ORV_ASSERT_WAIT(BarGeo().y == 0, 5000);
  ORV_ASSERT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(Tooltip()) << "no question, no tooltip after a drag";

  // Less than 4 pixels is still a click: the window behind the icon comes back.
  PastDoubleClickWindow();
  p = CellCenter(ShownCells()[2]);
  client->Drag(p.x, p.y, p.x + 3, p.y + 3, 1, 3);
  ORV_ASSERT_WAIT(client->WMState(iconic) == 1L && client->Viewable(iconic), 5000);
  ORV_EXPECT_WAIT(BarGeo().y == 3, 5000);

  // So is the activity square a handle.
  PastDoubleClickWindow();
  p = CellCenter(Command(0));
  client->Drag(p.x, p.y, p.x, p.y + 200, 1, 8);
  ORV_EXPECT_WAIT(BarGeo().y == 203, 5000);
}

TEST_F(BarX, ABurstOfNewWindowsGivesOneLayout) {
  const Window bar = Bar();
  ASSERT_NE(bar, None);
  client->SelectInput(bar, SubstructureNotifyMask);
  client->DrainEvents();
  std::vector<Window> windows;
  for (int i = 0; i < 6; i++)
    windows.push_back(client->CreateWindow({.x = 100 + 40 * i, .y = 100 + 30 * i, .width = 150, .height = 100,
                                            .name = "burst" + std::to_string(i),
                                            .normal_hints = At(100 + 40 * i, 100 + 30 * i), .map = false}));
  for (Window w : windows) XMapWindow(client->dpy(), w);
  XFlush(client->dpy());
  const int width = (kScreenW - kCellsX) / 6;
  ORV_ASSERT_WAIT(ShownCells().size() == 6u, 10000);
  ORV_ASSERT_WAIT(ShownCells()[5].r == Slot(kCellsX + 5 * width, kScreenW - kCellsX - 5 * width), 5000);
  // Every new cell was configured once: by the one layout of the burst.
  std::map<Window, int> configured;
  XEvent ev;
  while (XCheckTypedEvent(client->dpy(), ConfigureNotify, &ev))
    if (ev.xconfigure.event == bar) configured[ev.xconfigure.window]++;
  for (const Cell& c : ShownCells()) EXPECT_EQ(configured[c.w], 1) << "cell at " << c.r.x;
  client->SelectInput(bar, NoEventMask);
}

TEST_F(BarX, CellTooltipsShowTheIconNameAtOnce) {
  struct Row {
    const char* name;
    std::optional<std::string> icon_name;
    bool transient;
    std::optional<std::string> shown;  // the text of the tooltip, by its width
  } rows[] = {
      {"named window", std::string("ic"), false, std::string("ic")},
      {"no icon name", std::nullopt, false, std::string("no icon name")},
      {"transient", std::string("tr"), true, std::nullopt},
  };
  const Window owner = Named("owner", 500, 400);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    orvtest::WindowSpec ws = Placed(r.name, 200, 200, 200, 120, r.transient ? owner : None);
    ws.icon_name = r.icon_name;
    const Window w = Framed(ws);
    const size_t index = WindowCells().size() - 1;
    ORV_ASSERT_WAIT(WindowCells().back().viewable, 5000);
    const Point p = CellCenter(WindowCells()[index]);
    client->MovePointer(p.x, p.y);
    if (r.shown) {
      ORV_ASSERT_WAIT(Tooltip().has_value(), 3000);
      EXPECT_EQ(Tooltip()->width, TipWidth(*r.shown));
      EXPECT_EQ(Tooltip()->x, p.x);
      EXPECT_EQ(Tooltip()->y, p.y + kTitleH);
    } else {
      ASSERT_TRUE(SyncWithWM());
      EXPECT_FALSE(Tooltip());
    }
    client->MovePointer(700, 700);
    ORV_ASSERT_WAIT(!Tooltip(), 3000);
    client->Destroy(w);
  }
  // The activity square's own tooltip, below the pointer by the bar's height.
  const Point a = CellCenter(Command(0));
  client->MovePointer(a.x, a.y);
  ORV_ASSERT_WAIT(Tooltip().has_value(), 3000);
  EXPECT_EQ(*Tooltip(), (Rect{a.x, a.y + kBarH, TipWidth("Orvane activity"), kTipH}));
  client->MovePointer(700, 700);
  ORV_ASSERT_WAIT(!Tooltip(), 3000);
}

TEST_F(BarX, MoveCommandMovesTheNextWindowPickedUp) {
  const Window w = Named("picked", 300, 300, 200, 150);
  const Rect before = *Outer(w);
  const Point m = CellCenter(Command(2));
  client->ClickAt(m.x, m.y);
  ASSERT_TRUE(SyncWithWM());
  // The pointer belongs to the window manager now: a drag inside the
  // client moves it, frame and all.
  client->Drag(before.x + 50, before.y + 50, before.x + 110, before.y + 90, 1, 6);
  ORV_ASSERT_WAIT(Outer(w) && Outer(w)->x == before.x + 60 && Outer(w)->y == before.y + 40, 5000);
  ORV_ASSERT_WAIT(FramedAt(w), 5000);
  // Once dropped, the pointer is free again: another drag moves nothing.
  PastDoubleClickWindow();
  const Rect after = *Outer(w);
  client->Drag(after.x + 50, after.y + 50, after.x + 100, after.y + 100, 1, 4);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(*Outer(w), after);
}

// The "Move" mode holds the pointer and the keyboard only until the user
// picks a window or gives up.
TEST_F(BarX, MoveCommandEndsOnAMissOrEscapeOrAnAltTap) {
  const Window w = Named("stays", 300, 300, 200, 150);
  const Rect before = *Outer(w);
  auto keyboard_free = [&] {
    const int r = XGrabKeyboard(client->dpy(), client->Root(), False, GrabModeAsync, GrabModeAsync,
                                CurrentTime);
    if (r == GrabSuccess) XUngrabKeyboard(client->dpy(), CurrentTime);
    client->Sync();
    return r == GrabSuccess;
  };
  // The bevel: the top row lighter than the bottom row while raised.
  auto raised = [&] {
    const Cell m = Command(2);
    auto top = orvtest::Capture(client->dpy(), m.w, 5, 0, 1, 1);
    auto bottom = orvtest::Capture(client->dpy(), m.w, 5, kBarH - 1, 1, 1);
    return top && bottom && (top->At(0, 0) & 0xff) > (bottom->At(0, 0) & 0xff);
  };
  struct Row {
    const char* what;
    std::function<void()> give_up;
  } rows[] = {
      {"a click on the empty desktop", [&] { client->ClickAt(700, 650); }},
      {"Escape", [&] { ASSERT_TRUE(client->Key(XK_Escape)); }},
      {"a tap of Alt_L", [&] { ASSERT_TRUE(client->Key(XK_Alt_L)); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Point m = CellCenter(Command(2));
    client->ClickAt(m.x, m.y);
    ASSERT_TRUE(SyncWithWM());
    ASSERT_FALSE(PointerFree()) << "the mode holds the pointer";
    ASSERT_FALSE(raised()) << "the cell is pressed while the mode waits";
    r.give_up();
    ORV_ASSERT_WAIT(PointerFree() && keyboard_free(), 5000);
    ORV_EXPECT_WAIT(raised(), 5000);
    // Nothing waits for a window any more: a drag in it moves nothing.
    PastDoubleClickWindow();
    client->Drag(before.x + 50, before.y + 50, before.x + 100, before.y + 100, 1, 4);
    ASSERT_TRUE(SyncWithWM());
    EXPECT_EQ(*Outer(w), before);
  }
}

TEST_F(BarX, QuitAsksFirst) {
  auto question = [&]() -> std::optional<Piece> {
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.width == 300 && p.r.height == 120) return p;
    return std::nullopt;
  };
  // The test theme's question: "yes" 60 x 30, "no" 50 x 24.
  auto button = [&](int w, int h) -> Point {
    for (Window c : client->Children(question()->w)) {
      auto g = client->RootGeometry(c);
      if (g && g->width == w && g->height == h) return Center(*g);
    }
    return {-1, -1};
  };
  const Point q = CellCenter(Command(1));
  client->ClickAt(q.x, q.y);
  ORV_ASSERT_WAIT(question().has_value(), 5000);
  const Point no = button(50, 24);
  client->ClickAt(no.x, no.y);
  ORV_ASSERT_WAIT(!question(), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(wm->Alive());

  PastDoubleClickWindow();
  client->ClickAt(q.x, q.y);
  ORV_ASSERT_WAIT(question().has_value(), 5000);
  const Point yes = button(60, 30);
  client->ClickAt(yes.x, yes.y);
  auto status = wm->WaitExit(Ms(10000));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (orvtest::ExitStatus{true, 0, 0}));
  check_alive = false;
}

// What the bar and the icons cost in round trips, counted by a relay: none
// for a layout, a focus change, iconifying and restoring.
class BarRoundTripsX : public BarTest {
 protected:
  orvtest::ServerOptions GetServerOptions() const override {
    orvtest::ServerOptions o;
    o.count_wm_round_trips = true;
    return o;
  }
  // Once the status line has timed out: its redraws are not what is counted.
  void SetUp() override {
    BarTest::SetUp();
    if (HasFatalFailure()) return;
    ORV_ASSERT_WAIT([&] {
      for (const Piece& p : Pieces())
        if (p.viewable && p.r.width == 400) return false;
      return true;
    }(), 5000);
  }
};

TEST_F(BarRoundTripsX, LayoutsFocusAndIconsAskTheServerNothing) {
  const Window a = Framed(Placed("first", 200, 200, 200, 150));
  const Window b = Framed(Placed("second", 500, 300, 200, 150));
  ORV_ASSERT_WAIT(ShownCells().size() == 2u, 5000);
  // The pointer where no window comes: a focus change would count too.
  client->MovePointer(950, 650);
  ASSERT_TRUE(SyncWithWM());
  ORV_ASSERT_WAIT(ShownCells().size() == 2u, 5000);

  // A layout: a third window's cell, and the others narrower.
  uint64_t before = server->WMRoundTrips();
  Framed(Placed("third", 300, 400, 200, 150));
  ORV_ASSERT_WAIT(ShownCells().size() == 3u && ShownCells()[0].r.width == (kScreenW - kCellsX) / 3, 5000);
  const uint64_t layout = server->WMRoundTrips() - before;

  // The focus goes from one window to the other: two cells redrawn.
  const Rect oa = *Outer(a), ob = *Outer(b);
  client->MovePointer(oa.x + 50, oa.y + 50);
  ORV_ASSERT_WAIT(client->Focus() == a, 5000);
  before = server->WMRoundTrips();
  client->MovePointer(ob.x + 50, ob.y + 50);
  ORV_ASSERT_WAIT(client->Focus() == b, 5000);
  const uint64_t focus = server->WMRoundTrips() - before;

  // Iconified and restored by the client: the transitions and the icon.
  before = server->WMRoundTrips();
  Iconify(a);
  ORV_ASSERT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  Restore(a);
  ORV_ASSERT_WAIT(Managed(a), 5000);
  const uint64_t icons = server->WMRoundTrips() - before;
  printf("round trips: layout %llu, focus %llu, iconify and restore %llu\n",
         static_cast<unsigned long long>(layout), static_cast<unsigned long long>(focus),
         static_cast<unsigned long long>(icons));
  // Adopting the third window makes one of its own; the focus reads the
  // client's colormap windows again and asks for the pointer. The cells'
  // drawing adds nothing (read back, each would cost three).
  EXPECT_LE(layout, 1u);
  EXPECT_LE(focus, 2u);
  EXPECT_EQ(icons, 0u);
}

// A screen 600 pixels high: the bar dragged to 400 brings the icons above it.
class ShortScreenX : public BarTest {
 protected:
  orvtest::ServerOptions GetServerOptions() const override {
    orvtest::ServerOptions o;
    o.screens = {{1024, 600, 24}};
    return o;
  }
};

TEST_F(ShortScreenX, IconsStandOnABarInTheLowerHalf) {
  // A 64 x 64 icon: icons_top 428 is past the middle, the base is
  // 400 - 18 + 10, and the icon goes 64 above it.
  orvtest::WindowSpec ws = Placed("tall icon", 300, 100, 200, 150);
  XWMHints h{};
  h.flags = IconPixmapHint;
  h.icon_pixmap = XCreatePixmap(client->dpy(), client->Root(), 64, 64, 24);
  ws.wm_hints = h;
  const Window w = Framed(ws);
  ORV_ASSERT_WAIT(ShownCells().size() == 1u, 5000);
  const Point p = CellCenter(ShownCells()[0]);
  client->Drag(p.x, p.y, p.x, p.y + 400, 1, 8);
  ORV_ASSERT_WAIT(BarGeo().y == 400, 5000);
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_EXPECT_WAIT(IconAt(10, 328, 64, 64).has_value(), 5000);
  // Back up the screen, the icon goes below the bar again.
  const Point q = CellCenter(Command(1));
  client->Drag(q.x, q.y, q.x, q.y - 400, 1, 8);
  ORV_EXPECT_WAIT(IconAt(10, kIconsTop, 64, 64).has_value(), 5000);
}

// No bar: nothing at the top, and icons from 10 pixels down.
class NoBarX : public BarTest {
 protected:
  std::string GetResources() const override {
    return BarTest::GetResources() + "ORV.BarUnmapped: True\n";
  }
};

TEST_F(NoBarX, IconsStartTenPixelsDown) {
  EXPECT_EQ(Bar(), None);
  const Window w = Framed(Placed("alone", 300, 300, 200, 150));
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_EXPECT_WAIT(IconAt(10, 10).has_value(), 5000);
  Restore(w);
  ORV_EXPECT_WAIT(Managed(w), 5000);
}

}  // namespace
}  // namespace bartest
