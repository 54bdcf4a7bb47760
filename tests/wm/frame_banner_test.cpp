// Frames and title banners against the real window manager: the banner
// slide, its pieces and shapes, and a server without SHAPE.
#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/extensions/shape.h>

namespace wmtest {
namespace {

class Banner : public WindowsTest {
 protected:
  // A managed window at a program position; waits for its frame.
  Window Place(int x, int y, unsigned w, unsigned h, const std::string& name) {
    const Window win = client->CreateWindow({.x = x, .y = y, .width = w, .height = h, .name = name,
                                             .normal_hints = PositionHints(x, y, w, h)});
    EXPECT_TRUE(orvtest::WaitFor([&] { return Managed(win); }));
    return win;
  }
  int TitleX(Window title) {
    auto g = client->RootGeometry(title);
    return g ? g->x : -1;
  }
  // Bounding rectangles of a window's shape, read from the real server.
  int ShapeRects(Window w) {
    Display* dpy = XOpenDisplay(server->DirectDisplayName().c_str());
    if (!dpy) return -1;
    int count = 0, ordering = 0;
    XRectangle* r = XShapeGetRectangles(dpy, w, ShapeBounding, &count, &ordering);
    if (r) XFree(r);
    XCloseDisplay(dpy);
    return count;
  }
};

TEST_F(Banner, AloneItStaysAtTheLeftEnd) {
  const Window a = Place(100, 200, 400, 200, "alone");
  EXPECT_EQ(TitleX(FindTitle(*Outer(a))), 100);
}

TEST_F(Banner, SlidesInStepsOutFromUnderAWindowAbove) {
  const Window a = Place(100, 200, 400, 200, "below");
  const Window title = FindTitle(*Outer(a));
  ASSERT_TRUE(title);
  client->SelectInput(title, StructureNotifyMask);
  client->DrainEvents();
  // Covers columns 50..249 of the banner's rows.
  const Window b = Place(50, 150, 200, 100, "above");
  ORV_ASSERT_WAIT(TitleX(title) == 250, 5000);
  // It slides: column after column towards 250, never back, and through
  // columns on the way (however many steps a loaded machine lets it make).
  std::vector<int> columns;
  XEvent ev;
  while (client->WaitForEvent(title, ConfigureNotify, &ev, orvtest::Ms(200))) columns.push_back(ev.xconfigure.x);
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(columns.back(), 250);
  EXPECT_TRUE(std::is_sorted(columns.begin(), columns.end())) << ::testing::PrintToString(columns);
  EXPECT_GE(columns.front(), 100);
  EXPECT_TRUE(std::any_of(columns.begin(), columns.end(), [](int x) { return x > 100 && x < 250; }))
      << "no column between: " << ::testing::PrintToString(columns);

  // Once the window above goes, the banner comes back to the left end.
  client->Destroy(b);
  ORV_EXPECT_WAIT(TitleX(title) == 100, 5000);
}

TEST_F(Banner, CoverageCases) {
  struct Row {
    const char* what;
    std::vector<Rect> above;  // windows above, at program positions, lowest first
    int target;  // expected banner x of the window below at 100, 200, 400 wide
  } rows[] = {
      // Without the spanning one ignored, nothing would be free and the
      // banner would stay at 100.
      {"covering the whole top edge does not push it", {{50, 150, 200, 40}, {95, 150, 500, 100}}, 250},
      {"right part covered: it stays left", {{350, 150, 300, 100}}, 100},
      {"middle covered: the longer free stretch wins", {{150, 150, 100, 100}}, 250},
      {"rows apart: no effect", {{50, 300, 200, 100}}, 100},
  };
  for (const Row& r : rows) {
    const Window a = Place(100, 200, 400, 200, "below");
    const Window title = FindTitle(*Outer(a));
    std::vector<Window> above;
    for (const Rect& b : r.above) above.push_back(Place(b.x, b.y, b.width, b.height, "above"));
    ORV_EXPECT_WAIT(TitleX(title) == r.target, 5000) << r.what;
    // Settled: it stays there.
    client->Sync();
    EXPECT_EQ(TitleX(title), r.target) << r.what;
    for (Window b : above) client->Destroy(b);
    client->Destroy(a);
    ORV_ASSERT_WAIT(DecorationCount() == 0u, 5000);
  }
}

TEST_F(Banner, WiderThanItsClientItStaysAtTheLeftEdge) {
  const Window a = Place(300, 300, 40, 100, "a name far wider than its narrow client window");
  const Window title = FindTitle(*Outer(a));
  ASSERT_TRUE(title);
  EXPECT_GT(client->RootGeometry(title)->width, 40);
  EXPECT_EQ(TitleX(title), 300);
  // Even with a window above covering its left part.
  Place(250, 250, 70, 100, "x");
  client->Sync();
  ORV_EXPECT_WAIT(TitleX(title) == 300, 2000);
}

TEST_F(Banner, PiecesShapesAndStates) {
  // Pointer away from it: drawn up, not selected.
  client->MovePointer(1000, 700);
  const Window a = Place(100, 200, 300, 150, "pieces");
  const Window title = FindTitle(*Outer(a));
  auto img = orvtest::Capture(client->dpy(), title);
  ASSERT_TRUE(img);
  EXPECT_GT(img->Count(kTitleRGB), 0u);
  EXPECT_EQ(img->Count(kSelectedRGB), 0u);
  EXPECT_GT(img->Count(0x000000), 10u) << "its text, in the title font colour";
  // Whole pieces: left + n middles + right, n rounded up.
  EXPECT_EQ((img->width - kLeftW - kRightW) % kMiddleW, 0);
  // Masks cut the transparent corner pixel of the buttons and of the left end.
  EXPECT_GT(ShapeRects(FindPiece(Layout(100, 200, 300, 150).close)), 1);
  EXPECT_GT(ShapeRects(title), 1);

  // The pointer in the window gives it the focus: drawn selected.
  client->MovePointer(200, 300);
  ORV_EXPECT_WAIT(client->Focus() == a, 5000);
  ORV_EXPECT_WAIT(orvtest::Capture(client->dpy(), title)->Count(kSelectedRGB) > 0, 5000);

  // Sent to the bar with its button: the banner stays, in the bar pieces.
  const Rect to_bar = Layout(100, 200, 300, 150).to_bar;
  client->ClickAt(to_bar.x + to_bar.width / 2, to_bar.y + to_bar.height / 2);
  ORV_ASSERT_WAIT(!client->Viewable(a), 5000);
  ORV_EXPECT_WAIT(client->Viewable(title) &&
                      orvtest::Capture(client->dpy(), title)->Count(kBarRGB) > 0, 5000);
}

// Counts the shape changes of one window, seen from a connection of its own.
class ShapeWatch {
 public:
  ShapeWatch(const std::string& display, Window w) : dpy_(XOpenDisplay(display.c_str())) {
    int error_base = 0;
    if (!dpy_ || !XShapeQueryExtension(dpy_, &event_base_, &error_base)) return;
    XShapeSelectInput(dpy_, w, ShapeNotifyMask);
    XSync(dpy_, False);
  }
  ~ShapeWatch() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool Ok() const { return dpy_ && event_base_ >= 0; }
  // The changes so far; what the server has sent is read first.
  int Count() {
    XSync(dpy_, False);
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type == event_base_ + ShapeNotify) count_++;
    }
    return count_;
  }

 private:
  Display* dpy_;
  int event_base_ = -1;
  int count_ = 0;
};

TEST_F(Banner, AChangeOfStateKeepsTheOutline) {
  // Every state of the test theme's banner has the same outline.
  client->MovePointer(1000, 700);
  const Window a = Place(100, 200, 300, 150, "outline");
  const Window title = FindTitle(*Outer(a));
  ASSERT_TRUE(title);
  ShapeWatch watch(server->DirectDisplayName(), title);
  ASSERT_TRUE(watch.Ok());
  const Window b = Place(600, 400, 200, 100, "other");
  client->MovePointer(200, 300);
  ORV_EXPECT_WAIT(orvtest::Capture(client->dpy(), title)->Count(kSelectedRGB) > 0, 5000);
  client->MovePointer(700, 450);
  ORV_EXPECT_WAIT(client->Focus() == b, 5000);
  ORV_EXPECT_WAIT(orvtest::Capture(client->dpy(), title)->Count(kSelectedRGB) == 0, 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(watch.Count(), 0) << "drawn anew, shaped once";
  EXPECT_GT(ShapeRects(title), 1);

  // A longer name makes a wider banner, with an outline of its own.
  const int width = client->RootGeometry(title)->width;
  client->SetName(a, "a much longer name than the one it had");
  ORV_EXPECT_WAIT(client->RootGeometry(title)->width > width, 5000);
  EXPECT_GT(watch.Count(), 0);
}

// A theme whose selected banner has an outline of its own: its left end is
// not cut.
class BannerOwnSelectedOutline : public Banner {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    Banner::PrepareHome(h);
    ASSERT_TRUE(Write(h.File("theme") + "/ORV_WinIcons/ORV_title_selected_G.xpm",
                      Xpm(kLeftW, kTitleH, Hex(kSelectedRGB), false)));
  }
};

TEST_F(BannerOwnSelectedOutline, TakesTheOutlineOfItsState) {
  client->MovePointer(1000, 700);
  const Window a = Place(100, 200, 300, 150, "outline");
  const Window title = FindTitle(*Outer(a));
  ASSERT_TRUE(title);
  const Window b = Place(600, 400, 200, 100, "other");
  EXPECT_GT(ShapeRects(title), 1) << "up: the cut corner";
  client->MovePointer(200, 300);
  ORV_EXPECT_WAIT(ShapeRects(title) == 1, 5000) << "selected: a plain rectangle";
  client->MovePointer(700, 450);
  ORV_EXPECT_WAIT(client->Focus() == b, 5000);
  ORV_EXPECT_WAIT(ShapeRects(title) > 1, 5000) << "up again";
}

class NoShape : public WithoutShape<WindowsTest> {};

TEST_F(NoShape, RectangularButtonsAndAWhiteBannerWithItsText) {
  const Window a = client->CreateWindow({.width = 300, .height = 150, .name = "plain"});
  ORV_ASSERT_WAIT(Managed(a), 5000);
  const Rect o = *Outer(a);
  const Window title = FindTitle(o);
  auto img = orvtest::Capture(client->dpy(), title);
  ASSERT_TRUE(img);
  const size_t white = img->Count(0xffffff);
  EXPECT_GT(white, img->pixels.size() / 2) << "white box";
  EXPECT_GT(white, 0u);
  EXPECT_LT(white, img->pixels.size()) << "with its text";
  EXPECT_EQ(img->Count(kTitleRGB), 0u) << "no banner pieces";

  Display* direct = XOpenDisplay(server->DirectDisplayName().c_str());
  ASSERT_TRUE(direct);
  int count = 0, ordering = 0;
  XRectangle* r =
      XShapeGetRectangles(direct, FindPiece(Layout(o.x, o.y, o.width, o.height).close), ShapeBounding,
                          &count, &ordering);
  EXPECT_EQ(count, 1) << "a rectangular button";
  if (r) XFree(r);
  XCloseDisplay(direct);

  bool noted = false;
  for (const std::string& line : ErrorLog())
    noted = noted || line.find("SHAPE EXTENSION NOT SUPPORTED") != std::string::npos;
  EXPECT_TRUE(noted);
}

}  // namespace
}  // namespace wmtest
