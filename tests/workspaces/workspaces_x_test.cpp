// Workspaces and the overview with the real window manager: switching with
// the keyboard and the cells, windows on all workspaces, the overview's
// geometry, clicks and drags of miniatures, and the pixels in the cells.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/keysym.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace wmtest {
namespace {

using orvtest::Ms;

// The default overview on the 1024x768 screen: 4 cells of 50 by 37.
constexpr int kCellW = 50, kCellH = 37;
constexpr double kScaleX = 1024.0 / kCellW, kScaleY = 768.0 / kCellH;
// The test theme's cell tiles.
constexpr uint32_t kIdleRGB = 0xa0a0a0, kSelectedRGB = 0xe0e0e0;

class OverviewTest : public WindowsTest {
 protected:
  bool ShareServer() const override { return true; }
  std::string GetResources() const override { return "ORV.HintEnable: False\n" + extra_resources_; }

  // The overview client and its four cells.
  Window Ov() {
    Window o = None;
    EXPECT_TRUE(orvtest::WaitFor([&] { return (o = Overview()) != None && client->Children(o).size() == 4u; }));
    return o;
  }
  Window CellWindow(int i) {
    const std::vector<Window> cells = client->Children(Ov());
    return i < static_cast<int>(cells.size()) ? cells[i] : None;
  }
  // A point of cell i, in root coordinates.
  Point InCell(int i, int x, int y) {
    const auto r = client->RootGeometry(CellWindow(i));
    return r ? Point{r->x + x, r->y + y} : Point{-1, -1};
  }
  // Where the miniature of a window of that outer rectangle has its middle,
  // at the scale of the cells on show (a theme may set its own panel width).
  Point MiniatureMiddle(const Rect& outer) {
    const Rect cell = Geo(CellWindow(0));
    const double sx = cell.width > 0 ? 1024.0 / cell.width : kScaleX;
    const double sy = cell.height > 0 ? 768.0 / cell.height : kScaleY;
    return {static_cast<int>((outer.x + outer.width / 2) / sx), static_cast<int>((outer.y + outer.height / 2) / sy)};
  }
  std::optional<uint32_t> PixelAt(Point p) {
    const auto img = orvtest::Capture(client->dpy(), client->Root(), p.x, p.y, 1, 1);
    if (!img) return std::nullopt;
    return img->At(0, 0);
  }
  long RootWorkspace() const {
    const std::vector<long> v = client->GetLongs(client->Root(), "_WIN_WORKSPACE");
    return v.empty() ? -1 : v[0];
  }
  long WindowWorkspace(Window w) const {
    const std::vector<long> v = client->GetLongs(w, "_WIN_WORKSPACE");
    return v.empty() ? -1 : v[0];
  }
  // Alt_L with the arrow key: the circular steps.
  void Step(KeySym arrow) {
    client->MovePointer(900, 60);
    ASSERT_TRUE(client->KeyDown(XK_Alt_L));
    ASSERT_TRUE(client->Key(arrow));
    ASSERT_TRUE(client->KeyUp(XK_Alt_L));
  }
  // Alt_L held grabs the pointer: what follows waits until its release has
  // been handled too.
  void StepTo(KeySym arrow, long workspace) {
    ASSERT_NO_FATAL_FAILURE(Step(arrow));
    ORV_ASSERT_WAIT(RootWorkspace() == workspace, 5000);
    ORV_ASSERT_WAIT(PointerFree(), 5000);
  }
  Point Pointer() const {
    Window root, child;
    int x, y, wx, wy;
    unsigned mask;
    XQueryPointer(client->dpy(), client->Root(), &root, &child, &x, &y, &wx, &wy, &mask);
    return {x, y};
  }

  std::string extra_resources_;
};

TEST_F(OverviewTest, SwitchingHidesAndShowsAndKeepsTheState) {
  const Window a = Framed(Placed("on zero", 200, 200, 200, 150));
  EXPECT_EQ(RootWorkspace(), 0);
  EXPECT_EQ(WindowWorkspace(a), 0);

  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 1));
  ORV_ASSERT_WAIT(!client->Viewable(a), 5000);
  ORV_EXPECT_WAIT(!FindTitle(*Outer(a), true), 5000) << "its banner goes with it";
  EXPECT_EQ(client->WMState(a), 1L) << "a hidden window stays in the normal state";
  const Window b = Framed(Placed("on one", 300, 250, 200, 150));
  EXPECT_EQ(WindowWorkspace(b), 1);

  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Left, 0));
  ORV_ASSERT_WAIT(Managed(a), 5000);
  ORV_ASSERT_WAIT(!client->Viewable(b), 5000);
  EXPECT_EQ(client->WMState(b), 1L);

  // Circular: left of the first is the last, right of the last the first.
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Left, 3));
  ORV_ASSERT_WAIT(!client->Viewable(a) && !client->Viewable(b), 5000);
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 0));
  ORV_ASSERT_WAIT(Managed(a), 5000);
  EXPECT_FALSE(client->Viewable(b));
}

// Each workspace puts its own background on the root; "None" leaves the
// root as the workspace before left it.
TEST_F(OverviewTest, EachWorkspaceShowsItsBackgroundAndNoneKeepsTheRoots) {
  extra_resources_ =
      "ORV.BackgroundPixmap.1: ./ORV_WinIcons/ORV_idle.xpm\n"
      "ORV.BackgroundPixmap.2: None\n";
  orvtest::LoadResources(client->dpy(), GetResources());
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
  const Point free_spot = {600, 400};  // no window, cell or bar there
  constexpr uint32_t kThemeRGB = 0x305070;
  ORV_ASSERT_WAIT(PixelAt(free_spot) == kThemeRGB, 5000);
  struct Step {
    KeySym arrow;
    long workspace;
    uint32_t root;
  } const steps[] = {
      {XK_Right, 1, kIdleRGB}, {XK_Right, 2, kIdleRGB}, {XK_Right, 3, kThemeRGB},
      {XK_Right, 0, kThemeRGB}, {XK_Left, 3, kThemeRGB}, {XK_Left, 2, kThemeRGB},
      {XK_Left, 1, kIdleRGB},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE("workspace " + std::to_string(st.workspace));
    ASSERT_NO_FATAL_FAILURE(StepTo(st.arrow, st.workspace));
    ORV_EXPECT_WAIT(PixelAt(free_spot) == st.root, 5000);
  }
}

TEST_F(OverviewTest, AWindowOnAllWorkspacesStays) {
  Decor d;
  const Window all = Framed(Placed("everywhere", 200, 200, 200, 150), &d);
  const Window one = Framed(Placed("here only", 500, 300, 200, 150));
  ASSERT_TRUE(d.title);
  const Point t = Center(d.title);
  client->ClickAt(t.x, t.y, 2);  // the middle button toggles "all workspaces"
  ASSERT_TRUE(SyncWithWM());
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 1));
  ORV_ASSERT_WAIT(!client->Viewable(one), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(Managed(all));
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 2));
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(Managed(all));

  // Dropping it onto a cell by its banner changes nothing.
  const Decor now = FindDecor(all);
  ASSERT_TRUE(now.title);
  const Point from = Center(now.title);
  const Point cell = InCell(0, 25, 18);
  client->Drag(from.x, from.y, cell.x, cell.y);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(all));
  EXPECT_EQ(RootWorkspace(), 2);
}

TEST_F(OverviewTest, GeometryOfTheManagedOverview) {
  const Window o = Ov();
  ASSERT_NE(o, None);
  // Placed where it asked, but never left of the button column.
  ORV_EXPECT_WAIT(Outer(o) == (Rect{kColumnW, 721, 202, 39}), 5000);
  EXPECT_TRUE(Managed(o)) << "it has a frame like any client";
  const std::vector<Window> cells = client->Children(o);
  ASSERT_EQ(cells.size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(Geo(cells[i]), (Rect{i * kCellW, 0, kCellW, kCellH})) << "cell " << i;
    EXPECT_EQ(client->Attributes(cells[i])->border_width, 1);
  }
  EXPECT_EQ(client->WMName(o), "* Workspace - 0 *");
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 1));
  ORV_EXPECT_WAIT(client->WMName(o) == "* Workspace - 1 *", 5000) << "its name follows the workspace";
  ORV_EXPECT_WAIT(client->Viewable(o), 5000) << "it is on every workspace";
}

TEST_F(OverviewTest, GeometryOfTheFixedPanel) {
  struct Row {
    const char* resources;
    Rect where;
  } rows[] = {
      {"ORV.FixedPanel: True\n", {0, 721, 202, 39}},
      {"ORV.FixedPanel: True\nORV.Panel.x: -10\n", {814, 721, 202, 39}},
      {"ORV.FixedPanel: True\nORV.Panel.x: 30\nORV.Panel.y: 5\n", {30, 5, 202, 39}},
      {"ORV.FixedPanel: True\nORV.PanelWidth: 80\nORV.Panel.y: -1\n", {0, 707, 322, 62}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.resources);
    extra_resources_ = r.resources;
    orvtest::LoadResources(client->dpy(), GetResources());
    ASSERT_NO_FATAL_FAILURE(RestartWM());
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
    Window panel = None;
    ORV_ASSERT_WAIT((panel = FindPiece(r.where, true)) != None, 5000);
    EXPECT_EQ(client->Children(panel).size(), 4u);
    EXPECT_EQ(Overview(), None) << "a fixed panel is no client";
    EXPECT_EQ(DecorationCount(), 0u) << "and has no frame";
  }
  // A switch does not rename the fixed panel.
  const Window panel = FindPiece({0, 707, 322, 62}, true);
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 1));
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(client->WMName(panel), "* Workspace - 0 *");
}

TEST_F(OverviewTest, AClickOnAnotherCellSwitchesToIt) {
  const Window a = Framed(Placed("on zero", 200, 200, 200, 150));
  // Empty cells show their tiles: the one on show and the others.
  ORV_ASSERT_WAIT(PixelAt(InCell(2, 25, 18)) == kIdleRGB, 5000);
  ORV_ASSERT_WAIT(PixelAt(InCell(1, 25, 30)) == kIdleRGB, 5000);
  const Point p = InCell(2, 25, 18);
  client->ClickAt(p.x, p.y);
  ORV_ASSERT_WAIT(RootWorkspace() == 2, 5000);
  ORV_ASSERT_WAIT(!client->Viewable(a), 5000);
  ORV_EXPECT_WAIT(PixelAt(InCell(2, 25, 18)) == kSelectedRGB, 5000);
  ORV_EXPECT_WAIT(PixelAt(InCell(0, 45, 33)) == kIdleRGB, 5000);
  ORV_EXPECT_WAIT(client->WMName(Ov()) == "* Workspace - 2 *", 5000);

  // A click on empty space in the cell on show changes nothing.
  PastDoubleClickWindow();
  const Point q = InCell(2, 5, 5);
  client->ClickAt(q.x, q.y);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(RootWorkspace(), 2);
}

TEST_F(OverviewTest, DraggingAMiniatureToAnotherCellMovesTheWindowAndItsTransients) {
  const Window w = Framed(Placed("dragged", 200, 200, 300, 200));
  const Window t = Framed(Placed("its dialog", 600, 400, 150, 100, w));
  ASSERT_TRUE(Outer(w));
  const Point m = MiniatureMiddle(*Outer(w));
  const Point from = InCell(0, m.x, m.y), to = InCell(2, m.x + 5, m.y + 3);
  client->Drag(from.x, from.y, to.x, to.y);
  ORV_ASSERT_WAIT(!client->Viewable(w) && !client->Viewable(t), 5000);
  EXPECT_EQ(RootWorkspace(), 0) << "the workspace on show stays";
  ORV_EXPECT_WAIT(WindowWorkspace(w) == 2, 5000);
  EXPECT_EQ(client->WMState(w), 1L);
  EXPECT_EQ(client->WMState(t), 1L);

  const Point cell2 = InCell(2, 45, 33);
  client->ClickAt(cell2.x, cell2.y);
  ORV_ASSERT_WAIT(RootWorkspace() == 2, 5000);
  ORV_ASSERT_WAIT(Managed(w) && client->Viewable(t), 5000);
  // Moved by the miniature's displacement in the cell it landed in.
  EXPECT_EQ(Outer(w), (Rect{200 + static_cast<int>(5 * kScaleX), 200 + static_cast<int>(3 * kScaleY), 300, 200}));
  EXPECT_EQ(Outer(t), (Rect{600, 400, 150, 100}));
}

TEST_F(OverviewTest, DraggingAMiniatureWithinItsCellMovesTheWindow) {
  const Window w = Framed(Placed("nudged", 200, 200, 300, 200));
  const Point m = MiniatureMiddle(*Outer(w));
  const Point from = InCell(0, m.x, m.y), to = InCell(0, m.x + 10, m.y + 6);
  client->Drag(from.x, from.y, to.x, to.y);
  ORV_ASSERT_WAIT(Outer(w) == (Rect{200 + static_cast<int>(10 * kScaleX), 200 + static_cast<int>(6 * kScaleY), 300, 200}), 5000);
  EXPECT_TRUE(Managed(w));
  EXPECT_EQ(WindowWorkspace(w), 0);
}

TEST_F(OverviewTest, ADropOutsideTheOverviewPutsTheCornerAtThePointer) {
  const Window w = Framed(Placed("thrown", 200, 200, 300, 200));
  const Point m = MiniatureMiddle(*Outer(w));
  const Point from = InCell(0, m.x, m.y);
  client->Drag(from.x, from.y, 600, 300);
  ORV_ASSERT_WAIT(Outer(w) == (Rect{600, 300, 300, 200}), 5000);
  ORV_EXPECT_WAIT(Managed(w), 5000);
  EXPECT_EQ(WindowWorkspace(w), 0);
  EXPECT_EQ(client->WMState(w), 1L);
}

TEST_F(OverviewTest, TheCellOnShowShowsTheWindowsPixelsAndHiddenCellsKeepThem) {
  orvtest::WindowSpec red = Placed("red", 200, 200, 300, 200);
  red.background = 0xff0000;
  const Window w = Framed(red);
  const Rect o = *Outer(w);
  const Point inside = MiniatureMiddle(o);
  ORV_ASSERT_WAIT(PixelAt(InCell(0, inside.x, inside.y)) == 0xff0000u, 10000);
  // Its outline is black.
  const int left = static_cast<int>(o.x / kScaleX);
  ORV_EXPECT_WAIT(PixelAt(InCell(0, left, inside.y)) == 0x000000u, 5000);

  // Once hidden, its cell is redrawn from what was cut out.
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 1));
  ORV_ASSERT_WAIT(!client->Viewable(w), 5000);
  ORV_EXPECT_WAIT(PixelAt(InCell(0, 45, 33)) == kIdleRGB, 5000);
  ORV_EXPECT_WAIT(PixelAt(InCell(0, inside.x, inside.y)) == 0xff0000u, 5000);
}

TEST_F(OverviewTest, AWindowLeftOfTheScreenKeepsItsMiniatureInPlaceWhenHidden) {
  // A banner long enough to be grabbed 250 pixels from its left end.
  orvtest::WindowSpec red = Placed("a window dragged half out of the screen", 100, 200, 400, 200);
  red.background = 0xff0000;
  Decor d;
  const Window w = Framed(red, &d);
  ASSERT_TRUE(d.title);
  const auto banner = client->RootGeometry(d.title);
  ASSERT_TRUE(banner && banner->x == 100 && banner->width > 260);
  const Point t{350, Center(d.title).y};
  client->Drag(t.x, t.y, t.x - 300, t.y);
  ORV_ASSERT_WAIT(Outer(w) && Outer(w)->x == -200, 5000);
  // Its box starts at trunc(-200 / 20.48) = -9 and is 19 wide: the cell
  // shows its right part, sampled from the screen's edge, up to x 9.
  const int y = static_cast<int>((200 + 100) / kScaleY);
  ORV_ASSERT_WAIT(PixelAt(InCell(0, 8, y)) == 0xff0000u, 10000);
  ORV_EXPECT_WAIT(PixelAt(InCell(0, 10, y)) == 0x000000u, 5000) << "its outline";
  // Hidden, the piece cut out goes back where it was, not shifted left.
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 1));
  ORV_ASSERT_WAIT(PixelAt(InCell(0, 45, 33)) == kIdleRGB, 5000);
  ORV_EXPECT_WAIT(PixelAt(InCell(0, 8, y)) == 0xff0000u && PixelAt(InCell(0, 2, y)) == 0xff0000u, 5000);
  EXPECT_EQ(PixelAt(InCell(0, 10, y)), 0x000000u);
}

TEST_F(OverviewTest, TwoClicksOnAMiniatureMoveThePointerIntoTheWindow) {
  const Window w = Framed(Placed("target", 300, 200, 300, 200));
  const Window v = Framed(Placed("other", 650, 450, 200, 150));
  PastDoubleClickWindow();
  const Point m = MiniatureMiddle(*Outer(w));
  const Point p = InCell(0, m.x, m.y);
  // Two clicks on different miniatures never count as a double click.
  const Point mv = MiniatureMiddle(*Outer(v));
  const Point pv = InCell(0, mv.x, mv.y);
  client->ClickAt(pv.x, pv.y);
  client->ClickAt(p.x, p.y);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Pointer(), p);
  ORV_EXPECT_WAIT(StackIndex(w) > StackIndex(v), 5000) << "a click raises the window";

  PastDoubleClickWindow();
  client->MovePointer(p.x, p.y);
  client->DoubleClick();
  ORV_ASSERT_WAIT(Pointer() == (Point{310, 210}), 5000);
}

TEST_F(OverviewTest, AWindowDroppedOntoACellByItsBannerOrWithAltGoesThere) {
  Decor d;
  const Window w = Framed(Placed("carried", 300, 200, 300, 200), &d);
  const Window t = Framed(Placed("its dialog", 650, 150, 150, 100, w));
  ASSERT_TRUE(d.title);
  const Point grab = Center(d.title);
  const Point cell2 = InCell(2, 25, 18);
  client->Drag(grab.x, grab.y, cell2.x, cell2.y);
  ORV_ASSERT_WAIT(!client->Viewable(w) && !client->Viewable(t), 5000) << "the transient follows";
  ORV_EXPECT_WAIT(WindowWorkspace(w) == 2, 5000);
  EXPECT_EQ(RootWorkspace(), 0);
  client->ClickAt(cell2.x, cell2.y);
  ORV_ASSERT_WAIT(RootWorkspace() == 2, 5000);
  ORV_ASSERT_WAIT(Managed(w) && client->Viewable(t), 5000);
  EXPECT_EQ(Outer(w), (Rect{300, 200, 300, 200})) << "back where it was before the drag";

  // A transient alone is only put back.
  Decor td = FindDecor(t, true);
  ASSERT_TRUE(td.title);
  const Point tgrab = Center(td.title);
  const Point cell1 = InCell(1, 25, 18);
  client->Drag(tgrab.x, tgrab.y, cell1.x, cell1.y);
  ORV_ASSERT_WAIT(Outer(t) == (Rect{650, 150, 150, 100}), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(t));
  EXPECT_EQ(RootWorkspace(), 2);

  // With Alt_L held, a drag anywhere on the window moves it.
  const Point body = Center(w);
  const Point cell3 = InCell(3, 25, 18);
  client->MovePointer(body.x, body.y);
  client->DrainEvents();
  ASSERT_TRUE(client->KeyDown(XK_Alt_L));
  // The press must find the pointer grabbed: the window under it hears so.
  XEvent left;
  do {
    ASSERT_TRUE(client->WaitForEvent(w, LeaveNotify, &left));
  } while (left.xcrossing.mode != NotifyGrab);
  client->Drag(body.x, body.y, cell3.x, cell3.y);
  ASSERT_TRUE(client->KeyUp(XK_Alt_L));
  ORV_ASSERT_WAIT(!client->Viewable(w) && !client->Viewable(t), 5000);
  ORV_EXPECT_WAIT(WindowWorkspace(w) == 3, 5000);
}

TEST_F(OverviewTest, TheBannerNamesTheWindowUnderThePointer) {
  const Window w = Framed(Placed("a window whose name is much longer than a workspace's", 200, 200, 300, 200));
  const Window o = Ov();
  auto banner = [&]() -> std::optional<Rect> {
    const auto outer = Outer(o);
    if (!outer) return std::nullopt;
    const Window t = FindTitle(*outer, true);
    if (!t) return std::nullopt;
    return client->RootGeometry(t);
  };
  ORV_ASSERT_WAIT(banner().has_value(), 5000);
  const int workspace_width = banner()->width;
  const Point m = MiniatureMiddle(*Outer(w));
  const Point over = InCell(0, m.x, m.y);
  client->MovePointer(over.x - 3, over.y);
  client->MovePointer(over.x, over.y);
  ORV_ASSERT_WAIT(banner() && banner()->width > workspace_width + 100, 5000);
  // Empty space of the cell, then out of it: the workspace's name again.
  const Point empty = InCell(0, 45, 33);
  client->MovePointer(empty.x, empty.y);
  ORV_ASSERT_WAIT(banner() && banner()->width == workspace_width, 5000);
  client->MovePointer(over.x, over.y);
  ORV_ASSERT_WAIT(banner() && banner()->width > workspace_width + 100, 5000);
  client->MovePointer(600, 100);
  ORV_ASSERT_WAIT(banner() && banner()->width == workspace_width, 5000);
}

TEST_F(OverviewTest, TheArrowShowsTheTargetCellDuringADrag) {
  const Window w = Framed(Placed("dragged", 200, 200, 300, 200));
  const Window t = Framed(Placed("its dialog", 600, 400, 150, 100, w));
  const Rect ov = *Outer(Ov());
  // The test theme's arrow is 10 by 10; it stands 10 pixels above the
  // overview, centred over the cell.
  auto arrow_over = [&](int cell) {
    return Rect{ov.x + cell * kCellW + kCellW / 2 - 5, ov.y - 10 - 10, 10, 10};
  };
  const Point m = MiniatureMiddle(*Outer(w));
  const Point from = InCell(0, m.x, m.y);
  client->MovePointer(from.x, from.y);
  client->Press(1);
  for (int i = 1; i <= 5; i++) client->MovePointer(from.x + 2 * i, from.y);
  ORV_EXPECT_WAIT(FindPiece(arrow_over(0), true), 5000) << "over the cell the drag started in";
  const Point cell2 = InCell(2, m.x, m.y);
  client->MovePointer(cell2.x, cell2.y);
  ORV_EXPECT_WAIT(FindPiece(arrow_over(2), true), 5000);
  ORV_EXPECT_WAIT(!client->Viewable(FindPiece(arrow_over(0))), 5000) << "one arrow, moved";
  client->MovePointer(600, 150);
  ORV_EXPECT_WAIT(!FindPiece(arrow_over(2), true), 5000) << "outside the overview: no arrow";
  client->Release(1);
  ORV_ASSERT_WAIT(Outer(w) && Outer(w)->x == 600 && Outer(w)->y == 150, 5000);

  // A transient's miniature shows no arrow over another cell.
  const Point mt = MiniatureMiddle(*Outer(t));
  const Point tf = InCell(0, mt.x, mt.y);
  client->MovePointer(tf.x, tf.y);
  client->Press(1);
  for (int i = 1; i <= 5; i++) client->MovePointer(tf.x + 2 * i, tf.y);
  const Point t2 = InCell(1, mt.x, mt.y);
  client->MovePointer(t2.x, t2.y);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(FindPiece(arrow_over(1), true));
  client->Release(1);
  // At the drop it goes back to its owner's workspace.
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(t));
  EXPECT_EQ(WindowWorkspace(w), 0);
}

// The default theme, three workspaces in use: what a user sees.
class OverviewLookTest : public OverviewTest {
 protected:
  orvtest::WMOptions GetWMOptions() const override { return {}; }
  std::string GetResources() const override {
    std::ifstream in(ORV_SOURCE_DIR "/themes/default/Resources");
    std::stringstream theme;
    theme << in.rdbuf();
    return theme.str() + "ORV.HintEnable: False\nORV.SoundEnable: False\n";
  }
  // The default theme's frame is not the test theme's: ready once a probe
  // is in the normal state.
  void SetUp() override {
    orvtest::WMTest::SetUp();
    if (HasFatalFailure() || !wm) return;
    const Window probe = client->CreateWindow({.x = 50, .y = 50, .width = 60, .height = 40, .name = "probe",
                                               .normal_hints = PositionHints(50, 50, 60, 40)});
    ORV_ASSERT_WAIT(client->WMState(probe) == 1L && client->Viewable(probe), 10000);
    client->Destroy(probe);
  }
};

// The overview's frame fits it: its button column ends within its height
// and its left resize corner lies below the iconify button.
TEST_F(OverviewLookTest, TheFrameFitsTheOverview) {
  const Window ov = Ov();
  ASSERT_NE(ov, None);
  std::optional<Rect> o;
  ORV_ASSERT_WAIT((o = Outer(ov)).has_value() && client->Viewable(ov), 5000);
  const int bottom = o->y + o->height + 2;  // its border included
  int column_end = -1;
  std::optional<Rect> corner;
  ORV_ASSERT_WAIT(([&] {
                    column_end = -1;
                    corner.reset();
                    for (const Piece& p : Pieces()) {
                      if (!p.viewable) continue;
                      if (p.r.x + p.r.width == o->x && p.r.y >= o->y && p.r.y < bottom)
                        column_end = std::max(column_end, p.r.y + p.r.height);
                      if (p.r.x < o->x && p.r.x + p.r.width > o->x && p.r.y > o->y && p.r.y < bottom)
                        corner = p.r;
                    }
                    return column_end > o->y + 40 && corner.has_value();
                  }()),
                  5000)
      << "three buttons and a corner";
  EXPECT_LE(column_end, bottom) << "the buttons stay within the overview";
  EXPECT_GE(corner->y, column_end) << "the corner leaves the iconify button free";
  ASSERT_FALSE(SaveScreenshot("overview-frame").empty());
}

TEST_F(OverviewLookTest, ThreeWorkspacesInUse) {
  auto make = [&](const char* name, int x, int y, int w, int h, unsigned long rgb) {
    orvtest::WindowSpec s = Placed(name, x, y, w, h);
    s.background = rgb;
    return client->CreateWindow(s);
  };
  // The default theme's frame pieces differ from the test theme's: wait for
  // the windows to be viewable and named in the client list instead.
  auto shown = [&](Window w) {
    return client->Viewable(w) && client->WMState(w) == 1L;
  };
  const Window a = make("editor", 120, 120, 420, 300, 0xc8553d);
  const Window b = make("terminal", 600, 200, 320, 260, 0x2e3b48);
  ORV_ASSERT_WAIT(shown(a) && shown(b), 5000);
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 1));
  const Window c = make("mail", 300, 150, 500, 400, 0x4a7f5a);
  ORV_ASSERT_WAIT(shown(c), 5000);
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Right, 2));
  const Window e = make("browser", 80, 90, 860, 560, 0xd9b45a);
  ORV_ASSERT_WAIT(shown(e), 5000);
  // Each workspace shown long enough to be sampled, then back to the first.
  const Point mid_e = MiniatureMiddle({80, 90, 860, 560});
  ORV_ASSERT_WAIT(PixelAt(InCell(2, mid_e.x, mid_e.y)) == 0xd9b45au, 10000);
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Left, 1));
  const Point mid_c = MiniatureMiddle({300, 150, 500, 400});
  ORV_ASSERT_WAIT(PixelAt(InCell(1, mid_c.x, mid_c.y)) == 0x4a7f5au, 10000);
  ASSERT_NO_FATAL_FAILURE(StepTo(XK_Left, 0));
  const Point mid_a = MiniatureMiddle({120, 120, 420, 300});
  ORV_ASSERT_WAIT(PixelAt(InCell(0, mid_a.x, mid_a.y)) == 0xc8553du, 10000);
  // The hidden workspaces keep their pictures.
  ORV_EXPECT_WAIT(PixelAt(InCell(1, mid_c.x, mid_c.y)) == 0x4a7f5au, 5000);
  ORV_EXPECT_WAIT(PixelAt(InCell(2, mid_e.x, mid_e.y)) == 0xd9b45au, 5000);
  client->MovePointer(900, 60);
  // ORV_KEEP_SCREENSHOTS=1 keeps the picture for a look.
  const std::string path = SaveScreenshot("overview-three-workspaces");
  ASSERT_FALSE(path.empty());
  if (getenv("ORV_KEEP_SCREENSHOTS")) {
    printf("screenshot: %s\n", path.c_str());
    home->Keep();
  }
}

}  // namespace
}  // namespace wmtest
