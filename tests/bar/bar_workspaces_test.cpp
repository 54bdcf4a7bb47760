// What the bar and the icons show as the workspace on show changes: a
// window on the bar keeps only its banner, on its own workspace; icons show
// only on theirs; a cell of a window on every workspace switches nothing.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <X11/keysym.h>

namespace bartest {
namespace {

class BarWorkspaces : public BarTest {
 protected:
  bool ShareServer() const override { return true; }

  long RootWorkspace() const {
    const std::vector<long> v = client->GetLongs(client->Root(), "_WIN_WORKSPACE");
    return v.empty() ? -1L : v[0];
  }
  // Alt_L with an arrow, as a user steps through the workspaces.
  void Step(KeySym arrow, long to) {
    client->MovePointer(900, 700);
    ASSERT_TRUE(client->KeyDown(XK_Alt_L));
    ASSERT_TRUE(client->Key(arrow));
    ASSERT_TRUE(client->KeyUp(XK_Alt_L));
    ORV_ASSERT_WAIT(RootWorkspace() == to, 5000);
    ORV_ASSERT_WAIT(PointerFree(), 5000);
    ASSERT_TRUE(SyncWithWM());
  }
};

TEST_F(BarWorkspaces, AWindowOnTheBarKeepsOnlyItsBannerOnItsWorkspace) {
  Decor d;
  const Window w = Framed(Placed("on the bar", 300, 300, 200, 150), &d);
  const Point b = Center(d.to_bar);
  client->ClickAt(b.x, b.y);
  ORV_ASSERT_WAIT(!client->Viewable(w), 5000);
  const Window banner = d.title;
  auto only_banner = [&] {
    if (!client->Viewable(banner) || client->Viewable(w)) return false;
    for (Window p : {d.close, d.to_bar, d.iconify, d.left, d.right})
      if (client->Viewable(p)) return false;
    return true;
  };
  ORV_ASSERT_WAIT(only_banner(), 5000);
  ASSERT_NO_FATAL_FAILURE(Step(XK_Right, 1));
  ORV_EXPECT_WAIT(!client->Viewable(banner), 5000) << "the banner goes with its workspace";
  ASSERT_NO_FATAL_FAILURE(Step(XK_Left, 0));
  ORV_EXPECT_WAIT(only_banner(), 5000) << "and comes back with it, alone";
}

TEST_F(BarWorkspaces, IconsShowOnlyOnTheirWindowsWorkspace) {
  const Window w = Framed(Placed("iconic", 300, 300, 200, 150));
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w) && IconAt(10, kIconsTop).has_value(), 5000);
  ASSERT_NO_FATAL_FAILURE(Step(XK_Right, 1));
  ORV_EXPECT_WAIT(Icons().empty(), 5000);
  ASSERT_NO_FATAL_FAILURE(Step(XK_Left, 0));
  ORV_EXPECT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  EXPECT_TRUE(Iconic(w));
}

TEST_F(BarWorkspaces, TheCellOfAWindowOnEveryWorkspaceSwitchesNothing) {
  Decor d;
  const Window all = Framed(Placed("everywhere", 300, 300, 200, 150), &d);
  const Point t = Center(d.title);
  client->ClickAt(t.x, t.y, 2);  // the middle button: on every workspace
  ASSERT_TRUE(SyncWithWM());
  PastDoubleClickWindow();
  ASSERT_NO_FATAL_FAILURE(Step(XK_Right, 1));
  ORV_ASSERT_WAIT(Managed(all), 5000);
  ORV_ASSERT_WAIT(ShownCells().size() == 1u, 5000);
  const Point cell = CellCenter(ShownCells()[0]);
  client->ClickAt(cell.x, cell.y);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(RootWorkspace(), 1L);
  EXPECT_TRUE(Managed(all));
}

// The overview managed as a client, with its cell on the bar.
class OverviewOnTheBar : public BarWorkspaces {
 protected:
  std::string GetResources() const override { return WindowsTest::GetResources(); }
};

// Hovering a miniature shows that window's name in the overview's banner
// only: the overview's cell on the bar keeps the overview's own name, also
// when the bar is laid out during the hover.
TEST_F(OverviewOnTheBar, AHoveredNameStaysInTheOverviewsBanner) {
  const Window o = Overview();
  ASSERT_NE(o, None);
  const std::string own = client->WMName(o).value_or("");
  const Window hovered = Framed(Placed("hovered", 400, 300, 200, 150));
  // The middle of its miniature in the first cell.
  const std::vector<Window> cells = client->Children(o);
  ASSERT_FALSE(cells.empty());
  const auto cell = client->RootGeometry(cells[0]);
  ASSERT_TRUE(cell && cell->width > 0 && cell->height > 0);
  const Rect outer = *Outer(hovered);
  client->MovePointer(cell->x + (outer.x + outer.width / 2) * cell->width / kScreenW,
                      cell->y + (outer.y + outer.height / 2) * cell->height / kScreenH);
  ASSERT_TRUE(SyncWithWM());
  // A new window lays the bar out while the pointer stays on the miniature.
  Framed(Placed("another", 100, 500, 150, 100));
  ORV_ASSERT_WAIT(ShownCells().size() == 3u, 5000);
  ASSERT_TRUE(SyncWithWM());
  bool found = false;
  for (const Cell& c : ShownCells()) found = found || CellShows(c, own);
  EXPECT_TRUE(found) << "no cell shows " << own;
}

}  // namespace
}  // namespace bartest
