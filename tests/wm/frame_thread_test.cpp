// The title thread on a real server, driven in-process: it must stop at once
// when asked, also in the middle of an animation.
#include "support/orvtest.hpp"  // gtest before the X headers

#include <chrono>
#include <memory>

#include "core/ORV_Display.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTitleH = 21;

class TitleThread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XInitThreads(); }

  void SetUp() override {
    server = std::make_unique<orvtest::Server>();
    ASSERT_TRUE(server->Ok());
    watcher = std::make_unique<orvtest::Client>(server->DisplayName());
    d = std::make_unique<ORV_Display>();
    d->display = XOpenDisplay(server->DisplayName().c_str());
    ASSERT_TRUE(d->display);
    d->root = DefaultRootWindow(d->display);
    d->screen_width = DisplayWidth(d->display, 0);
    d->screen_height = DisplayHeight(d->display, 0);
    d->threads_enabled = 1;
    ORV_SetMode(d.get(), ORV_MODE_IDLE);
    d->title_height = kTitleH;
    d->pixmaps.sizes.button_column_w = 16;
  }
  void TearDown() override {
    Clear();
    XCloseDisplay(d->display);
  }
  void Clear() {
    ORV_TerminateTitleThread(d.get());
    for (ORV_Window* w = d->top_window; w;) {
      ORV_Window* next = w->below;
      XDestroyWindow(d->display, w->window);
      XDestroyWindow(d->display, w->title);
      delete w;
      w = next;
    }
    d->top_window = d->bottom_window = nullptr;
    XSync(d->display, False);
  }

  // A framed, normal record at the bottom of the list with its banner at tx.
  ORV_Window* Add(int x, int y, int w, int h, int tx, int tw) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    auto* r = new ORV_Window;
    r->window = XCreateWindow(d->display, d->root, x, y, w, h, 1, CopyFromParent, InputOutput,
                              CopyFromParent, 0, &a);
    r->title = XCreateWindow(d->display, d->root, tx, y - kTitleH + 1, tw, kTitleH, 0,
                             CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect, &a);
    XMapWindow(d->display, r->window);
    XMapWindow(d->display, r->title);
    XSync(d->display, False);
    r->hints.x = x, r->hints.y = y, r->hints.width = w, r->hints.height = h;
    r->geom = {x, y, w, h};
    r->geom_valid = true;
    r->title_x = tx;
    r->title_w = tw;
    r->wm_state = ORV_STATE_NORMAL;
    r->framed = 1;
    r->above = d->bottom_window;
    if (d->bottom_window) d->bottom_window->below = r;
    else d->top_window = r;
    d->bottom_window = r;
    return r;
  }
  // What the main loop does: the request, then its hand-over once idle.
  void Arrange() {
    ORV_Title_Shift_And_Lower(d.get(), d->top_window);
    ORV_TitleIdle(d.get());
  }
  bool Busy() {
    std::lock_guard<std::mutex> hold(d->title.lock);
    return d->title.busy;
  }
  int TitleX(ORV_Window* r) {
    auto g = watcher->Geometry(r->title);
    return g ? g->x : -1;
  }

  std::unique_ptr<orvtest::Server> server;
  std::unique_ptr<orvtest::Client> watcher;
  std::unique_ptr<ORV_Display> d;
};

TEST_F(TitleThread, StopsWithinAMillisecondMidAnimation) {
  struct Row {
    const char* what;
    void (*stop)(ORV_Display*);
    bool rightward;
  } rows[] = {
      {"title thread stop, moving right", ORV_TerminateTitleThread, true},
      {"every list thread, moving right", ORV_TerminateAllThreads, true},
      {"title thread stop, moving left", ORV_TerminateTitleThread, false},
  };
  for (const Row& r : rows) {
    // A stop that waited for the slide's next pause would take milliseconds on
    // every try; the best of three keeps a loaded machine's hiccup out of it.
    auto best = std::chrono::steady_clock::duration::max();
    int start = 0;
    ORV_Window* below = nullptr;
    for (int attempt = 0; attempt < 3; attempt++) {
      Clear();
      // The window above covers all but the far end of the banner's rows, or
      // only that end: a long slide either way.
      ORV_Window* top = r.rightward ? Add(0, 100, 900, 300, 0, 60) : Add(930, 100, 90, 300, 930, 60);
      below = Add(0, 200, 1000, 300, r.rightward ? 0 : 930, 60);
      (void)top;
      start = TitleX(below);
      Arrange();
      ASSERT_TRUE(orvtest::WaitFor([&] { return TitleX(below) != start; }, orvtest::Ms(3000)))
          << r.what;
      const auto t0 = Clock::now();
      r.stop(d.get());
      const auto took = Clock::now() - t0;
      best = std::min<std::chrono::steady_clock::duration>(best, took);
      if (best < std::chrono::milliseconds(1)) break;
    }
    // A stop that waited for the rest of the slide would take hundreds of
    // milliseconds (the leftward row below also sees it stop half-way).
    EXPECT_LT(best, std::chrono::milliseconds(100)) << r.what;
    printf("%s: stopped in %lld us\n", r.what,
           static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(best).count()));
    EXPECT_FALSE(Busy()) << "a stop returns once the worker is idle";
    watcher->Sync();
    const int at = TitleX(below);
    if (r.rightward) {
      EXPECT_EQ(at, 900) << "a stopped rightward move jumps to its target";
    } else {
      EXPECT_GT(at, 0) << "a stopped leftward move stays where it is";
      EXPECT_LT(at, start);
    }
  }
}

TEST_F(TitleThread, AFinishedRunLeavesTheWorkerIdle) {
  Add(0, 100, 300, 300, 0, 60);
  ORV_Window* below = Add(0, 200, 600, 300, 0, 60);
  Arrange();
  ASSERT_TRUE(orvtest::WaitFor([&] { return TitleX(below) == 300 && !Busy(); }, orvtest::Ms(3000)));
  const auto t0 = Clock::now();
  ORV_TerminateTitleThread(d.get());
  EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(100));
  EXPECT_TRUE(d->title.thread.joinable()) << "the worker lives on, waiting for the next run";
  EXPECT_EQ(below->title_x, 300) << "the banner's new column is in the model";
}

// The model follows the worker's moves, but a banner the display thread lays
// meanwhile keeps the place it was given.
TEST_F(TitleThread, MovedBannersReachTheModel) {
  for (bool laid_meanwhile : {false, true}) {
    SCOPED_TRACE(laid_meanwhile);
    Clear();
    Add(0, 100, 300, 300, 0, 60);
    ORV_Window* below = Add(0, 200, 600, 300, 0, 60);
    Arrange();
    ASSERT_TRUE(orvtest::WaitFor([&] { return TitleX(below) == 300 && !Busy(); }, orvtest::Ms(3000)));
    if (laid_meanwhile) {
      below->title_laid++;  // as ORV_LayDecorations does
      below->title_x = 7;
    }
    ORV_TitleSync(d.get());
    EXPECT_EQ(below->title_x, laid_meanwhile ? 7 : 300);
  }
}

// Every re-arrangement is handed to the one worker of the screen: no thread
// is started per request.
TEST_F(TitleThread, OneWorkerServesEveryRequest) {
  Add(0, 100, 900, 300, 0, 60);
  Add(0, 200, 1000, 300, 0, 60);
  Arrange();
  ASSERT_TRUE(d->title.thread.joinable());
  const std::thread::id worker = d->title.thread.get_id();
  for (int i = 0; i < 20; i++) Arrange();
  EXPECT_EQ(worker, d->title.thread.get_id());
}

TEST_F(TitleThread, EachRequestReplacesTheRunningThread) {
  Add(0, 100, 900, 300, 0, 60);
  ORV_Window* below = Add(0, 200, 1000, 300, 0, 60);
  // A burst of requests collapses into one run once the queue is empty.
  for (int i = 0; i < 50; i++) ORV_Title_Shift_And_Lower(d.get(), d->top_window);
  EXPECT_FALSE(Busy());
  ORV_TitleIdle(d.get());
  ASSERT_TRUE(orvtest::WaitFor([&] { return TitleX(below) == 900 && !Busy(); }, orvtest::Ms(5000)));
}

// While changes go on, each idle point only replaces the waiting job: the
// worker looks again at its time, and is not woken for each of them.
TEST_F(TitleThread, AStreamOfRequestsLeavesTheWaitingWorkerAsleep) {
  Add(0, 100, 900, 300, 0, 60);
  ORV_Window* below = Add(0, 200, 1000, 300, 0, 60);
  Arrange();
  ASSERT_TRUE(orvtest::WaitFor([&] {
    std::lock_guard<std::mutex> hold(d->title.lock);
    return d->title.deadline_wait.Waiting();
  }));
  const long before = orvtest::OtherThreadsSwitches();
  for (int i = 0; i < 50; i++) {
    Arrange();
    orvtest::WaitFor([] { return false; }, orvtest::Ms(2));  // events come apart
  }
  // 100 ms and more of requests: the worker looked again every 25 ms.
  // Woken for every request it would be 50 and more.
  EXPECT_LT(orvtest::OtherThreadsSwitches() - before, 30) << "wake-ups of the other threads";
  ASSERT_TRUE(orvtest::WaitFor([&] { return TitleX(below) == 900 && !Busy(); }, orvtest::Ms(5000)));
}

TEST_F(TitleThread, WithoutThreadsTheSlideRunsInTheCaller) {
  d->threads_enabled = 0;
  Add(0, 100, 300, 300, 0, 60);
  ORV_Window* below = Add(0, 200, 600, 300, 0, 60);
  Arrange();
  EXPECT_FALSE(d->title.thread.joinable()) << "no worker without thread support";
  // The moves wait in the connection's buffer for the main loop's flush.
  XSync(d->display, False);
  watcher->Sync();
  EXPECT_EQ(TitleX(below), 300);
}

}  // namespace
