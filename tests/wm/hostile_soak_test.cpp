// Hostile clients at random: several programs create, map, rename and
// destroy windows, set every property the window manager reads with random
// values and with ids of anybody's windows (the root, the window manager's
// own, other clients', their own, their icons, dead ones), and are killed at
// random points. Afterwards the window manager must still manage the
// display: new windows framed at once, the root still redirected, nothing
// left of a dead window, and no CPU used while nothing happens.
//
// The clients are this program run again (HostileSoakClient.Run), so a
// kill ends a real connection abruptly. ORV_SOAK_SECONDS sets the length;
// `make soak SECONDS=1200` runs a long one on the normal and ASan builds.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace wmtest {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultSeconds = 60;
#else
constexpr int kDefaultSeconds = 20;
#endif

long ProcField(pid_t pid, const char* key) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string k;
  long value = 0;
  while (f >> k) {
    if (k == key) {
      f >> value;
      return value;
    }
    f.ignore(1 << 16, '\n');
  }
  return -1;
}

// utime + stime of the process, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; i++) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// ---------------------------------------------------------------- a client

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
int EndOnIOError(Display*) { _exit(0); }

// One hostile program: runs until killed, writing its operation count to
// `ops_file` now and then.
void RunHostileClient(const char* display, unsigned seed, const std::string& ops_file) {
  XSetErrorHandler(IgnoreErrors);
  XSetIOErrorHandler(EndOnIOError);
  Display* dpy = XOpenDisplay(display);
  if (!dpy) return;
  std::mt19937 rng(seed);
  auto pick = [&](size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(rng) : 0; };
  auto chance = [&](int in) { return pick(in) == 0; };
  const Window root = DefaultRootWindow(dpy);
  const int depth = DefaultDepth(dpy, DefaultScreen(dpy));
  auto atom = [&](const char* name) { return XInternAtom(dpy, name, False); };
  const Atom a_leader = atom("WM_CLIENT_LEADER"), a_colormaps = atom("WM_COLORMAP_WINDOWS"),
             a_workspace = atom("_WIN_WORKSPACE"), a_layer = atom("_WIN_LAYER"),
             a_state = atom("_WIN_STATE"), a_hints = atom("_WIN_HINTS"),
             a_protocols = atom("WM_PROTOCOLS"), a_delete = atom("WM_DELETE_WINDOW"),
             a_change = atom("WM_CHANGE_STATE"), a_wm_state = atom("WM_STATE"),
             a_on_bar = atom("_ORV_ON_BAR");

  std::vector<Window> own, icons, dead, others;
  long ops = 0;
  auto refresh_others = [&] {
    others.clear();
    Window r, p, *kids = nullptr;
    unsigned n = 0;
    if (XQueryTree(dpy, root, &r, &p, &kids, &n)) others.assign(kids, kids + n);
    if (kids) XFree(kids);
  };
  // Any id a hostile property may carry.
  auto any_id = [&]() -> Window {
    switch (pick(7)) {
      case 0: return root;
      case 1: return others.empty() ? root : others[pick(others.size())];
      case 2: return own.empty() ? None : own[pick(own.size())];
      case 3: return icons.empty() ? None : icons[pick(icons.size())];
      case 4: return dead.empty() ? None : dead[pick(dead.size())];
      case 5: return None;
      default: return static_cast<Window>(rng());
    }
  };
  auto any_window = [&]() -> Window {
    if (!own.empty() && !chance(4)) return own[pick(own.size())];
    return others.empty() ? root : others[pick(others.size())];
  };
  // Windows it moves and maps: its own. Any client could move or unmap the
  // window manager's windows too, and no window manager can stop that.
  auto own_window = [&]() -> Window { return own.empty() ? None : own[pick(own.size())]; };
  auto put32 = [&](Window w, Atom property, Atom type, const std::vector<long>& v) {
    XChangeProperty(dpy, w, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(v.data()), static_cast<int>(v.size()));
  };
  auto random_long = [&]() -> long {
    static const long extremes[] = {0, 1, -1, 2, 3, 4, 31, 0x7fffffff, -0x7fffffff - 1, 65535, 0xffffffffL};
    return chance(2) ? extremes[pick(std::size(extremes))] : static_cast<long>(static_cast<int32_t>(rng()));
  };

  for (;;) {
    if (ops % 40 == 0) refresh_others();
    const size_t op = pick(100);
    if (op < 14 && own.size() < 40) {
      const Window w = XCreateSimpleWindow(dpy, root, pick(1000), pick(700), 1 + pick(300),
                                           1 + pick(300), 0, 0, 0xffffff);
      XStoreName(dpy, w, "hostile");
      if (chance(3)) {
        const Window icon = XCreateSimpleWindow(dpy, root, 0, 0, 1 + pick(80), 1 + pick(80), 0, 0, 0);
        icons.push_back(icon);
      }
      if (chance(4)) XCreateSimpleWindow(dpy, w, 0, 0, 10, 10, 0, 0, 0);  // a sub-window
      own.push_back(w);
      if (!chance(4)) XMapWindow(dpy, w);
    } else if (op < 22 && !own.empty()) {
      const size_t i = pick(own.size());
      XDestroyWindow(dpy, own[i]);
      dead.push_back(own[i]);
      own.erase(own.begin() + static_cast<long>(i));
    } else if (op < 25 && !icons.empty()) {
      const size_t i = pick(icons.size());
      XDestroyWindow(dpy, icons[i]);
      dead.push_back(icons[i]);
      icons.erase(icons.begin() + static_cast<long>(i));
    } else if (op < 32) {
      const Window w = own_window();
      if (chance(2)) XMapWindow(dpy, w);
      else XUnmapWindow(dpy, w);
    } else if (op < 38) {
      XMoveResizeWindow(dpy, own_window(), static_cast<int>(random_long() % 2000),
                        static_cast<int>(random_long() % 2000), 1 + pick(600), 1 + pick(600));
    } else if (op < 42) {
      if (chance(2)) XRaiseWindow(dpy, own_window());
      else XLowerWindow(dpy, own_window());
    } else if (op < 48) {
      std::string name(pick(chance(10) ? 3000 : 30), 'x');
      for (char& c : name) c = static_cast<char>(rng());
      XChangeProperty(dpy, any_window(), chance(2) ? XA_WM_NAME : XA_WM_ICON_NAME,
                      chance(4) ? XA_INTEGER : XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
    } else if (op < 58) {
      std::vector<long> h = {random_long(), random_long(), random_long() & 3,
                             static_cast<long>(chance(2) ? any_id() : random_long()),
                             static_cast<long>(any_id()), random_long(), random_long(),
                             static_cast<long>(chance(2) ? any_id() : None),
                             static_cast<long>(any_id())};
      if (chance(2)) h[0] |= IconWindowHint;
      h.resize(chance(5) ? pick(10) : 9);
      put32(any_window(), XA_WM_HINTS, XA_WM_HINTS, h);
    } else if (op < 64) {
      put32(any_window(), XA_WM_TRANSIENT_FOR, XA_WINDOW, {static_cast<long>(any_id())});
    } else if (op < 68) {
      put32(any_window(), a_leader, XA_WINDOW, {static_cast<long>(any_id())});
    } else if (op < 72) {
      std::vector<long> v;
      for (size_t i = pick(6); i > 0; i--) v.push_back(static_cast<long>(any_id()));
      put32(any_window(), a_colormaps, XA_WINDOW, v);
    } else if (op < 80) {
      const Atom props[] = {a_workspace, a_layer, a_state, a_hints, a_on_bar};
      std::vector<long> v(1 + pick(2));
      for (long& x : v) x = random_long();
      put32(chance(6) ? root : any_window(), props[pick(std::size(props))], XA_CARDINAL, v);
    } else if (op < 84) {
      std::vector<long> v(pick(20));
      for (long& x : v) x = random_long();
      put32(any_window(), XA_WM_NORMAL_HINTS, XA_WM_SIZE_HINTS, v);
    } else if (op < 87) {
      put32(any_window(), a_protocols, XA_ATOM, {static_cast<long>(a_delete), random_long()});
    } else if (op < 90) {
      put32(any_window(), a_wm_state, a_wm_state, {random_long() & 3, static_cast<long>(any_id())});
    } else if (op < 95) {
      // Client messages a pager or a client might send, about any window.
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = any_id();
      ev.xclient.message_type = chance(2) ? a_change : a_workspace;
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = chance(2) ? IconicState : random_long();
      XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else if (op < 97) {
      const Pixmap p = XCreatePixmap(dpy, root, 1 + pick(64), 1 + pick(64), chance(2) ? 1 : depth);
      std::vector<long> h = {IconPixmapHint | (chance(2) ? IconMaskHint : 0), 0, 0,
                             static_cast<long>(p), 0, 0, 0, static_cast<long>(chance(2) ? p : None), 0};
      put32(any_window(), XA_WM_HINTS, XA_WM_HINTS, h);
      if (chance(2)) XFreePixmap(dpy, p);
    } else {
      XDeleteProperty(dpy, any_window(), chance(2) ? XA_WM_HINTS : XA_WM_TRANSIENT_FOR);
    }
    if (dead.size() > 200) dead.erase(dead.begin(), dead.begin() + 100);
    if (++ops % 25 == 0) {
      // Within sight of the window manager: a flood that only fills its
      // queue tests nothing else. Map requests are served in order, so a
      // probe's WM_STATE says everything before it was handled.
      const Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
      XMapWindow(dpy, probe);
      XSync(dpy, False);
      for (int i = 0; i < 2000; i++) {
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        const bool done = XGetWindowProperty(dpy, probe, a_wm_state, 0, 1, False, a_wm_state, &type,
                                             &format, &n, &after, &data) == Success && n > 0;
        if (data) XFree(data);
        if (done) break;
        usleep(10000);
      }
      XDestroyWindow(dpy, probe);
      std::ofstream(ops_file, std::ios::trunc) << ops;
    }
  }
}

TEST(HostileSoakClient, Run) {
  const char* display = getenv("ORV_SOAK_CLIENT_DISPLAY");
  const char* seed = getenv("ORV_SOAK_CLIENT_SEED");
  const char* ops = getenv("ORV_SOAK_CLIENT_OPS");
  if (!display || !seed || !ops) GTEST_SKIP() << "run by HostileSoak only";
  RunHostileClient(display, static_cast<unsigned>(atol(seed)), ops);
}

// ---------------------------------------------------------------- the soak

class HostileSoak : public WindowsTest {
 protected:
  std::vector<std::string> AllowedErrors() const override {
    std::vector<std::string> v = WindowsTest::AllowedErrors();
    // What hostile clients make the window manager say, each of them
    // folded when repeated.
    for (const char* s : {"is not its own: ignored", "Cannot create icon : bad pixmaps",
                          "Application icon not defined correctly", "message repeated",
                          "Cannot send ConfigureNotify", "Error while reading atoms",
                          "Internal error while updating S_OrderIcons !"})
      v.push_back(s);
    return v;
  }

#if defined(__SANITIZE_ADDRESS__)
  // The run's other suites leave leak checking off (the window manager
  // usually ends on SIGTERM); this one ends it on an exit that is checked.
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o = WindowsTest::GetWMOptions();
    o.env.emplace_back("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0");
    return o;
  }
#endif

  pid_t StartClient(unsigned seed, const std::string& ops_file) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("ORV_SOAK_CLIENT_DISPLAY", server->DisplayName().c_str(), 1);
      setenv("ORV_SOAK_CLIENT_SEED", std::to_string(seed).c_str(), 1);
      setenv("ORV_SOAK_CLIENT_OPS", ops_file.c_str(), 1);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      execl("/proc/self/exe", "hostile_soak_client", "--gtest_filter=HostileSoakClient.Run",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  static void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // Whether the window manager still serves a new window's map request.
  // The hostile clients write hints, WM_STATE and state messages on any
  // window they see, this probe too: it may come up iconic, on another
  // workspace, as a transient or as a layer window mapped unframed, and no
  // window manager can stop that. Any WM_STATE, or the window mapped,
  // says the request was served.
  ::testing::AssertionResult MapServed(orvtest::Ms timeout) {
    const Window probe = client->CreateWindow({.width = 10, .height = 10, .name = "probe"});
    const bool served = orvtest::WaitFor(
        [&] { return client->WMState(probe).has_value() || client->Viewable(probe); }, timeout);
    const std::string seen = Describe(probe);
    client->Destroy(probe);
    if (served) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a map request not served: " << seen;
  }
};

TEST_F(HostileSoak, TheWindowManagerOutlivesHostileClients) {
  const char* length = getenv("ORV_SOAK_SECONDS");
  const int seconds = length ? std::max(atoi(length), 5) : kDefaultSeconds;
  std::mt19937 rng(20270103);
  constexpr int kClients = 4;
  std::map<pid_t, std::string> clients;  // pid -> its ops file
  unsigned next_seed = 1;
  long kills = 0, ops_done = 0;
  auto ops_of = [](const std::string& file) {
    long n = 0;
    std::ifstream(file) >> n;
    return n;
  };
  auto start = [&] {
    const std::string file = home->File("ops-" + std::to_string(next_seed));
    const pid_t pid = StartClient(next_seed++, file);
    ASSERT_GT(pid, 0);
    clients[pid] = file;
  };
  auto kill_one = [&](pid_t pid) {
    Kill(pid);
    ops_done += ops_of(clients[pid]);
    clients.erase(pid);
    kills++;
  };
  // Any client may rename the window manager's own windows, the overview too.
  known_overview = Overview();
  for (int i = 0; i < kClients; i++) ASSERT_NO_FATAL_FAILURE(start());

  const pid_t wm_pid = wm->Pid();
  const long rss_start = ProcField(wm_pid, "VmRSS:");
  long rss_peak = rss_start;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  auto next_kill = Clock::now() + std::chrono::milliseconds(500 + rng() % 3000);
  while (Clock::now() < end) {
    // Long enough to let the clients work, short enough to see a hang soon.
    orvtest::WaitFor([] { return false; }, orvtest::Ms(250));
    ASSERT_TRUE(wm->Alive()) << wm->Stderr();
    rss_peak = std::max(rss_peak, ProcField(wm_pid, "VmRSS:"));
    if (Clock::now() >= next_kill) {
      auto it = clients.begin();
      std::advance(it, static_cast<long>(rng() % clients.size()));
      kill_one(it->first);
      ASSERT_NO_FATAL_FAILURE(start());
      next_kill = Clock::now() + std::chrono::milliseconds(500 + rng() % 3000);
      // Every kill, the window manager must still answer a new window.
      ASSERT_TRUE(MapServed(orvtest::Ms(30000))) << "the window manager stopped managing";
    }
  }
  while (!clients.empty()) kill_one(clients.begin()->first);
  kills -= kClients;  // the last ones are the end of the run, not kills

  // A client may have iconified the overview, whose frame the count then
  // takes for a window's: the user would restore it. (Its WM_STATE may be
  // any value: clients write that too.)
  if (const Window o = Overview(); o && !client->Viewable(o)) {
    client->SendClientMessage(client->Root(), "WM_CHANGE_STATE", {NormalState}, o);
    ORV_EXPECT_WAIT(client->Viewable(o) && FramedAt(o), 10000) << Describe(o);
  }
  // Every hostile window is gone with its client.
  ORV_EXPECT_WAIT(DecorationCount() == 0u, 10000);
  // A new window is framed at once.
  const auto t0 = Clock::now();
  const Window fresh = client->CreateWindow(Placed("after the soak", 300, 300, 200, 150));
  ORV_EXPECT_WAIT(Managed(fresh), 10000) << Describe(fresh);
  const long framed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_LT(framed_ms, 3000);
  // The root is still redirected, and by the window manager: nobody else may take it.
  {
    orvtest::Client probe(server->DisplayName());
    probe.SelectInput(probe.Root(), SubstructureRedirectMask);
    EXPECT_EQ(probe.Sync(), BadAccess);
  }
  // No dead id in the client list.
  const std::vector<long> listed = client->GetLongs(client->Root(), "_WIN_CLIENT_LIST");
  size_t dead_listed = 0;
  for (long id : listed) dead_listed += !client->Exists(static_cast<Window>(id));
  EXPECT_EQ(dead_listed, 0u);
  client->Destroy(fresh);
  ORV_EXPECT_WAIT(DecorationCount() == 0u, 5000);
  ASSERT_TRUE(SyncWithWM());
  // Idle: no CPU while nothing happens (a refresh every few seconds at most).
  const long ticks_before = CpuTicks(wm_pid);
  orvtest::WaitFor([] { return false; }, orvtest::Ms(3000));
  const long idle_ticks = CpuTicks(wm_pid) - ticks_before;
  EXPECT_LE(idle_ticks, 30) << "CPU ticks in 3 s of idleness";
  const long rss_end = ProcField(wm_pid, "VmRSS:");

  // Another window manager takes the manager selection: this one gives the
  // display back and exits, which on the ASan tree runs LeakSanitizer over
  // whatever the soak left allocated and unreachable (a SIGTERM would end
  // the process before it looks). Its report fails the test in TearDown.
  AllowError("Another window manager took over: exiting");
  {
    orvtest::Client taker(server->DisplayName());
    const Window owner = taker.CreateWindow({.width = 1, .height = 1, .name = "taker", .map = false});
    XSetSelectionOwner(taker.dpy(), taker.Intern("WM_S0"), owner, CurrentTime);
    taker.Sync();
    const auto ended = wm->WaitExit(orvtest::Ms(60000));
    ASSERT_TRUE(ended) << "the window manager kept the display after losing its selection";
    EXPECT_EQ(*ended, (orvtest::ExitStatus{true, 0})) << wm->Stderr().substr(0, 8192);
  }
  const std::string err = wm->Stderr();
  wm.reset();
  size_t reports = 0;
  for (size_t at = 0; (at = err.find("ERROR: ", at)) != std::string::npos; at++) reports++;
  printf("soak %d s: %ld operations, %ld kills, VmRSS start %ld peak %ld end %ld kB, "
         "%zu windows left, %zu dead listed, new window framed in %ld ms, %ld idle ticks, "
         "%zu sanitizer reports\n",
         seconds, ops_done, kills, rss_start, rss_peak, rss_end, DecorationCount() / 6,
         dead_listed, framed_ms, idle_ticks, reports);
  EXPECT_GT(ops_done, 0);
}

}  // namespace
}  // namespace wmtest
