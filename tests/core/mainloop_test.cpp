// The main loop inside the test program: events that another thread's round
// trips moved into Xlib's queue, control panels served without any X event,
// one panel at a time, no busy waiting, dropped events never queued; and X
// error capture kept per connection.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <thread>

#include "core/ORV_Main.hpp"
#include "core/ORV_Mutex.hpp"
#include "core_context.hpp"
#include "support/orvtest.hpp"

namespace {

using orvtest::Ms;
using clock_type = std::chrono::steady_clock;

std::atomic<int> property_events{0};
std::atomic<int> other_events{0};

void CountingHandler(ORV_Display*, XEvent* ev) {
  if (ev->type == PropertyNotify) property_events++;
  else other_events++;
}

double ThreadCpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

class MainLoop : public coretest::ContextTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContextTest::SetUp());
    property_events = 0;
    other_events = 0;
  }
  void TearDown() override { StopLoop(); }

  // The display thread: passes of the loop until stopped. After each pass it
  // tells whether a panel is connected; the descriptor is that thread's to
  // read while it runs.
  void StartLoop() {
    running = true;
    loop = std::thread([this] {
      while (running) {
        ORV_MainLoopPass(d.get(), 1000, CountingHandler);
        panel_connected = d->api.api_client_fd >= 0;
      }
    });
  }
  void StopLoop() {
    running = false;
    if (loop.joinable()) {
      ORV_WakeMainLoop(d.get());
      loop.join();
    }
  }

  std::atomic<bool> running{false};
  std::atomic<bool> panel_connected{false};
  std::thread loop;
};

// While another thread keeps making round trips on the screen's connection,
// it is that thread which reads the events into Xlib's queue; the loop must
// still handle each one within milliseconds.
TEST_F(MainLoop, EventsReadByAnotherThreadAreHandledAtOnce) {
  const Window w = client->CreateWindow({.map = false});
  XSelectInput(d->display, w, PropertyChangeMask);
  XSync(d->display, False);
  StartLoop();
  std::atomic<bool> busy{true};
  std::thread round_trips([&] {
    while (busy) {
      XSync(d->display, False);
      ORV_WakeMainLoop(d.get());
    }
  });
  struct Join {
    std::atomic<bool>& busy;
    std::thread& t;
    ~Join() {
      busy = false;
      t.join();
    }
  } join{busy, round_trips};
  double worst = 0;
  for (int i = 0; i < 50; i++) {
    const int before = property_events;
    const auto t0 = clock_type::now();
    client->SetText(w, "ORV_TEST", std::to_string(i));
    ASSERT_TRUE(orvtest::WaitFor([&] { return property_events > before; }, Ms(2000))) << i;
    worst = std::max(worst, std::chrono::duration<double>(clock_type::now() - t0).count());
  }
  // Missing the wake-up would cost up to the pass's whole second.
  EXPECT_LT(worst, 0.1);
}

// An event another round trip already moved into Xlib's queue, with the
// connection's descriptor quiet, is handled without waiting.
TEST_F(MainLoop, HandlesWhatXlibQueuedBeforeWaiting) {
  const Window w = client->CreateWindow({.map = false});
  XSelectInput(d->display, w, PropertyChangeMask);
  XSync(d->display, False);
  while (ORV_MainLoopPass(d.get(), 0, CountingHandler)) {
  }
  property_events = 0;
  client->SetText(w, "ORV_TEST", "x");
  client->Sync();
  XSync(d->display, False);  // reads the event into the queue
  ASSERT_GT(XEventsQueued(d->display, QueuedAlready), 0);
  const auto t0 = clock_type::now();
  EXPECT_EQ(ORV_MainLoopPass(d.get(), 2000, CountingHandler), 1);
  EXPECT_LT(clock_type::now() - t0, Ms(100));
  EXPECT_EQ(property_events, 1);
}

// Nothing to do: one pass sleeps its whole time-out without using the CPU.
TEST_F(MainLoop, WaitsWithoutSpinning) {
  XSync(d->display, False);
  while (ORV_MainLoopPass(d.get(), 0, CountingHandler)) {
  }
  const double cpu = ThreadCpuSeconds();
  const auto t0 = clock_type::now();
  EXPECT_EQ(ORV_MainLoopPass(d.get(), 300, CountingHandler), 0);
  EXPECT_GE(clock_type::now() - t0, Ms(290));
  EXPECT_LT(ThreadCpuSeconds() - cpu, 0.02);
}

bool SendCode(int fd, int32_t code) { return send(fd, &code, sizeof code, 0) == sizeof code; }

// True when the peer closed the connection within the time.
bool ClosedWithin(int fd, Ms timeout) {
  pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
  char c;
  return recv(fd, &c, 1, 0) <= 0;  // a reset when the request was left unread
}

// A panel's connection and its request are served at once, with no X event
// arriving; a second panel waits until the first has gone.
TEST_F(MainLoop, ServesPanelsOneAtATimeWithoutXEvents) {
  int port = 0;
  d->api.api_listen_fd = orvtest::ListenLoopback(&port, SOCK_NONBLOCK);
  ASSERT_GE(d->api.api_listen_fd, 0);
  // Start-up's own events are handled first, so that none is left over.
  XSync(d->display, False);
  while (ORV_MainLoopPass(d.get(), 0, CountingHandler)) {
  }
  other_events = 0;
  StartLoop();
  const int first = orvtest::ConnectLoopback(port);
  ASSERT_GE(first, 0);
  ORV_ASSERT_WAIT(panel_connected, 200);
  const int second = orvtest::ConnectLoopback(port);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(SendCode(second, 102));
  EXPECT_FALSE(ClosedWithin(second, Ms(300)));  // still in the listen queue

  const auto t0 = clock_type::now();
  ASSERT_TRUE(SendCode(first, 102));
  EXPECT_TRUE(ClosedWithin(first, Ms(1000)));
  EXPECT_LT(clock_type::now() - t0, Ms(200));
  EXPECT_TRUE(ClosedWithin(second, Ms(1000)));
  ORV_EXPECT_WAIT(!panel_connected, 1000);
  StopLoop();
  EXPECT_EQ(d->api.api_client_fd, -1);
  close(first);
  close(second);
  close(d->api.api_listen_fd);
  d->api.api_listen_fd = -1;
}

// A failing request is seen by the capture of its own connection only.
TEST(XErrorCapture, KeptApartPerConnection) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Client client(server.DisplayName());  // its own recorder stays in charge of it
  ORV_Display a, b;
  a.threads_enabled = b.threads_enabled = 1;
  a.display = XOpenDisplay(server.DisplayName().c_str());
  b.display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_TRUE(a.display && b.display);
  ORV_RegisterXErrors(a.display);
  ORV_RegisterXErrors(b.display);
  ORV_InstallErrorHandler();
  const Window bogus = 0x1fffff;

  ORV_XErrorBegin(&a);
  ORV_XErrorBegin(&b);
  XMapWindow(b.display, bogus);
  int code = 0;
  EXPECT_EQ(ORV_XErrorEnd(&a), 0);
  EXPECT_EQ(ORV_XErrorEnd(&b, &code), 1);
  EXPECT_EQ(code, BadWindow);

  // An error outside a capture is overwritten by the next one.
  XMapWindow(a.display, bogus);
  XSync(a.display, False);
  ORV_XErrorBegin(&a);
  XNoOp(a.display);
  EXPECT_EQ(ORV_XErrorEnd(&a), 0);

  // A client that is no screen keeps its own error handling.
  client.Map(bogus);
  EXPECT_EQ(client.LastError(), BadWindow);
  ORV_ForgetXErrors(a.display);
  ORV_ForgetXErrors(b.display);
  XCloseDisplay(a.display);
  XCloseDisplay(b.display);
}

// Sections nest: an inner one (a log drawing a bevel inside a capture) sees
// only its own requests' errors, and neither re-arms nor clears the outer.
TEST(XErrorCapture, SectionsNest) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  ORV_Display a;
  a.threads_enabled = 1;
  a.display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_TRUE(a.display);
  ORV_RegisterXErrors(a.display);
  ORV_InstallErrorHandler();
  const Window bogus = 0x1fffff;
  const Window root = DefaultRootWindow(a.display);
  struct Row {
    const char* what;
    bool outer_fails_before, inner_fails, outer_fails_after;
    int inner, outer;  // expected results
  } rows[] = {
      {"outer error before the inner section", true, false, false, 0, 1},
      {"outer error after the inner section", false, false, true, 0, 1},
      {"inner error only", false, true, false, 1, 0},
      {"both", true, true, false, 1, 1},
      {"none", false, false, false, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int outer_code = 0, inner_code = 0;
    ORV_XErrorBegin(&a);
    if (r.outer_fails_before) XMapWindow(a.display, bogus);
    ORV_XErrorBegin(&a);
    EXPECT_EQ(ORV_XErrorDepth(&a), 2);
    if (r.inner_fails) XUnmapWindow(a.display, bogus);
    else XMapWindow(a.display, root);
    EXPECT_EQ(ORV_XErrorEnd(&a, &inner_code), r.inner);
    if (r.outer_fails_after) XMapWindow(a.display, bogus);
    EXPECT_EQ(ORV_XErrorEnd(&a, &outer_code), r.outer);
    EXPECT_EQ(ORV_XErrorDepth(&a), 0);
    if (r.inner) {
      EXPECT_EQ(inner_code, BadWindow);
    }
    if (r.outer) {
      EXPECT_EQ(outer_code, BadWindow);
    }
  }
  {
    ORV_XErrorScope scope(&a);
    XMapWindow(a.display, bogus);
    int code = 0;
    EXPECT_EQ(scope.End(&code), 1);
    EXPECT_EQ(code, BadWindow);
  }
  EXPECT_EQ(ORV_XErrorDepth(&a), 0) << "a scope ended early is not closed twice";
  ORV_ForgetXErrors(a.display);
  XCloseDisplay(a.display);
}


// The types the loop would drop never take room in Xlib's queue; the others
// are queued as before. A second connection without the drop sees both.
TEST(DropAtTheWire, DroppedTypesNeverQueue) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Client client(server.DisplayName());
  Display* dropping = XOpenDisplay(server.DisplayName().c_str());
  Display* plain = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_TRUE(dropping && plain);
  ORV_DropAtTheWire(dropping);
  for (Display* dpy : {dropping, plain}) {
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);
  }
  for (int i = 0; i < 3; i++) client.Map(client.CreateWindow());
  ASSERT_EQ(client.Sync(), 0);

  auto count = [](Display* dpy) {
    XSync(dpy, False);  // everything the server sent before is read
    std::map<int, int> types;
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      types[ev.type]++;
    }
    return types;
  };
  EXPECT_EQ(count(dropping), (std::map<int, int>{{MapNotify, 3}}));
  EXPECT_EQ(count(plain), (std::map<int, int>{{CreateNotify, 3}, {MapNotify, 3}}));
  XCloseDisplay(dropping);
  XCloseDisplay(plain);
}

}  // namespace
