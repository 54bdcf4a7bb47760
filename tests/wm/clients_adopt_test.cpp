// Adopting and releasing clients against the real window manager.
#include <X11/Xatom.h>

#include "wm/wm_fixture.hpp"

namespace wmtest {
namespace {

// Client windows are created, mapped, moved and destroyed through the fixture's client, and the
// tests then check what the window manager makes of them: position, border, WM_STATE and the
// number of frame pieces. The window manager reacts in its own time, so a test waits for a state
// before it reads details that depend on it. The first fixture is used with a window manager that
// is already running, while StartUp creates its windows first and starts the window manager
// afterwards.
class Adopt : public WindowsTest {};

TEST_F(Adopt, NewWindowsCascadeAndGetTheirFrame) {
  const Window a = client->CreateWindow({.width = 300, .height = 200, .name = "first"});
  ORV_ASSERT_WAIT(Managed(a), 5000);
  const Window b = client->CreateWindow({.width = 300, .height = 200, .name = "second"});
  ORV_ASSERT_WAIT(Managed(b), 5000);
  // The second outer corner must lie 10 right of and 10 below the first. The width is still the
  // requested 300 although the border is 1, so Outer's width leaves the border out.
  const Rect oa = *Outer(a), ob = *Outer(b);
  EXPECT_EQ(ob.x, oa.x + 10);
  EXPECT_EQ(ob.y, oa.y + 10);
  EXPECT_EQ(oa.width, 300);
  EXPECT_EQ(client->Attributes(a)->border_width, 1);
  // Exactly the six pieces of each frame.
  EXPECT_EQ(DecorationCount(), 12u);
}

// Each axis starts again on its own. The 1010 wide window goes to kColumnW while its y still steps
// from 50 to 60. The 760 high one then steps to kColumnW + 10 while its y returns to kMinY.
TEST_F(Adopt, CascadeStartsAgainAtTheScreenEdges) {
  struct Row {
    const char* what;
    unsigned w, h;
    int x, y;  // expected outer position; -1: the cascade's next step
  } rows[] = {
      {"too wide: back to the button column", 1010, 100, kColumnW, -1},
      {"too high: back below the bar", 100, 760, -1, kMinY},
  };
  int place_x = 50, place_y = 50;  // cascade start of a fresh window manager
  for (const Row& r : rows) {
    const Window w = client->CreateWindow({.width = r.w, .height = r.h, .name = r.what});
    ORV_ASSERT_WAIT(Managed(w), 5000) << r.what;
    const Rect o = *Outer(w);
    EXPECT_EQ(o.x, r.x == -1 ? place_x + 10 : r.x) << r.what;
    EXPECT_EQ(o.y, r.y == -1 ? place_y + 10 : r.y) << r.what;
    // The next step is counted from where the window really went, so a reset in one row is the
    // starting point of the following row.
    place_x = o.x, place_y = o.y;
  }
}

// A position from the hints replaces the cascade's step and also becomes its new origin: after
// 300, 200 the unplaced window must land at 310, 210.
TEST_F(Adopt, ProgramPositionIsHonouredAndTheCascadeGoesOnFromIt) {
  const Window a = client->CreateWindow(
      {.width = 200, .height = 100, .name = "placed", .normal_hints = PositionHints(300, 200, 200, 100)});
  ORV_ASSERT_WAIT(Managed(a), 5000);
  EXPECT_EQ(Outer(a)->x, 300);
  EXPECT_EQ(Outer(a)->y, 200);
  const Window b = client->CreateWindow({.name = "next"});
  ORV_ASSERT_WAIT(Managed(b), 5000);
  EXPECT_EQ(Outer(b)->x, 310);
  EXPECT_EQ(Outer(b)->y, 210);
}

// What toolkits and python-xlib write: the flags, with the obsolete fields at 0.
TEST_F(Adopt, UserPositionAndSizeWithZeroFieldsKeepTheWindowsGeometry) {
  // Zero-initialising leaves x, y, width and height at 0 while the flags claim they are given.
  // Taking them literally would lose the 240, 180, 320x210 the window was created with.
  XSizeHints h{};
  h.flags = USPosition | USSize;
  const Window w = client->CreateWindow(
      {.x = 240, .y = 180, .width = 320, .height = 210, .name = "toolkit", .normal_hints = h});
  ORV_ASSERT_WAIT(Managed(w), 5000);
  EXPECT_EQ(*Outer(w), (Rect{240, 180, 320, 210})) << Describe(w);
}

TEST_F(Adopt, ConfigureRequestIsClampedAndTheBorderForced) {
  const Window w = client->CreateWindow({.width = 200, .height = 100});
  ORV_ASSERT_WAIT(Managed(w), 5000);
  XWindowChanges wc{};
  // Position 0, 0 lies left of the column and above the lowest permitted y, so both are raised.
  // The width of 250 is granted as asked, and the border of 7 must come out as 1.
  wc.x = 0, wc.y = 0, wc.width = 250, wc.border_width = 7;
  XConfigureWindow(client->dpy(), w, CWX | CWY | CWWidth | CWBorderWidth, &wc);
  client->Sync();
  ORV_ASSERT_WAIT(Outer(w) && Outer(w)->x == kColumnW && Outer(w)->y == kMinY, 5000);
  EXPECT_EQ(client->Attributes(w)->border_width, 1);
  EXPECT_EQ(Outer(w)->width, 250);
  ORV_EXPECT_WAIT(FramedAt(w), 5000);
  // The request is remembered as the client's own position and size.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(client->dpy(), w, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PPosition);
  EXPECT_TRUE(hints.flags & PSize);
  EXPECT_EQ(hints.x, kColumnW);
  EXPECT_EQ(hints.width, 250);
}

// The window manager writes the client's normal hints itself after a configure request, so it has
// to carry over the limits already there. The minimum's flag and the maximum width of 600 must
// survive a plain move.
TEST_F(Adopt, ConfigureRequestKeepsTheClientsSizeLimits) {
  XSizeHints limits{};
  limits.flags = PMinSize | PMaxSize;
  limits.min_width = 50, limits.min_height = 40, limits.max_width = 600, limits.max_height = 500;
  const Window w = client->CreateWindow({.normal_hints = limits});
  ORV_ASSERT_WAIT(Managed(w), 5000);
  client->Move(w, 200, 200);
  ORV_ASSERT_WAIT(Outer(w)->x == 200, 5000);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(client->dpy(), w, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.max_width, 600);
}

// The window manager receives configure requests for windows that were never mapped too. If it
// dropped them, the window would stay where it was created.
TEST_F(Adopt, ConfigureRequestOfAnUnmanagedWindowIsGranted) {
  const Window w = client->CreateWindow({.map = false});
  client->MoveResize(w, 400, 300, 120, 80);
  ORV_ASSERT_WAIT(Outer(w) && Outer(w)->x == 400 && Outer(w)->width == 120, 5000);
}

TEST_F(Adopt, IconicAtMapTimeIsFramedAndHidden) {
  XWMHints h{};
  // Without StateHint the initial_state field does not count. The expected WM_STATE of 3 is
  // IconicState.
  h.flags = StateHint;
  h.initial_state = IconicState;
  const Window w = client->CreateWindow({.name = "iconic", .wm_hints = h});
  ORV_ASSERT_WAIT(client->WMState(w) == 3L, 5000);
  ORV_ASSERT_WAIT(DecorationCount() >= 6u, 5000);
  EXPECT_FALSE(client->Viewable(w));
  ORV_EXPECT_WAIT(!FindTitle(*Outer(w), true), 5000) << "no visible banner while iconic";
}

TEST_F(Adopt, ZoomStateIsTakenAsNormal) {
  XWMHints h{};
  h.flags = StateHint;
  // The value 2 is neither NormalState (1) nor IconicState (3), yet the window must end up managed
  // like an ordinary one.
  h.initial_state = 2;
  const Window w = client->CreateWindow({.wm_hints = h});
  ORV_ASSERT_WAIT(Managed(w), 5000);
}

TEST_F(Adopt, UnmapWithdrawsAndRemapShowsTheSameFrame) {
  const Window w = client->CreateWindow({.name = "again"});
  ORV_ASSERT_WAIT(Managed(w), 5000);
  // The banner's window id is taken before the unmap, to follow that very window while it is
  // hidden and to compare it after the remap.
  const Window title = FindTitle(*Outer(w));
  client->Unmap(w);
  ORV_ASSERT_WAIT(client->WMState(w) == 0L, 5000);
  ORV_ASSERT_WAIT(!client->Viewable(title), 5000);
  EXPECT_EQ(DecorationCount(), 6u) << "a withdrawn record keeps its frame";
  client->Map(w);
  ORV_ASSERT_WAIT(Managed(w), 5000);
  // The same id shows that the old frame was reused, and the count of 6 that no second one was
  // built beside it.
  EXPECT_EQ(FindTitle(*Outer(w)), title);
  EXPECT_EQ(DecorationCount(), 6u);
}

TEST_F(Adopt, DestroyingTheLastWindowReleasesEverything) {
  const Window w = client->CreateWindow();
  ORV_ASSERT_WAIT(Managed(w), 5000);
  client->Destroy(w);
  ORV_ASSERT_WAIT(DecorationCount() == 0u, 5000);
  // The empty list takes new windows again.
  const Window n = client->CreateWindow({.name = "after"});
  ORV_ASSERT_WAIT(Managed(n), 5000);
  EXPECT_EQ(DecorationCount(), 6u);
}

TEST_F(Adopt, TransientHasNoIconifyButtonNorCorners) {
  const Window owner = client->CreateWindow({.width = 400, .height = 300, .name = "owner"});
  ORV_ASSERT_WAIT(Managed(owner), 5000);
  const Window t = client->CreateWindow({.width = 150, .height = 80, .name = "dialog", .transient_for = owner});
  // The second argument of FramedAt asks for the transient's layout, which lacks three of the
  // usual pieces.
  ORV_ASSERT_WAIT(client->WMState(t) == 1L && FramedAt(t, true), 5000);
  const Rect o = *Outer(t);
  const Expected e = Layout(o.x, o.y, o.width, o.height);
  EXPECT_FALSE(FindPiece(e.iconify));
  EXPECT_FALSE(FindPiece(e.left));
  EXPECT_FALSE(FindPiece(e.right));
  // The owner has the full 6 pieces. The dialog has 6 less the iconify button and the two corners,
  // so 3.
  EXPECT_EQ(DecorationCount(), 6u + 3u);
}

TEST_F(Adopt, TransientFollowsItsOwnerAndAClosedOneStaysClosed) {
  const Window owner = client->CreateWindow({.width = 400, .height = 300, .name = "owner"});
  ORV_ASSERT_WAIT(Managed(owner), 5000);
  const Window open = client->CreateWindow({.name = "open", .transient_for = owner});
  const Window closed = client->CreateWindow({.name = "closed", .transient_for = owner});
  ORV_ASSERT_WAIT(FramedAt(open, true) && FramedAt(closed, true), 5000);
  client->Unmap(closed);  // closed by its application while the owner is shown
  // The owner may only be unmapped once this withdrawal is complete. Otherwise the closed dialog
  // could not be told from one that was hidden along with its owner.
  ORV_ASSERT_WAIT(client->WMState(closed) == 0L, 5000);

  client->Unmap(owner);
  ORV_ASSERT_WAIT(client->WMState(owner) == 0L, 5000);
  ORV_ASSERT_WAIT(!client->Viewable(open), 5000) << "an open transient goes with its owner";
  client->Map(owner);
  ORV_ASSERT_WAIT(Managed(owner), 5000);
  client->Sync();
  EXPECT_FALSE(client->Viewable(closed));
}

// The dialog is a top-level window of its own, so X does not destroy it with its owner. Its record
// still has to go, which brings the count to 0 while the dialog's window exists.
TEST_F(Adopt, DestroyingAnOwnerReleasesItsTransients) {
  const Window owner = client->CreateWindow({.name = "owner"});
  ORV_ASSERT_WAIT(Managed(owner), 5000);
  const Window t = client->CreateWindow({.name = "dialog", .transient_for = owner});
  ORV_ASSERT_WAIT(FramedAt(t, true), 5000);
  client->Destroy(owner);
  ORV_ASSERT_WAIT(DecorationCount() == 0u, 5000) << "the transient's record went with the owner";
  // The transient's own destruction later finds no record.
  client->Destroy(t);
  client->Sync();
  EXPECT_TRUE(wm->Alive());
}

TEST_F(Adopt, WithoutANameTheBannerIsOnlyItsEnds) {
  const Window w = client->CreateWindow({.name = std::nullopt});
  ORV_ASSERT_WAIT(Managed(w), 5000);
  // With no text there are no middle pieces, so the width is the left end plus the right end.
  EXPECT_EQ(client->RootGeometry(FindTitle(*Outer(w)))->width, kLeftW + kRightW);
}

TEST_F(Adopt, RenameResizesTheBanner) {
  const Window w = client->CreateWindow({.width = 500, .name = "ab"});
  ORV_ASSERT_WAIT(Managed(w), 5000);
  const Window title = FindTitle(*Outer(w));
  // Measured before the rename. The growth is then read from the same window id, so the banner has
  // to be resized in place.
  const int narrow = client->RootGeometry(title)->width;
  client->SetName(w, "a much longer name for this window");
  ORV_ASSERT_WAIT(client->RootGeometry(title)->width > narrow + 100, 5000);
  // Banner width is always whole pieces: left + n middles + right.
  EXPECT_EQ((client->RootGeometry(title)->width - kLeftW - kRightW) % kMiddleW, 0);
}

// Holding back the start lets a test create windows that exist before the window manager does.
class StartUp : public WindowsTest {
 protected:
  bool StartWMInSetUp() const override { return false; }
};

TEST_F(StartUp, ExistingWindowsAreAdoptedWhereTheyAre) {
  // Hints that say otherwise are not taken during the scan.
  const Window shown = client->CreateWindow(
      {.x = 300, .y = 250, .width = 200, .height = 120, .name = "shown",
       .normal_hints = PositionHints(10, 10, 50, 50)});
  const Window hidden = client->CreateWindow({.x = 500, .y = 400, .name = "hidden", .map = false});
  const Window popup = client->CreateWindow({.override_redirect = true, .name = "popup"});
  // With no window manager running nothing intercepts the map request, so the window is on screen
  // before the scan.
  ASSERT_TRUE(client->Viewable(shown));
  ASSERT_NO_FATAL_FAILURE(StartWM());
  ORV_ASSERT_WAIT(Managed(shown), 10000);
  EXPECT_EQ(*Outer(shown), (Rect{300, 250, 200, 120}));
  ORV_ASSERT_WAIT(client->WMState(hidden) == 0L, 5000) << "withdrawn record";
  // An override-redirect window gets no WM_STATE at all, unlike the hidden window, whose state is
  // present and 0.
  EXPECT_FALSE(client->WMState(popup).has_value());
  // Only the shown window has decorations until the hidden one is mapped.
  EXPECT_FALSE(FindTitle(*Outer(hidden)));
  client->Map(hidden);
  ORV_ASSERT_WAIT(Managed(hidden), 5000);
}

}  // namespace
}  // namespace wmtest
