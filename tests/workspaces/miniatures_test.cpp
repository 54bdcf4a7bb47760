// The overview's refresh threads and the switch guard inside the test
// program: a stop ends a refresh at once and leaves the cell as it was, a
// newer refresh wins, without thread support the cell gets outline boxes at
// once, and the guard of a switch is lifted when its window goes away.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <sys/resource.h>

#include <chrono>

#include "core/ORV_Main.hpp"
#include "core/core_context.hpp"
#include "support/orvtest.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Window.hpp"
#include "workspaces/ORV_Screen.hpp"

namespace {

using orvtest::Ms;
using Clock = std::chrono::steady_clock;

// The test theme's tile of the cell on show.
constexpr uint32_t kSelectedRGB = 0xe0e0e0;

XSizeHints At(int x, int y, int w, int h) {
  XSizeHints s{};
  s.flags = PPosition | PSize;
  s.x = x, s.y = y, s.width = w, s.height = h;
  return s;
}

class Miniatures : public ::testing::Test {
 protected:
  void Start(bool threads) {
    ASSERT_TRUE(server.Ok());
    client = std::make_unique<orvtest::Client>(server.DisplayName());
    orvtest::LoadResources(client->dpy(), coretest::kQuietResources);
    setenv("HOME", home.Path().c_str(), 1);
    d = coretest::InitContext(server.DisplayName(), home.File("theme"), threads);
    ASSERT_TRUE(d);
    ORV_SetMode(d.get(), ORV_MODE_IDLE);
  }
  // Runs the display thread's loop here until pred holds.
  bool Pump(const std::function<bool()>& pred, Ms timeout = Ms(5000)) {
    return orvtest::WaitFor([&] {
      while (ORV_MainLoopPass(d.get(), 0, ORV_Dispatch, ORV_DispatchIdle)) {
      }
      return pred();
    }, timeout);
  }
  Window Managed(int x, int y, int w, int h, unsigned long rgb) {
    const Window win = client->CreateWindow({.x = x, .y = y, .width = static_cast<unsigned>(w),
                                             .height = static_cast<unsigned>(h), .background = rgb,
                                             .name = "solid", .normal_hints = At(x, y, w, h)});
    EXPECT_TRUE(Pump([&] {
      const ORV_Window* r = ORV_GetSWin(d.get(), win);
      return r && r->framed && client->Viewable(win);
    }));
    return win;
  }
  bool Refreshing(int workspace) {
    ORV_OverviewThreads& t = d->screens.threads;
    std::lock_guard<std::mutex> hold(t.lock);
    return t.slots[workspace].running;
  }
  // The workspace's worker has taken its job: a pass is under way.
  bool Sampling(int workspace) {
    ORV_OverviewThreads& t = d->screens.threads;
    std::lock_guard<std::mutex> hold(t.lock);
    return t.slots[workspace].busy && !t.slots[workspace].pending;
  }
  // A pixel of cell i as the screen shows it.
  std::optional<uint32_t> CellPixel(int i, int x, int y) {
    const auto r = client->RootGeometry(d->screens.workspaces[i].cell);
    if (!r) return std::nullopt;
    const auto img = orvtest::Capture(client->dpy(), client->Root(), r->x + x, r->y + y, 1, 1);
    if (!img) return std::nullopt;
    return img->At(0, 0);
  }
  long RootWorkspace() const {
    const std::vector<long> v = client->GetLongs(client->Root(), "_WIN_WORKSPACE");
    return v.empty() ? -1 : v[0];
  }

  orvtest::Server server;
  orvtest::Home home;
  std::unique_ptr<orvtest::Client> client;
  coretest::Context d;
};

TEST_F(Miniatures, WithoutThreadsTheCellGetsOutlineBoxesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  Managed(200, 200, 300, 200, 0xff0000);
  ORV_UpdateScreenDescr(d.get(), 0, 0);
  XSync(d->display, False);
  // Box of 200, 200, 300 x 200 in a 50 x 37 cell: 9, 9, 14 x 9.
  EXPECT_EQ(CellPixel(0, 16, 13), 0xffffffu) << "a white box, not the window's pixels";
  EXPECT_EQ(CellPixel(0, 9, 13), 0x000000u) << "with a black outline";
  EXPECT_EQ(CellPixel(0, 30, 30), kSelectedRGB);
}

TEST_F(Miniatures, AStopEndsARefreshAtOnceAndLeavesTheCellAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  // 640 rows: 32 sampled rows, 20 ms apart, to a full pass; the window
  // leaves the overview at the bottom in sight.
  Managed(10, 10, 1000, 640, 0x00ff00);
  ORV_TerminateUpdateScreenDescrThreads(d.get());
  XSync(d->display, False);
  ASSERT_EQ(CellPixel(0, 25, 18), kSelectedRGB) << "no pass has finished yet";

  ORV_UpdateScreenDescr(d.get(), 0, 1);
  ASSERT_TRUE(orvtest::WaitFor([&] { return Sampling(0); }));
  const auto t0 = Clock::now();
  ORV_TerminateUpdateScreenDescrThreads(d.get());
  const double took = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_LT(took, 0.15) << "a stop waits for no pause and no row";
  EXPECT_FALSE(Refreshing(0));
  XSync(d->display, False);
  EXPECT_EQ(CellPixel(0, 25, 18), kSelectedRGB) << "the half-drawn picture is thrown away";

  // Left to run, the same refresh shows the window's pixels.
  ORV_UpdateScreenDescr(d.get(), 0, 1);
  ASSERT_TRUE(Pump([&] { return !Refreshing(0); }, Ms(10000)));
  EXPECT_EQ(CellPixel(0, 25, 18), 0x00ff00u);
  const ORV_Window* r = ORV_GetSWin(d.get(), client->FindByName("solid"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->miniature) << "the miniature was taken into the record";
  EXPECT_TRUE(r->miniature_valid);
}

TEST_F(Miniatures, ANewerRefreshStopsTheOlderAndWins) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  const Window w = Managed(10, 10, 1000, 640, 0x00ff00);
  ORV_UpdateScreenDescr(d.get(), 0, 1);
  ASSERT_TRUE(orvtest::WaitFor([&] { return Sampling(0); }));
  XSetWindowBackground(client->dpy(), w, 0x0000ff);
  XClearWindow(client->dpy(), w);
  client->Sync();
  const auto t0 = Clock::now();
  ORV_UpdateScreenDescr(d.get(), 0, 1);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.15)
      << "the older one is stopped, not waited for";
  ASSERT_TRUE(Pump([&] { return !Refreshing(0); }, Ms(10000)));
  EXPECT_EQ(CellPixel(0, 25, 18), 0x0000ffu);
}

// Every map, move or close asks for a refresh. While the changes go on, each
// request only replaces the waiting job: the display thread waits for no
// worker and wakes none, and the one pass after them shows the last state.
TEST_F(Miniatures, AStreamOfRequestsMakesOnePassAndNoHandshakes) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  const Window w = Managed(10, 10, 1000, 640, 0x00ff00);
  ORV_TerminateUpdateScreenDescrThreads(d.get());
  ORV_UpdateScreenDescr(d.get(), 0, 1);
  XSetWindowBackground(client->dpy(), w, 0x0000ff);
  XClearWindow(client->dpy(), w);
  client->Sync();
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  for (int i = 0; i < 100; i++) ORV_UpdateScreenDescr(d.get(), 0, 1);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_nvcsw - before.ru_nvcsw, 20) << "context switches for 100 requests";
  EXPECT_FALSE(Sampling(0)) << "the job still waits for the changes to settle";
  ASSERT_TRUE(Pump([&] { return !Refreshing(0); }, Ms(10000)));
  EXPECT_EQ(CellPixel(0, 25, 18), 0x0000ffu);
}

TEST_F(Miniatures, ASwitchWaitsForTheHiddenWindowUntilItIsGone) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  const Window w = Managed(200, 200, 300, 200, 0xff0000);
  ORV_ScreenState& s = d->screens;

  // Still waiting for the unmap of a window that is there: refused.
  s.pending_unmap = w;
  ORV_ChangeScreen(d.get(), 0, 1);
  EXPECT_EQ(s.current_workspace, 0);
  // A pager asking meanwhile gets the workspace on show back.
  const long two = 2;
  XChangeProperty(client->dpy(), client->Root(), client->Intern("_WIN_WORKSPACE"), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&two), 1);
  client->Sync();
  ASSERT_TRUE(Pump([&] { return RootWorkspace() == 0; }));
  EXPECT_EQ(s.current_workspace, 0);
  EXPECT_TRUE(client->Viewable(w));

  // The window is destroyed before its unmap came: switching goes on.
  client->Destroy(w);
  ASSERT_TRUE(Pump([&] { return !ORV_GetSWin(d.get(), w); }));
  EXPECT_EQ(s.pending_unmap, static_cast<Window>(None));
  ORV_ChangeScreen(d.get(), 0, 1);
  EXPECT_EQ(s.current_workspace, 1);

  // A guard naming a window without a record never holds a switch.
  s.pending_unmap = client->CreateWindow({.name = "never managed", .map = false});
  ORV_ChangeScreen(d.get(), 1, 2);
  EXPECT_EQ(s.current_workspace, 2);
  ASSERT_TRUE(Pump([&] { return RootWorkspace() == 2; }));
}

TEST_F(Miniatures, ThePeriodicRefreshSkipsItsTurnWhileTheListChanges) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  // The periodic thread starts counting once the loop is first idle.
  const Window w = Managed(10, 10, 600, 400, 0x00ff00);
  const auto started = Clock::now();
  ASSERT_TRUE(Pump([&] { return CellPixel(0, 15, 10) == 0x00ff00u; }, Ms(5000)));
  XSetWindowBackground(client->dpy(), w, 0x0000ff);
  XClearWindow(client->dpy(), w);
  client->Sync();

  // Its first turn (10 s) comes while a record is being added or removed.
  ORV_SetListStable(d.get(), 0);
  Pump([] { return false; }, Ms(11000) - std::chrono::duration_cast<Ms>(Clock::now() - started));
  EXPECT_EQ(CellPixel(0, 15, 10), 0x00ff00u) << "the turn was skipped";
  ORV_SetListStable(d.get(), 1);
  // The next one refreshes the workspace on show.
  EXPECT_TRUE(Pump([&] { return CellPixel(0, 15, 10) == 0x0000ffu; }, Ms(12000)));
}

TEST_F(Miniatures, TheOverviewIsDestroyedAndBuiltAgainWhole) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  const Window w = Managed(200, 200, 300, 200, 0xff0000);
  const Window old = d->screens.overview_window;
  ORV_AddWindow(d.get(), old);  // managed, as after the start-up scan
  ASSERT_TRUE(ORV_GetSWin(d.get(), old));
  ORV_UpdateScreenDescrAll(d.get(), 0);

  EXPECT_EQ(ORV_DestroyScreen(d.get()), 0);
  EXPECT_FALSE(ORV_GetSWin(d.get(), old)) << "its record went first";
  XSync(d->display, False);
  EXPECT_FALSE(client->Exists(old));
  EXPECT_TRUE(d->screens.threads.slots.empty());
  ORV_UpdateScreenDescr(d.get(), 0, 1);  // no cell: nothing happens

  ASSERT_EQ(ORV_InitScreenWindow(d.get()), 0);
  ASSERT_NE(d->screens.overview_window, old);
  EXPECT_EQ(client->Children(d->screens.overview_window).size(), 4u);
  ORV_UpdateScreenDescr(d.get(), 0, 1);
  EXPECT_TRUE(Pump([&] { return CellPixel(0, 16, 13) == 0xff0000u; }, Ms(5000)));
  EXPECT_TRUE(client->Viewable(w));
}

}  // namespace
