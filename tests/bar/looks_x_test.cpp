// The bar and an icon column with the default theme, for a person to look
// at (ORV_SHOT_DIR keeps the screenshots): its fonts give the bar, the
// tooltip and the icon column their sizes.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <cstdlib>

namespace bartest {
namespace {

// Helvetica 12 of xfonts-75dpi: 11 + 3 + 5 for the bar and the tooltip.
constexpr int kDefaultBarH = 19;
// The default theme's icon.
constexpr int kDefaultIcon = 48;

class DefaultLooks : public BarTest {
 protected:
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o;
    o.theme_dir = ORV_SOURCE_DIR "/themes/default";
    return o;
  }
  std::string GetResources() const override {
    return DefaultThemeResources() + "ORV.HintEnable: False\nORV.SoundEnable: False\n";
  }
  // The default theme's frame differs from the test theme's: wait for the
  // client alone.
  Window Shown(const std::string& name, int x, int y, int w, int h) {
    const Window win = client->CreateWindow(
        {.x = x, .y = y, .width = static_cast<unsigned>(w), .height = static_cast<unsigned>(h), .name = name,
         .normal_hints = PositionHints(x, y, w, h)});
    EXPECT_TRUE(orvtest::WaitFor([&] { return client->WMState(win) == 1L && client->Viewable(win); }));
    return win;
  }
  // The test theme's frame is not this one's: ready once a probe is managed.
  void SetUp() override {
    orvtest::WMTest::SetUp();
    if (HasFatalFailure() || !wm) return;
    const Window probe = Shown("probe", 50, 50, 60, 40);
    client->Destroy(probe);
    // The overview, a managed window here, keeps the first cell.
    ORV_ASSERT_WAIT(ShownCells().size() == 1u, 5000);
  }
  int BarHeight() const override { return kDefaultBarH; }
  int TipHeight() const override { return kDefaultBarH; }
};

TEST_F(DefaultLooks, BarAndIconColumn) {
  ASSERT_NE(Bar(), None);
  const Window editor = Shown("editor - notes.txt", 220, 120, 420, 260);
  Shown("terminal", 480, 260, 380, 220);
  std::vector<Window> iconic;
  for (const char* name : {"mail", "calendar", "music", "a window with a rather long name"})
    iconic.push_back(Shown(name, 300, 420, 200, 120));
  for (Window w : iconic) Iconify(w);
  ORV_ASSERT_WAIT(ShownCells().size() == 7u, 5000);
  const int top = kDefaultBarH + 10;
  for (int i = 0; i < 4; i++)
    ORV_ASSERT_WAIT(IconAt(10, top + i * (kDefaultIcon + 5), kDefaultIcon, kDefaultIcon).has_value(), 5000)
        << "icon " << i;
  // The editor focused (its cell pressed), the start-up message gone, and
  // the pointer over the second icon, with its tooltip.
  const Rect o = *Outer(editor);
  client->MovePointer(o.x + 100, o.y + 100);
  ORV_ASSERT_WAIT(client->Focus() == editor, 5000);
  auto status_shown = [&] {
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.width == 400) return true;
    return false;
  };
  ORV_ASSERT_WAIT(!status_shown(), 5000);
  client->MovePointer(30, top + kDefaultIcon + 5 + 20);
  ORV_ASSERT_WAIT(Tooltip().has_value(), 3000);
  EXPECT_EQ(Tooltip()->y, top + kDefaultIcon + 5 + 30);
  EXPECT_FALSE(Shot("default-bar-and-icons").empty());

  // The bar dragged into the lower half: the icons stand on it.
  const Point c = CellCenter(Command(1));
  client->Drag(c.x, c.y, c.x, c.y + 600, 1, 10);
  ORV_ASSERT_WAIT(BarGeo().y == 600, 5000);
  const int base = 600 - kDefaultBarH + 10;
  ORV_ASSERT_WAIT(IconAt(10, base - kDefaultIcon, kDefaultIcon, kDefaultIcon).has_value(), 5000);
  client->MovePointer(700, 100);
  ORV_ASSERT_WAIT(!Tooltip(), 3000);
  EXPECT_FALSE(Shot("default-bar-moved").empty());
}

// What looks like the desktop around a launch icon on the first workspace
// is the desktop on every workspace: no part of an icon is drawn in the
// colour of one background and stands out on the others.
TEST_F(DefaultLooks, LaunchIconsShowEachWorkspacesDesktopAroundThem) {
  std::vector<Piece> icons;
  for (const Piece& p : Pieces())
    if (p.viewable && p.r.width == kDefaultIcon && p.r.height == kDefaultIcon && p.r.x == kScreenW - 64)
      icons.push_back(p);
  ASSERT_EQ(icons.size(), 2u) << "the terminal and the calculator";
  auto close = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 8) return false;
    return true;
  };
  // The icon as shown, and the desktop behind it (the icon taken off a moment).
  struct Look {
    orvtest::Image shown, desktop;
  };
  auto look = [&](const Piece& icon) -> std::optional<Look> {
    const Rect& r = icon.r;
    auto shown = orvtest::Capture(client->dpy(), client->Root(), r.x, r.y, r.width, r.height);
    client->Unmap(icon.w);
    auto desktop = orvtest::Capture(client->dpy(), client->Root(), r.x, r.y, r.width, r.height);
    client->Map(icon.w);
    if (!shown || !desktop) return std::nullopt;
    return Look{*shown, *desktop};
  };
  auto workspace = [&] {
    const std::vector<long> v = client->GetLongs(client->Root(), "_WIN_WORKSPACE");
    return v.empty() ? -1L : v[0];
  };
  std::vector<std::vector<Look>> looks;  // by workspace, by icon
  for (long ws = 0; ws < 4; ws++) {
    if (ws > 0) {
      client->MovePointer(600, 400);
      ASSERT_TRUE(client->KeyDown(XK_Alt_L));
      ASSERT_TRUE(client->Key(XK_Right));
      ASSERT_TRUE(client->KeyUp(XK_Alt_L));
      ORV_ASSERT_WAIT(workspace() == ws && PointerFree(), 5000);
      ASSERT_TRUE(SyncWithWM());
    }
    looks.emplace_back();
    for (const Piece& icon : icons) {
      auto l = look(icon);
      ASSERT_TRUE(l);
      looks.back().push_back(*l);
    }
  }
  for (size_t i = 0; i < icons.size(); i++) {
    SCOPED_TRACE(i);
    // From the edges inwards, the pixels that blend into the first desktop.
    const Look& first = looks[0][i];
    const int w = first.shown.width, h = first.shown.height;
    std::vector<char> seen(static_cast<size_t>(w * h), 0);
    std::vector<std::pair<int, int>> todo;
    for (int x = 0; x < w; x++) todo.insert(todo.end(), {{x, 0}, {x, h - 1}});
    for (int y = 0; y < h; y++) todo.insert(todo.end(), {{0, y}, {w - 1, y}});
    std::vector<std::pair<int, int>> blend;
    while (!todo.empty()) {
      const auto [x, y] = todo.back();
      todo.pop_back();
      if (x < 0 || y < 0 || x >= w || y >= h || seen[static_cast<size_t>(y * w + x)]) continue;
      seen[static_cast<size_t>(y * w + x)] = 1;
      if (!close(first.shown.At(x, y), first.desktop.At(x, y))) continue;
      blend.emplace_back(x, y);
      todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
    }
    for (size_t ws = 1; ws < looks.size(); ws++) {
      const Look& other = looks[ws][i];
      int stray = 0;
      for (const auto& [x, y] : blend)
        if (!close(other.shown.At(x, y), other.desktop.At(x, y))) stray++;
      EXPECT_EQ(stray, 0) << "pixels that stand out on workspace " << ws;
    }
  }
  EXPECT_FALSE(Shot("default-launch-icons-workspace-3").empty());
}

}  // namespace
}  // namespace bartest
