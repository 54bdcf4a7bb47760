// Icons of the real window manager: iconifying by the button and by the
// client's own request, the column layout, restoring by a click or F17,
// dragging an icon, the client's pictures and their fallbacks, transients,
// and painting without SHAPE.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <X11/keysym.h>

namespace bartest {
namespace {

class IconsX : public BarTest {
 protected:
  bool ShareServer() const override { return true; }
  bool StartWMInSetUp() const override { return false; }
  void SetUp() override {
    BarTest::SetUp();
    if (HasFatalFailure()) return;
    GiveF17AKey();
    ASSERT_NO_FATAL_FAILURE(StartWM());
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
  }

  Window Named(const std::string& name, int x = 300, int y = 300, int w = 200, int h = 150) {
    return Framed(Placed(name, x, y, w, h));
  }
  // The y of the n-th icon of the column of default icons.
  static int Row(int n) { return kIconsTop + n * (kIconSide + 5); }
  void ClickIcon(int x, int y, unsigned button = 1) { client->ClickAt(x + 5, y + 5, button); }
  bool NoPieceViewable(Window w) const {
    const Rect o = *Outer(w);
    return !FindTitle(o, true) && !FindPiece(Layout(o.x, o.y, o.width, o.height).close, true);
  }
};

TEST_F(IconsX, IconifyButtonGivesTheIconAndAClickRestores) {
  Decor d;
  const Window w = Framed(Placed("buttoned", 300, 300, 200, 150), &d);
  const Window other = Named("other", 500, 400);
  const Point b = Center(d.iconify);
  client->ClickAt(b.x, b.y);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value(), 5000);
  EXPECT_TRUE(NoPieceViewable(w)) << Describe(w);
  // Icons live below every window.
  Window icon = None;
  for (const Piece& p : Icons())
    if (p.r.x == 10 && p.r.y == Row(0)) icon = p.w;
  EXPECT_LT(StackIndex(icon), StackIndex(other));

  ClickIcon(10, Row(0));
  ORV_ASSERT_WAIT(Managed(w), 5000);
  ORV_EXPECT_WAIT(Icons().empty(), 5000);
  EXPECT_GT(StackIndex(w), StackIndex(other)) << "a primary click raises the window";
}

// Iconified and restored at once: the restore is handled before the
// notification of the iconify's own unmap, which must not withdraw the
// window it finds mapped again.
TEST_F(IconsX, ARestoreAskedAtOnceKeepsTheWindow) {
  const Window w = Named("at once");
  Iconify(w);
  Restore(w);
  ASSERT_TRUE(SyncWithWM());
  ORV_EXPECT_WAIT(Managed(w), 5000) << Describe(w);
  EXPECT_EQ(client->WMState(w), 1L);
}

TEST_F(IconsX, ClientRequestIconifiesIntoAColumn) {
  const Window a = Named("first");
  const Window b = Named("second", 350, 320);
  Iconify(a);
  ORV_ASSERT_WAIT(Iconic(a), 5000);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value(), 5000);
  // Asking again changes nothing.
  Iconify(a);
  Iconify(b);
  ORV_ASSERT_WAIT(Iconic(b), 5000);
  ORV_ASSERT_WAIT(IconAt(10, Row(1)).has_value(), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Icons().size(), 2u);

  // Restoring the first moves the second up.
  Restore(a);
  ORV_ASSERT_WAIT(Managed(a), 5000);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value() && Icons().size() == 1u, 5000);
  // A restore of a normal window changes nothing either.
  Restore(a);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(Managed(a));
  EXPECT_EQ(client->WMState(b), 3L);

  // An iconic window that goes away leaves the column without a gap.
  Iconify(a);
  ORV_ASSERT_WAIT(IconAt(10, Row(1)).has_value(), 5000);
  client->Destroy(b);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value() && Icons().size() == 1u, 5000);
}

TEST_F(IconsX, ADraggedIconStaysWhereItWasDropped) {
  const Window a = Named("dragged");
  const Window b = Named("laid out", 320, 320);
  Iconify(a);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value(), 5000);
  Iconify(b);
  ORV_ASSERT_WAIT(IconAt(10, Row(1)).has_value(), 5000);

  client->Drag(20, Row(0) + 10, 220, Row(0) + 160, 1, 10);
  ORV_ASSERT_WAIT(IconAt(210, Row(0) + 150).has_value(), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(client->WMState(a), 3L) << "a drag does not restore";

  // The layout leaves it alone: a third icon goes below the second, which
  // moved up into the first place.
  const Window c = Named("third", 340, 340);
  Iconify(c);
  ORV_ASSERT_WAIT(Iconic(c), 5000);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value() && IconAt(10, Row(1)).has_value(), 5000);
  EXPECT_TRUE(IconAt(210, Row(0) + 150).has_value());

  // Restored and iconified again, it comes back to where it was dropped.
  PastDoubleClickWindow();
  ClickIcon(210, Row(0) + 150);
  ORV_ASSERT_WAIT(Managed(a), 5000);
  Iconify(a);
  ORV_ASSERT_WAIT(Iconic(a), 5000);
  ORV_EXPECT_WAIT(IconAt(210, Row(0) + 150).has_value(), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Icons().size(), 3u);

  // New window-manager hints rebuild the icon, and the layout takes it back.
  XWMHints h{};
  h.flags = InputHint;
  h.input = True;
  client->SetWMHints(a, h);
  ORV_EXPECT_WAIT(IconAt(10, Row(2)).has_value() && !IconAt(210, Row(0) + 150), 5000);
  EXPECT_EQ(client->WMState(a), 3L);
}

TEST_F(IconsX, SmallMovesClickAndTheSecondaryButtonMustEndOnTheIcon) {
  const Window w = Named("clicked");
  Iconify(w);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value(), 5000);
  // Let go 50 pixels away: nothing.
  client->Drag(20, Row(0) + 10, 70, Row(0) + 10, 3, 5);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(client->WMState(w), 3L);
  EXPECT_TRUE(IconAt(10, Row(0)).has_value()) << "only the primary button drags";
  // Less than 4 pixels with the primary button: a click.
  PastDoubleClickWindow();
  client->Drag(20, Row(0) + 10, 23, Row(0) + 13, 1, 3);
  ORV_ASSERT_WAIT(Managed(w), 5000);
  // The secondary button let go on the icon restores as well.
  Iconify(w);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value(), 5000);
  PastDoubleClickWindow();
  ClickIcon(10, Row(0), 3);
  ORV_ASSERT_WAIT(Managed(w), 5000);
}

TEST_F(IconsX, TooltipAndF17OverAnIcon) {
  orvtest::WindowSpec ws = Placed("tipped", 300, 300, 200, 150);
  ws.icon_name = "tip";
  const Window w = Framed(ws);
  Iconify(w);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value(), 5000);
  client->MovePointer(20, Row(0) + 10);
  ORV_ASSERT_WAIT(Tooltip().has_value(), 3000);
  EXPECT_EQ(*Tooltip(), (Rect{30, Row(0) + 20, TipWidth("tip"), kTipH}));
  ASSERT_TRUE(client->Key(XK_F17));
  ORV_ASSERT_WAIT(Managed(w), 5000);
  ORV_EXPECT_WAIT(!Tooltip(), 3000) << "restoring hides it";
}

TEST_F(IconsX, TransientsGoAndComeBackWithTheirOwner) {
  const Window owner = Named("owner");
  const Window t = Framed(Placed("transient", 350, 350, 120, 80, owner));
  ASSERT_TRUE(FramedAt(t, true));
  Iconify(owner);
  ORV_ASSERT_WAIT(Iconic(owner), 5000);
  ORV_ASSERT_WAIT(client->WMState(t) == 3L && !client->Viewable(t), 5000);
  ORV_EXPECT_WAIT(NoPieceViewable(t), 5000);
  EXPECT_EQ(Icons().size(), 1u) << "a transient has no icon";
  Restore(owner);
  ORV_ASSERT_WAIT(Managed(owner), 5000);
  ORV_EXPECT_WAIT(client->Viewable(t) && FramedAt(t, true), 5000);
}

TEST_F(IconsX, AWindowThatStartsIconic) {
  orvtest::WindowSpec ws = Placed("sleepy", 300, 300, 200, 150);
  XWMHints h{};
  h.flags = StateHint;
  h.initial_state = IconicState;
  ws.wm_hints = h;
  const Window w = client->CreateWindow(ws);
  ORV_ASSERT_WAIT(client->WMState(w) == 3L, 5000);
  ORV_ASSERT_WAIT(IconAt(10, Row(0)).has_value(), 5000);
  EXPECT_FALSE(client->Viewable(w));
  ClickIcon(10, Row(0));
  ORV_ASSERT_WAIT(Managed(w), 5000);
}

// The picture: the client's pixmap cut to 160 and to its mask, its own
// window, and the fallbacks when they cannot be read.
TEST_F(IconsX, TheClientsPicturesAndTheirFallbacks) {
  Display* dpy = client->dpy();
  const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  auto pixmap = [&](int w, int h, int d) { return XCreatePixmap(dpy, client->Root(), w, h, d); };
  const Pixmap gone = pixmap(10, 10, depth);
  XFreePixmap(dpy, gone);
  const Window own = client->CreateWindow({.x = 0, .y = 0, .width = 40, .height = 36, .name = std::nullopt,
                                           .wm_class = std::nullopt, .map = false});
  struct Picture {
    const char* name;
    Pixmap pixmap, mask;
    Window icon_window;
    int w, h;
    bool own_window;
    int failures;  // "Cannot create icon : bad pixmaps"
    int refusals;  // an icon window that is no window of the client's
  } pictures[] = {
      {"wide pixmap", pixmap(300, 40, depth), None, None, 160, 40, false, 0, 0},
      {"masked pixmap", pixmap(64, 64, depth), pixmap(48, 32, 1), None, 48, 32, false, 0, 0},
      {"a bitmap", pixmap(24, 24, 1), None, None, 24, 24, false, 0, 0},
      {"bad pixmap, own window", gone, None, own, 40, 36, true, 1, 0},
      {"neither", gone, None, gone, kIconSide, kIconSide, false, 1, 1},
  };
  client->Sync();
  AllowError("Cannot create icon : bad pixmaps");
  AllowError("message repeated");
  AllowError("is not its own: ignored");
  size_t logged = 0, refused = 0;
  for (const Picture& r : pictures) {
    SCOPED_TRACE(r.name);
    orvtest::WindowSpec ws = Placed(r.name, 300, 300, 200, 150);
    XWMHints h{};
    h.flags = IconPixmapHint | (r.mask ? IconMaskHint : 0) | (r.icon_window ? IconWindowHint : 0);
    h.icon_pixmap = r.pixmap;
    h.icon_mask = r.mask;
    h.icon_window = r.icon_window;
    ws.wm_hints = h;
    const Window w = Framed(ws);
    Iconify(w);
    ORV_ASSERT_WAIT(Iconic(w), 5000);
    if (r.own_window) {
      ORV_ASSERT_WAIT(client->Viewable(own), 5000);
      EXPECT_EQ(Geo(own), (Rect{10, Row(0), r.w, r.h}));
      EXPECT_EQ(client->Parent(own), client->Root());
    } else {
      ORV_ASSERT_WAIT(IconAt(10, Row(0), r.w, r.h).has_value(), 5000) << r.w << "x" << r.h;
    }
    // A failure repeated at once shows as a count once another line follows.
    const size_t failures = home->Logged("Cannot create icon : bad pixmaps");
    const size_t refusals = home->Logged("is not its own");
    EXPECT_EQ(failures - logged, static_cast<size_t>(r.failures));
    EXPECT_EQ(refusals - refused, static_cast<size_t>(r.refusals));
    logged = failures;
    refused = refusals;
    Restore(w);
    ORV_ASSERT_WAIT(Managed(w), 5000);
    if (r.own_window) {
      ORV_EXPECT_WAIT(!client->Viewable(own), 5000);
    }
    client->Destroy(w);
  }
}

// A window that brings no picture of its own gets the launchers'
// application icon for its title, or else the default icon.
class AppIconX : public IconsX {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(IconsX::PrepareHome(h));
    ASSERT_TRUE(h.Write("theme/ORV_AppIcons/appicons.info", "C calc ORV_AppIcons/calc.xpm\n"));
    ASSERT_TRUE(Write(h.File("theme/ORV_AppIcons/calc.xpm"), Xpm(24, 20, "#e0a040", true)));
  }
};

TEST_F(AppIconX, TheApplicationIconForItsTitle) {
  const Window calc = Named("my calc");
  const Window other = Named("other", 320, 320);
  Iconify(calc);
  ORV_ASSERT_WAIT(IconAt(10, Row(0), 24, 20).has_value(), 5000);
  Iconify(other);
  ORV_ASSERT_WAIT(IconAt(10, Row(0) + 20 + 5).has_value(), 5000);
  // A window that names its own pixmap keeps it.
  orvtest::WindowSpec ws = Placed("calc with its own", 340, 340, 200, 150);
  XWMHints h{};
  h.flags = IconPixmapHint;
  h.icon_pixmap = XCreatePixmap(client->dpy(), client->Root(), 40, 30, 24);
  ws.wm_hints = h;
  const Window own = Framed(ws);
  Iconify(own);
  ORV_EXPECT_WAIT(IconAt(10, Row(0) + 20 + 5 + kIconSide + 5, 40, 30).has_value(), 5000);
}

// Without SHAPE the icon paints its picture itself.
class IconsNoShapeX : public WithoutShape<BarTest> {};

TEST_F(IconsNoShapeX, TheIconPaintsItsPicture) {
  const Window w = Framed(Placed("painted", 300, 300, 200, 150));
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_ASSERT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  Window icon = None;
  for (const Piece& p : Icons()) icon = p.w;
  auto painted = [&] {
    auto image = orvtest::Capture(client->dpy(), icon);
    return image && image->Count(kIconRGB) == static_cast<size_t>(kIconSide * kIconSide);
  };
  ORV_EXPECT_WAIT(painted(), 5000);
  // Dragged, it paints again where it is.
  client->Drag(20, kIconsTop + 10, 220, kIconsTop + 110, 1, 5);
  ORV_ASSERT_WAIT(IconAt(210, kIconsTop + 100).has_value(), 5000);
  // The icon comes under the pointer again, with its tooltip: away from it.
  client->MovePointer(600, 600);
  ORV_ASSERT_WAIT(!Tooltip(), 5000);
  ORV_EXPECT_WAIT(painted(), 5000);
}

}  // namespace
}  // namespace bartest
