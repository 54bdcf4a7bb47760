// Many and misbehaving clients: a burst of maps, hostile properties, and a
// random soak after which exactly the live windows must be managed.
#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <map>
#include <random>

namespace wmtest {
namespace {

using Clock = std::chrono::steady_clock;

long RssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (f >> key) {
    if (key == "VmRSS:") {
      f >> value;
      return value;
    }
    f.ignore(1 << 16, '\n');
  }
  return -1;
}

class Many : public WindowsTest {};

TEST_F(Many, ABurstOf200WindowsIsFramedWithinSeconds) {
  const auto t0 = Clock::now();
  std::vector<Window> windows;
  for (int i = 0; i < 200; i++)
    windows.push_back(client->CreateWindow({.width = 120, .height = 80, .name = "burst " + std::to_string(i)}));
  // Map requests are served in order: the last one done means all are.
  ORV_ASSERT_WAIT(client->WMState(windows.back()) == 1L && client->Viewable(windows.back()), 10000);
  const auto took = Clock::now() - t0;
  EXPECT_LT(took, std::chrono::seconds(3)) << "mapping must not wait on the title thread";
  for (Window w : windows) EXPECT_EQ(client->WMState(w), 1L);
  EXPECT_EQ(DecorationCount(), 200u * 6u);
  printf("200 windows framed in %lld ms\n",
         static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // The last one is on top: its frame is complete where the layout says.
  EXPECT_TRUE(FramedAt(windows.back()));
}

TEST_F(Many, HostilePropertiesNeverBreakIt) {
  Display* dpy = client->dpy();
  // Size hints with the limits crossed and absurd steps.
  XSizeHints bad{};
  bad.flags = PMinSize | PMaxSize | PResizeInc | PPosition | PSize;
  bad.min_width = 900, bad.max_width = 10, bad.min_height = -5, bad.max_height = 0;
  bad.width_inc = -3, bad.height_inc = 1 << 30;
  bad.x = -100000, bad.y = 100000, bad.width = -1, bad.height = 0;
  const Window crossed = client->CreateWindow({.name = "crossed", .normal_hints = bad});

  // Properties of the right names with the wrong types, formats and lengths.
  const Window garbage = client->CreateWindow({.name = "garbage", .map = false});
  const long two[2] = {StateHint, 7};
  XChangeProperty(dpy, garbage, XA_WM_HINTS, XA_WM_HINTS, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(two), 2);
  XChangeProperty(dpy, garbage, XA_WM_NORMAL_HINTS, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>("nonsense"), 8);
  const short sixteen[3] = {1, 2, 3};
  XChangeProperty(dpy, garbage, XA_WM_ICON_NAME, XA_INTEGER, 16, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(sixteen), 3);
  XChangeProperty(dpy, garbage, client->Intern("WM_PROTOCOLS"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(two), 2);
  client->Map(garbage);

  // A transient of itself, and two transients of each other.
  const Window self = client->CreateWindow({.name = "self", .map = false});
  XSetTransientForHint(dpy, self, self);
  client->Map(self);
  const Window a = client->CreateWindow({.name = "loop a", .map = false});
  const Window b = client->CreateWindow({.name = "loop b", .transient_for = a, .map = false});
  XSetTransientForHint(dpy, a, b);
  client->Map(a);
  client->Map(b);

  // A name of a megabyte.
  const Window huge = client->CreateWindow({.name = std::string(1 << 20, 'W')});

  for (Window w : {crossed, garbage, self, a, b, huge})
    ORV_ASSERT_WAIT(client->WMState(w).has_value(), 5000) << w;
  ORV_ASSERT_WAIT(FindTitle(*Outer(huge)), 5000);
  EXPECT_LE(client->RootGeometry(FindTitle(*Outer(huge)))->width, 1024 + kMiddleW + kLeftW + kRightW);

  // Unmapping and destroying them releases everything, loops included.
  client->Unmap(a);
  client->Unmap(b);
  for (Window w : {crossed, garbage, self, a, b, huge}) client->Destroy(w);
  ORV_ASSERT_WAIT(DecorationCount() == 0u, 5000);
  EXPECT_TRUE(wm->Alive());
}

TEST_F(Many, WindowsGoneBeforeTheirPropertiesAreReadLeaveNothing) {
  Display* dpy = client->dpy();
  for (int i = 0; i < 100; i++) {
    const Window w = XCreateSimpleWindow(dpy, client->Root(), 10, 10, 50, 50, 0, 0, 0);
    XStoreName(dpy, w, "brief");
    XMapWindow(dpy, w);
    XDestroyWindow(dpy, w);  // in the same flush as the map request
  }
  client->Sync();
  const Window last = client->CreateWindow({.name = "after"});
  ORV_ASSERT_WAIT(Managed(last), 5000);
  EXPECT_EQ(DecorationCount(), 6u);
}

TEST_F(Many, ThousandsOfPropertyChanges) {
  const Window w = client->CreateWindow({.width = 600, .name = "n"});
  ORV_ASSERT_WAIT(Managed(w), 5000);
  Display* dpy = client->dpy();
  for (int i = 0; i < 3000; i++) {
    XStoreName(dpy, w, ("name " + std::to_string(i)).c_str());
    XSetIconName(dpy, w, ("icon " + std::to_string(i)).c_str());
    XWMHints h{};
    h.flags = InputHint;
    h.input = i & 1;
    XSetWMHints(dpy, w, &h);
  }
  XStoreName(dpy, w, "the final and rather longer name");
  client->Sync();
  const Window title = FindTitle(*Outer(w));
  ORV_ASSERT_WAIT(client->RootGeometry(title)->width > 200, 10000);
  EXPECT_TRUE(wm->Alive());
}

// Creates, maps, configures, renames, unmaps and destroys windows at random
// for about 30 seconds, then checks that exactly the live windows are
// managed and that the window manager did not grow.
TEST_F(Many, RandomSoak) {
  // A client may destroy its window while the reply to its own configure
  // request is on its way; that failure is logged and nothing else may be.
  AllowError("Cannot send ConfigureNotify");
  std::mt19937 rng(20261218);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  Display* dpy = client->dpy();
  struct Live {
    bool mapped = false, ever_mapped = false;
  };
  std::map<Window, Live> live;
  auto any = [&]() -> std::pair<const Window, Live>* {
    if (live.empty()) return nullptr;
    auto it = live.begin();
    std::advance(it, pick(static_cast<int>(live.size())));
    return &*it;
  };

  auto run = [&](std::chrono::seconds length) {
    const auto end = Clock::now() + length;
    int ops = 0;
    while (Clock::now() < end) {
      const int op = pick(100);
      if (op < 18 && live.size() < 300) {
        const Window w = XCreateSimpleWindow(dpy, client->Root(), pick(900), pick(700),
                                             20 + pick(300), 20 + pick(300), 0, 0, 0xffffff);
        XStoreName(dpy, w, "soak");
        XSelectInput(dpy, w, StructureNotifyMask);
        if (pick(5) == 0) {
          // Hints at the ends of int's range, which a client may send at will.
          const int extremes[] = {INT_MIN, INT_MIN + 1, -65536, -1, 0, 1, 65535, 65536, INT_MAX - 60, INT_MAX};
          auto ext = [&] { return extremes[pick(10)]; };
          XSizeHints h{};
          h.flags = (pick(2) ? USPosition | PPosition : 0) | (pick(2) ? USSize | PSize : 0) |
                    (pick(2) ? PMinSize : 0) | (pick(2) ? PMaxSize : 0) | (pick(2) ? PResizeInc : 0);
          h.x = ext(), h.y = ext(), h.width = ext(), h.height = ext();
          h.min_width = ext(), h.min_height = ext(), h.max_width = ext(), h.max_height = ext();
          h.width_inc = ext(), h.height_inc = ext();
          XSetWMNormalHints(dpy, w, &h);
        }
        const bool map = pick(4) != 0;
        if (map) XMapWindow(dpy, w);
        live[w] = {map, map};
      } else if (auto* e = any(); e && op < 30) {
        XDestroyWindow(dpy, e->first);
        live.erase(e->first);
      } else if (e && op < 45) {
        XMoveResizeWindow(dpy, e->first, pick(1100) - 50, pick(800) - 50, 1 + pick(400), 1 + pick(400));
      } else if (e && op < 55) {
        XRaiseWindow(dpy, e->first);
      } else if (e && op < 70) {
        XStoreName(dpy, e->first, std::string(1 + pick(pick(10) ? 40 : 5000), 'a' + pick(26)).c_str());
      } else if (e && op < 80) {
        // Only windows already shown: an unmap of one whose map request is
        // still queued does nothing, and the request then maps it.
        if (!client->Viewable(e->first)) continue;
        XUnmapWindow(dpy, e->first);
        e->second.mapped = false;
      } else if (e && op < 92) {
        XMapWindow(dpy, e->first);
        e->second.mapped = e->second.ever_mapped = true;
      } else if (e) {
        // Unmapped and mapped again at once.
        if (!client->Viewable(e->first)) continue;
        XUnmapWindow(dpy, e->first);
        XMapWindow(dpy, e->first);
        e->second.mapped = e->second.ever_mapped = true;
      }
      if (++ops % 50 == 0) {
        // A client that floods faster than any window manager can follow
        // only tests the event queue; keep within sight of it.
        ASSERT_TRUE(SyncWithWM()) << "the window manager fell behind";
        ASSERT_TRUE(wm->Alive());
        // Keep the clients' own queue from growing.
        client->DrainEvents();
      }
    }
    ASSERT_TRUE(SyncWithWM());
    printf("%d operations\n", ops);
  };
  auto destroy_all = [&] {
    for (auto& [w, state] : live) XDestroyWindow(dpy, w);
    live.clear();
    client->Sync();
    ORV_ASSERT_WAIT(DecorationCount() == 0u, 10000);
  };

  const char* scale = getenv("ORV_SOAK_SECONDS");  // shorter runs while debugging
  const int total = scale ? std::max(atoi(scale), 4) : 30;
  ASSERT_NO_FATAL_FAILURE(run(std::chrono::seconds(total / 4)));
  ASSERT_NO_FATAL_FAILURE(destroy_all());
  const long rss_warm = RssKb(wm->Pid());

  ASSERT_NO_FATAL_FAILURE(run(std::chrono::seconds(total - total / 4)));
  // Exactly the live windows are managed: mapped ones normal and framed,
  // withdrawn ones keep the frame they got once, the others have none.
  size_t framed = 0;
  // Banners may still be sliding; their rows and ranges are settled.
  const std::vector<Piece> snapshot = Pieces();
  for (auto& [w, state] : live) {
    if (state.ever_mapped) framed++;
    const auto st = client->WMState(w);
    if (state.mapped) {
      EXPECT_TRUE(st == 1L && client->Viewable(w) && FramedAt(w, false, &snapshot)) << Describe(w);
    } else if (state.ever_mapped) {
      EXPECT_EQ(st, 0L) << Describe(w);
    } else {
      EXPECT_FALSE(st.has_value()) << Describe(w);
    }
  }
  ORV_EXPECT_WAIT(DecorationCount() == 6u * framed, 5000);
  ASSERT_NO_FATAL_FAILURE(destroy_all());
  const long rss_end = RssKb(wm->Pid());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  (void)rss_warm, (void)rss_end;  // the sanitisers keep freed memory and shadow
#else
  EXPECT_LT(rss_end, rss_warm + 2048) << "RSS grew from " << rss_warm << " to " << rss_end << " kB";
#endif
}

}  // namespace
}  // namespace wmtest
