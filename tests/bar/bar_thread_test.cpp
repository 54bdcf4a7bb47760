// The bar's layout thread and cell drawing, driven in-process on a real
// server: the test is the display thread (it calls the idle point the main
// loop would call). Bursts of requests make one layout after the last one's
// pause, a cancel is immediate, and without threads the layout waits for
// the idle point; cells show their workspace and focus; a full-width window
// pushes the bar down.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "../core/core_context.hpp"
#include "bar/ORV_Bar.hpp"
#include "support/orvtest.hpp"
#include "wm/ORV_Window.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using orvtest::Ms;

constexpr int kBarH = wmtest::kBarH;

class BarThread : public ::testing::Test {
 protected:
  void SetUp() override { Start(true); }
  void TearDown() override {
    if (!d) return;
    ORV_TerminateUpdateBar(d.get());
    for (auto& r : records) {
      ORV_DeleteWindowBar(d.get(), r.get());
      XDestroyWindow(d->display, r->window);
    }
    records.clear();
    XSync(d->display, False);
  }
  void Start(bool threads) {
    server = std::make_unique<orvtest::Server>();
    ASSERT_TRUE(server->Ok());
    client = std::make_unique<orvtest::Client>(server->DisplayName());
    orvtest::LoadResources(client->dpy(), coretest::kQuietResources);
    home = std::make_unique<orvtest::Home>();
    setenv("HOME", home->Path().c_str(), 1);
    d = coretest::InitContext(server->DisplayName(), home->File("theme"), threads);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->bar.bar_present);
    ASSERT_EQ(d->bar.bar_height, kBarH);
    ORV_SetMode(d.get(), ORV_MODE_IDLE);
  }

  // A record with a cell, as framing gives one.
  ORV_Window* Add(const std::string& name, int state = ORV_STATE_NORMAL, int workspace = 0,
                  bool all = false) {
    auto r = std::make_unique<ORV_Window>();
    r->window = XCreateSimpleWindow(d->display, d->root, 0, 0, 10, 10, 0, 0, 0);
    r->name = name;
    r->wm_state = state;
    r->workspace = workspace;
    r->all_workspaces = all;
    r->framed = 1;
    ORV_AddWindowBar(d.get(), r.get());
    records.push_back(std::move(r));
    return records.back().get();
  }
  unsigned long Layouts() {
    std::lock_guard<std::mutex> g(d->bar.lock);
    return d->bar.layouts;
  }
  // Waits as the main loop would: the idle point runs while waiting.
  bool PumpUntil(const std::function<bool()>& done, Ms timeout) {
    return orvtest::WaitFor([&] {
      ORV_BarIdle(d.get());
      return done();
    }, timeout);
  }
  std::optional<orvtest::Rect> CellGeo(const ORV_Window* r) {
    if (!client->Viewable(r->bar_cell)) return std::nullopt;
    return client->Geometry(r->bar_cell);
  }
  unsigned Pixel(const ORV_Window* r, int x, int y) {
    auto image = orvtest::Capture(client->dpy(), r->bar_cell, x, y, 1, 1);
    return image ? image->At(0, 0) : 0xdeadbeef;
  }

  std::unique_ptr<orvtest::Server> server;
  std::unique_ptr<orvtest::Client> client;
  std::unique_ptr<orvtest::Home> home;
  coretest::Context d;
  std::vector<std::unique_ptr<ORV_Window>> records;
};

TEST_F(BarThread, ABurstOfRequestsMakesOneLayoutAfterTheLastPause) {
  ORV_Window* a = Add("a");
  ORV_Window* b = Add("b", ORV_STATE_WITHDRAWN);
  ORV_Window* c = Add("c", ORV_STATE_ICONIC);
  auto last = Clock::now();
  for (int i = 0; i < 15; i++) {
    ORV_UpdateBar(d.get());
    last = Clock::now();
    PumpUntil([] { return false; }, Ms(30));
  }
  EXPECT_EQ(Layouts(), 0u) << "each request restarted the pause";
  ASSERT_TRUE(PumpUntil([&] { return Layouts() == 1u; }, Ms(5000)));
  EXPECT_GE(Clock::now() - last, std::chrono::milliseconds(500));
  // 1024 - 106 shared by the two windows shown: a normal and an iconic one.
  EXPECT_EQ(CellGeo(a), (orvtest::Rect{106, 0, 459, kBarH}));
  EXPECT_EQ(CellGeo(b), std::nullopt);
  EXPECT_EQ(CellGeo(c), (orvtest::Rect{565, 0, 459, kBarH}));
  EXPECT_EQ(d->bar.bar_cell_count, 2);
  EXPECT_FALSE(PumpUntil([&] { return Layouts() > 1u; }, Ms(800))) << "and only one";
}

// Requests that only move the deadline later leave the waiting thread asleep.
TEST_F(BarThread, AStreamOfRequestsWakesTheThreadOnce) {
  Add("a");
  ORV_UpdateBar(d.get());
  ASSERT_TRUE(orvtest::WaitFor([&] {
    std::lock_guard<std::mutex> g(d->bar.lock);
    return d->bar.deadline_wait.Waiting();
  }));
  const long before = orvtest::OtherThreadsSwitches();
  for (int i = 0; i < 50; i++) {
    ORV_UpdateBar(d.get());
    orvtest::WaitFor([] { return false; }, Ms(2));  // events come apart
  }
  // Woken for every request it would be 50 and more.
  EXPECT_LT(orvtest::OtherThreadsSwitches() - before, 25) << "wake-ups of the other threads";
  ASSERT_TRUE(PumpUntil([&] { return Layouts() == 1u; }, Ms(5000)));
}

TEST_F(BarThread, ACancelIsImmediateAndDropsThePendingLayout) {
  ORV_Window* a = Add("a");
  ORV_UpdateBar(d.get());
  PumpUntil([] { return false; }, Ms(100));
  const auto start = Clock::now();
  ORV_TerminateUpdateBar(d.get());
  // A cancel that waited for the pause would take the 400 ms left of it.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(350));
  EXPECT_FALSE(PumpUntil([&] { return Layouts() > 0u; }, Ms(900)));
  EXPECT_EQ(CellGeo(a), std::nullopt);
  // The next request is laid out as usual.
  ORV_UpdateBar(d.get());
  ASSERT_TRUE(PumpUntil([&] { return Layouts() == 1u; }, Ms(5000)));
  EXPECT_EQ(CellGeo(a), (orvtest::Rect{106, 0, 918, kBarH}));
}

TEST_F(BarThread, CellsShowTheirWorkspaceAndTheFocus) {
  ORV_Window* here = Add("here");
  ORV_Window* there = Add("there", ORV_STATE_NORMAL, 1);
  ORV_Window* everywhere = Add("everywhere", ORV_STATE_NORMAL, 1, true);
  ORV_UpdateBar(d.get());
  ASSERT_TRUE(PumpUntil([&] { return Layouts() == 1u; }, Ms(5000)));
  client->Sync();
  const int w = CellGeo(here)->width;
  EXPECT_EQ(Pixel(here, w - 5, 5), wmtest::kBarCellRGB);
  EXPECT_EQ(Pixel(there, w - 5, 5), wmtest::kBarOtherRGB);
  EXPECT_EQ(Pixel(everywhere, w - 5, 5), wmtest::kBarCellRGB);
  // Raised, the top row is lightened (208 * 257 + 30000 saturates) and the
  // bottom row darkened (208 * 257 - 30000 is 91 in eight bits); the
  // focused window's cell the other way round.
  EXPECT_EQ(Pixel(here, 5, 0), 0xffffffu);
  EXPECT_EQ(Pixel(here, 5, kBarH - 1), 0x5b5b5bu);
  d->focused = here;
  ORV_BarHighlight(d.get(), here, 0);
  XSync(d->display, False);  // what the main loop's flush would send
  EXPECT_EQ(Pixel(here, 5, 0), 0x5b5b5bu);
  EXPECT_EQ(Pixel(here, 5, kBarH - 1), 0xffffffu);
  // A layout keeps the focused cell pressed.
  ORV_UpdateBar(d.get());
  ASSERT_TRUE(PumpUntil([&] { return Layouts() == 2u; }, Ms(5000)));
  client->Sync();
  EXPECT_EQ(Pixel(here, 5, 0), 0x5b5b5bu);
  ORV_BarHighlight(d.get(), here, 1);
  d->focused = nullptr;
  XSync(d->display, False);
  EXPECT_EQ(Pixel(here, 5, 0), 0xffffffu);
}

TEST_F(BarThread, AFullWidthWindowPushesTheBarDown) {
  struct Row {
    const char* name;
    int x, y, w, h;
    int bar_y, icons_top;
  } rows[] = {
      {"narrow", 50, 0, 900, 40, 0, kBarH + 10},
      {"below the bar", 0, 300, 1024, 40, 0, kBarH + 10},
      {"full width at the top", 0, 0, 1024, 40, 41, 40 + kBarH + 10},
      {"within ten pixels of both edges", 10, 0, 1004, 30, 31, 30 + kBarH + 10},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ORV_MoveBarRelative(d.get(), -10000);
    const Window panel = XCreateSimpleWindow(d->display, d->root, r.x, r.y, r.w, r.h, 0, 0, 0);
    XSync(d->display, False);
    ORV_AdjustBar(d.get(), panel);
    XSync(d->display, False);
    EXPECT_EQ(client->Geometry(d->bar.bar_window)->y, r.bar_y);
    EXPECT_EQ(d->icons.icons_top, r.icons_top);
    XDestroyWindow(d->display, panel);
  }
  // A window that is gone changes nothing.
  ORV_MoveBarRelative(d.get(), -10000);
  ORV_AdjustBar(d.get(), 0x7fffffff);
  EXPECT_EQ(d->bar.bar_y, 0);
}

class BarInline : public BarThread {
 protected:
  void SetUp() override { Start(false); }
};

TEST_F(BarInline, WithoutThreadsTheLayoutWaitsForTheIdlePoint) {
  ORV_Window* a = Add("a");
  for (int i = 0; i < 5; i++) ORV_UpdateBar(d.get());
  client->Sync();
  EXPECT_EQ(CellGeo(a), std::nullopt);
  ORV_BarIdle(d.get());
  EXPECT_EQ(d->bar.layouts, 1u);
  ORV_BarIdle(d.get());
  EXPECT_EQ(d->bar.layouts, 1u);
  EXPECT_EQ(CellGeo(a), (orvtest::Rect{106, 0, 918, kBarH}));
}

}  // namespace
