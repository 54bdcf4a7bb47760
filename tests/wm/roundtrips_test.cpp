// Round trips the window manager makes for the commonest things a client and
// a user do, counted by a relay between it and the server: a later change
// that brings a query back into a hot path fails here.
#include "wm/wm_fixture.hpp"  // gtest before the X headers

namespace wmtest {
namespace {

class RoundTrips : public WindowsTest {
 protected:
  orvtest::ServerOptions GetServerOptions() const override {
    orvtest::ServerOptions o;
    o.count_wm_round_trips = true;
    return o;
  }

  // Returns once the window manager has handled everything sent before,
  // at a cost of its own that Probe() measures: a configure request of a
  // window it does not manage, which it answers in order.
  void Settle() {
    if (probe_ == None) {
      probe_ = client->CreateWindow({.width = 10, .height = 10, .name = "probe", .map = false});
      client->SelectInput(probe_, StructureNotifyMask);
    }
    const int x = 200 + (probe_moves_++ & 1);
    client->Move(probe_, x, 200);
    // The server's notification of this very move (the synthetic copy the
    // window manager sends as well is not what proves it is done).
    XEvent ev;
    do {
      ASSERT_TRUE(client->WaitForEvent(probe_, ConfigureNotify, &ev, orvtest::Ms(10000)));
    } while (ev.xconfigure.send_event || ev.xconfigure.x != x);
  }
  uint64_t Now() const { return server->WMRoundTrips(); }
  // The cost of one Settle.
  uint64_t ProbeCost() {
    Settle();
    const uint64_t a = Now();
    Settle();
    return Now() - a;
  }
  // Round trips of `action`, the settling after it left out.
  template <typename F>
  uint64_t Count(F action) {
    const uint64_t probe = ProbeCost();
    const uint64_t before = Now();
    action();
    Settle();
    return Now() - before - probe;
  }

  Window probe_ = None;
  int probe_moves_ = 0;
};

TEST_F(RoundTrips, DragStepConfigureRequestAndAdoption) {
  // Below the status line, whose redraws on exposure are not what is counted.
  Decor d;
  const Window w = Framed(Placed("dragged", 200, 300, 300, 200), &d);
  ASSERT_TRUE(d.title);

  // Twenty motion steps of a banner drag: the model moves everything.
  const Point t = Center(d.title);
  client->MovePointer(t.x, t.y);
  client->Press(1);
  ASSERT_NO_FATAL_FAILURE(Settle());
  const uint64_t drag = Count([&] {
    for (int i = 1; i <= 20; i++) client->MovePointer(t.x + 3 * i, t.y + i);
  });
  client->Release(1);
  ORV_ASSERT_WAIT(Geo(w).x == 260 && Geo(w).y == 320, 5000);
  // Twenty steps; a stray redraw elsewhere may cost a few, a step never one.
  EXPECT_LT(drag, 5u) << "a drag step makes no round trip";

  // Ten moves and resizes of its managed window by the client.
  ASSERT_NO_FATAL_FAILURE(Settle());
  const uint64_t configure = Count([&] {
    for (int i = 1; i <= 10; i++) client->MoveResize(w, 300 + i, 320, 250 + i, 180);
  });
  ORV_ASSERT_WAIT(FramedAt(w) && Geo(w).width == 260, 5000);
  EXPECT_LT(configure, 5u) << "a configure request makes no round trip";

  // Adopting a new client: its properties, its tree and the pointer.
  const uint64_t replies = server->WMReplies();
  const uint64_t adopt = Count([&] {
    const Window n = client->CreateWindow(Placed("adopted", 500, 350, 200, 100));
    ORV_ASSERT_WAIT(Managed(n), 5000);
  });
  printf("round trips: drag 20 steps %llu, configure %llu, adoption %llu (%llu replies)\n",
         static_cast<unsigned long long>(drag), static_cast<unsigned long long>(configure),
         static_cast<unsigned long long>(adopt),
         static_cast<unsigned long long>(server->WMReplies() - replies));
  // Everything adoption asks for goes out together and comes back in one
  // round trip; the settling probes may add one of their own.
  EXPECT_LE(adopt, 2u) << "adoption";
}

}  // namespace
}  // namespace wmtest
