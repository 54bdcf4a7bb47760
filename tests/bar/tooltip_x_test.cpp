// Delayed tooltips of the real window manager: the frame buttons' and the
// bar commands' help appears once the pointer has rested for its delay,
// where the pieces ask for it, and a leave within the delay cancels it.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <chrono>

namespace bartest {
namespace {

using Clock = std::chrono::steady_clock;

class ToolTipX : public BarTest {
 protected:
  bool ShareServer() const override { return true; }

  // Seconds from now until the tooltip shows (or -1 within `limit`).
  double SecondsUntilShown(Ms limit = Ms(5000)) const {
    const auto start = Clock::now();
    if (!orvtest::WaitFor([&] { return Tooltip().has_value(); }, limit)) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

// Three seconds of the wall clock's whole seconds: more than two, at most
// three, and some time for a loaded machine to show it.
constexpr double kAtLeast = 1.9, kAtMost = 4.5;

// A window that covered the tooltip for a while, as a sliding banner does,
// leaves it whole.
TEST_F(ToolTipX, AnUncoveredTooltipIsRepainted) {
  // The pointer may start on the square: it enters it afresh.
  client->MovePointer(700, 700);
  const Point a = CellCenter(Command(0));
  client->MovePointer(a.x, a.y);
  ORV_ASSERT_WAIT(Tooltip().has_value(), 3000);
  Window tip = None;
  for (const Piece& p : Pieces())
    if (p.viewable && p.r == *Tooltip()) tip = p.w;
  ASSERT_NE(tip, None);
  const Rect r = *Tooltip();
  const auto shown = orvtest::Capture(client->dpy(), tip);
  ASSERT_TRUE(shown);
  // Not the pointer's place: the tooltip stays up meanwhile.
  const Window cover = client->CreateWindow({.x = r.x, .y = r.y, .width = static_cast<unsigned>(r.width),
                                             .height = static_cast<unsigned>(r.height),
                                             .override_redirect = true, .background = 0x000000});
  ASSERT_TRUE(client->WaitForEvent(cover, MapNotify));
  client->Destroy(cover);
  ORV_EXPECT_WAIT(([&] {
                    const auto now = orvtest::Capture(client->dpy(), tip);
                    return now && now->pixels == shown->pixels;
                  }()),
                  5000);
  EXPECT_TRUE(Tooltip().has_value());
}

TEST_F(ToolTipX, FrameButtonHelpAfterItsDelay) {
  Decor d;
  Framed(Placed("helped", 300, 300, 200, 150), &d);
  const Point b = Center(d.iconify);
  client->MovePointer(b.x, b.y);
  const double after = SecondsUntilShown();
  EXPECT_GE(after, kAtLeast);
  EXPECT_LE(after, kAtMost);
  ASSERT_TRUE(Tooltip());
  EXPECT_EQ(*Tooltip(), (Rect{b.x + kIconifyW, b.y + kIconifyH,
                              TipWidth("Button1: Iconify the window"), kTipH}));
  // Leaving hides it at once.
  client->MovePointer(700, 700);
  ORV_EXPECT_WAIT(!Tooltip(), 2000);
}

TEST_F(ToolTipX, AQuickLeaveCancelsIt) {
  Decor d;
  Framed(Placed("passed over", 300, 300, 200, 150), &d);
  const Point b = Center(d.close);
  client->MovePointer(b.x, b.y);
  ASSERT_TRUE(SyncWithWM());
  client->MovePointer(700, 700);
  // It would have been due three seconds after the pointer came at the latest.
  EXPECT_EQ(SecondsUntilShown(Ms(4000)), -1);
}

TEST_F(ToolTipX, BarCommandAndBannerHelp) {
  // The "Quit" cell's help, below the pointer by the bar's height.
  const Point q = CellCenter(Command(1));
  client->MovePointer(q.x, q.y);
  const double after = SecondsUntilShown();
  EXPECT_GE(after, kAtLeast);
  EXPECT_LE(after, kAtMost);
  ASSERT_TRUE(Tooltip());
  EXPECT_EQ(*Tooltip(), (Rect{q.x, q.y + kBarH, TipWidth("Button1: Exit Orvane"), kTipH}));
  client->MovePointer(700, 700);
  ORV_ASSERT_WAIT(!Tooltip(), 2000);

  // A banner's: right of the pointer and above the banner.
  Decor d;
  Framed(Placed("bannered", 300, 300, 200, 150), &d);
  const Point t = Center(d.title);
  client->MovePointer(t.x, t.y);
  ASSERT_GT(SecondsUntilShown(), 0);
  const std::string help = "Button1: Raise/Move/Maximize - Button2: All workspaces - Button3: Lower";
  EXPECT_EQ(*Tooltip(), (Rect{t.x + 10, t.y - kTitleH - kTipH, TipWidth(help), kTipH}));
}

}  // namespace
}  // namespace bartest
