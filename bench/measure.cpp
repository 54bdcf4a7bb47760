/*
 * Runs one window manager on virtual X servers of its own and times, from the side of an ordinary
 * client, how fast it maps, configures, drags and cleans up windows, with its CPU time and memory
 * read from /proc. Measure makes a temporary home and hands it to Run, whose Body goes through the
 * workloads in a fixed order; GLBody follows on a second server if the setup asks for it. Results
 * go into the Column under the keys of Figures. A step that fails throws Failure, which Measure
 * pins to the figure Run last announced. Between workloads windows are destroyed and quiet is
 * awaited, so that one figure's leftovers do not count in the next.
 */
#include "measure.hpp"

#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <stdlib.h>  // mkdtemp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_set>

#include "xconn.hpp"

namespace bench {

Config Config::Full() { return Config{}; }

// The same figures are measured as in a full run, under the same keys; just the counts and waits
// shrink, and the labels in Figures follow since they are built from the Config. Fields not set
// here keep their defaults.
Config Config::Smoke() {
  Config c;
  c.smoke = true;
  c.serial = 5;
  c.burst = 20;
  c.configures = 20;
  c.idle_s = 2;
  c.drag_steps = 10;
  c.scale = 100;
  c.scale_configures = 3;
  c.panel_rounds = 5;
  c.gl_rounds = 1;
  c.scale_wait = Ms(120000);
  c.quiet = Ms(300);
  c.quiet_wait = Ms(10000);
  return c;
}

namespace {
// The wake-ups a window manager at rest may still have in a quiet window:
// a few, and Orvane's clock cursor, which changes once a second.
uint64_t QuietWakeups(Ms quiet) { return 10 + static_cast<uint64_t>((quiet.count() + 999) / 1000); }
}  // namespace

// The keys tie three places together: Run passes the same strings to Figure, Set and SetNA, and
// Measure finds the label of a failed figure by them. A key renamed here must be renamed there
// too.
std::vector<FigureDef> Figures(const Config& c) {
  const auto n = [](int v) { return std::to_string(v); };
  char idle[32];
  snprintf(idle, sizeof idle, "%g", c.idle_s);
  const std::string managed = " with " + n(c.burst) + " managed";
  char quiet[32];
  snprintf(quiet, sizeof quiet, "%g s", static_cast<double>(c.quiet.count()) / 1000.0);
  const std::string at_scale = " with " + n(c.scale) + " managed";
  return {
      {"startup_root_owned", "start-up: until the root is owned", "ms"},
      {"startup_ready", "start-up: until ready (a probe window mapped)", "ms"},
      {"map_median", "map latency, median of " + n(c.serial) + " (create, map, until MapNotify)", "ms"},
      {"map_p90", "map latency, p90 of " + n(c.serial), "ms"},
      {"burst_mapped", n(c.burst) + " windows mapped at once, until all got MapNotify", "ms"},
      {"burst_idle", n(c.burst) + " windows mapped at once, until the window manager is idle", "ms"},
      {"configure_median",
       "configure round trip, median of " + n(c.configures) + " (client move+resize until its ConfigureNotify)",
       "ms"},
      {"configure_p90", "configure round trip, p90 of " + n(c.configures), "ms"},
      {"workload_cpu", "CPU time of the window manager during the workloads above (utime+stime)", "ms", true},
      {"rss", "VmRSS" + managed, "MB"},
      {"hwm", "VmHWM" + managed, "MB"},
      {"settle", "after them, until the window manager is quiet (a tick and " + std::to_string(QuietWakeups(c.quiet)) +
                     " wake-ups at most in " + std::string(quiet) + ")", "ms", true},
      {"idle_ticks", "idle " + std::string(idle) + " s" + managed + ": CPU ticks", "ticks", true},
      {"idle_switches", "idle " + std::string(idle) + " s" + managed + ": voluntary context switches", "switches",
       true},
      {"drag_median", "drag by the decoration, median of " + n(c.drag_steps) + " steps (motion until it moved)",
       "ms"},
      {"drag_p90", "drag by the decoration, p90 of " + n(c.drag_steps) + " steps", "ms"},
      {"scale_mapped", n(c.scale) + " windows mapped at once, until all got MapNotify", "ms"},
      {"scale_idle", n(c.scale) + " windows mapped at once, until the window manager is idle", "ms"},
      {"scale_one_more", "one more window" + at_scale + ", once quiet, until MapNotify", "ms"},
      {"scale_configure", "configure round trip" + at_scale + ", median of " + n(c.scale_configures), "ms"},
      {"scale_rss", "VmRSS" + at_scale, "MB"},
      {"scale_destroy", "destroying all " + n(c.scale) + ", until every decoration is gone", "ms"},
      {"panel_ask", "panel round trip: AskForInfos, median of " + n(c.panel_rounds), "ms"},
      {"panel_transition", "panel round trip: a TransitionSteps change, median of " + n(c.panel_rounds), "ms"},
      {"gl_rss_idle", "GL on: VmRSS once ready, before any transition", "MB"},
      {"gl_rss_after", "GL on: VmRSS after the transitions below", "MB"},
      {"gl_frame_median",
       "GL on: time per frame of a 640x480 iconify and restore (61 frames each), median of the " +
           n(2 * c.gl_rounds) + " transitions' means",
       "ms"},
      {"gl_frame_p90", "GL on: the gap between two frames, p90 of all", "ms"},
      {"gl_transition", "GL on: one 640x480 iconify, from the request until the icon shows, median", "ms"},
  };
}

namespace {

namespace fs = std::filesystem;

// PlaceOf goes up to x 599 and y 419, so a window of this size ends at 899 by 619 at the farthest,
// inside the 1024x768 screen.
constexpr unsigned kWidth = 300, kHeight = 200;

// Spread over the screen, below any title bar, wholly visible.
std::pair<int, int> PlaceOf(int i) { return {40 + (i * 37) % 560, 60 + (i * 23) % 360}; }

// %g drops trailing zeros: 300 ms gives "0.3 s" and 10000 ms gives "10 s".
std::string Seconds(Ms t) {
  char buf[32];
  snprintf(buf, sizeof buf, "%g s", static_cast<double>(t.count()) / 1000.0);
  return buf;
}

double TicksToMs(uint64_t ticks) { return static_cast<double>(ticks) * 1000.0 / static_cast<double>(TicksPerSecond()); }

double KbToMb(uint64_t kb) { return static_cast<double>(kb) / 1024.0; }

// Holds the state of one run: the connection and process id that the helpers use, and the figure
// in progress. The setup, config and column are references and must outlive it. Body and GLBody
// each fill x_ and pid_ anew, so they run one after the other on the same object.
class Run {
 public:
  Run(const WMSetup& wm, const Config& c, Column& col) : wm_(wm), c_(c), col_(col) {}

  void Body(const std::string& binary, const std::string& home);
  // The OpenGL figures, on a server and a start of their own.
  void GLBody(const std::string& binary, const std::string& home);
  const std::string& Current() const { return current_; }

 private:
  void Figure(const char* key) { current_ = key; }
  // Counted from the moment of the call, so it has to be taken where the wait begins and not
  // stored ahead of it.
  Clock::time_point Deadline(Ms t) const { return Clock::now() + t; }

  std::vector<Window> Create(int count, int first_index, const char* name);
  // Maps `ws` and waits until each got MapNotify.
  void MapAndWait(const std::vector<Window>& ws, Ms timeout);
  void WaitConfigured(Window w, int width, int height, Ms timeout);
  std::vector<double> ConfigureRoundTrips(Window w, int count);
  void DestroyAndSettle(std::vector<Window>& ws, int root_children, const char* what);
  int SettledRootChildren();
  // Milliseconds until the quiet window began.
  double WaitQuiet();
  void ParkPointer();
  void Drag(std::vector<Window>& keep);
  void Idle();
  ProcStatus WMStatus();
  ProcStat WMStat();
  // How the window manager under test is started; its output goes to
  // <home>/<stem>-stdout.txt and -stderr.txt.
  Process::Options WMOptions(const std::string& binary, const std::string& display,
                             const std::string& home, const std::string& stem) const;
  void Start(Xvfb& server, const std::string& binary, const std::string& home, const std::string& resources,
             std::optional<Process>& wm);

  const WMSetup& wm_;
  const Config& c_;
  Column& col_;
  // No figure has this as its key, so Measure prints it as it stands when something fails before
  // the first call of Figure.
  std::string current_ = "start-up";
  std::optional<XConn> x_;
  pid_t pid_ = -1;
};

// A raw control panel on the loopback port of the discovery file: what
// Orvane_control_panel sends and reads, timed from the request's first
// byte to its acknowledgement.
class PanelLink {
 public:
  explicit PanelLink(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      throw Failure("cannot connect to the control port " + std::to_string(port));
    const int one = 1;
    // Without this, TCP may hold back a short request until earlier data is acknowledged, and that
    // delay would count as the window manager's time.
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~PanelLink() { close(fd_); }
  PanelLink(const PanelLink&) = delete;
  PanelLink& operator=(const PanelLink&) = delete;

  // Words go out as 32 bits, lowest byte first, on any host: 258 becomes 02 01 00 00. They leave
  // in one send, and a short one counts as a broken link. MSG_NOSIGNAL turns a closed peer into an
  // error here in place of a SIGPIPE that would end the bench.
  void Send(std::initializer_list<int32_t> words) {
    std::string b;
    for (int32_t w : words)
      for (int i = 0; i < 4; i++) b += static_cast<char>(static_cast<uint32_t>(w) >> (8 * i));
    if (send(fd_, b.data(), b.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(b.size()))
      throw Failure("the control connection broke");
  }
  int32_t Int() {
    unsigned char b[4];
    Bytes(b, 4);
    // The top byte is made unsigned before its shift, so a value with the sign bit set does not
    // overflow an int; four bytes of 0xff come out as -1.
    return static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
  }
  void SkipString() {
    const int32_t n = Int();
    // The length is checked before it is used as an allocation size, as a reader out of step with
    // the stream could take any number for it.
    if (n < 0 || n > (1 << 20)) throw Failure("a string of " + std::to_string(n) + " bytes in the report");
    std::string s(static_cast<size_t>(n), '\0');
    Bytes(s.data(), s.size());
  }
  void Ack() {
    const int32_t a = Int();
    if (a != 103) throw Failure("acknowledgement " + std::to_string(a));
  }
  // The whole settings report, then its acknowledgement.
  void Report() {
    // The values are read just to keep step with the stream and to time the full answer. The count
    // n comes ahead of both lists and is repeated in each: with n = 2, a list is two integers and
    // two strings. A different count means the format is not the expected one, and reading on
    // would only misread the rest.
    Int();
    SkipString();
    for (int i = 0; i < 4; i++) Int();
    Int();
    const int32_t n = Int();
    for (int list = 0; list < 2; list++) {
      Int();
      if (Int() != n) throw Failure("the report's lists disagree on the count");
      for (int i = 0; i < n; i++) SkipString();
    }
    for (int i = 0; i < 2 + 3 + 2 + 4; i++) Int();
    Ack();
  }

 private:
  void Bytes(void* out, size_t n) {
    char* p = static_cast<char*>(out);
    size_t got = 0;
    // recv may hand over part of what was asked, so this goes on until n bytes are there. The 10 s
    // apply to each wait, not to the whole read. For n = 0, an empty string, it returns without
    // touching the socket.
    while (got < n) {
      pollfd f = {fd_, POLLIN, 0};
      if (poll(&f, 1, 10000) != 1) throw Failure("no answer on the control connection within 10 s");
      const ssize_t k = recv(fd_, p + got, n - got, 0);
      if (k <= 0) throw Failure("the control connection was closed");
      got += static_cast<size_t>(k);
    }
  }
  int fd_;
};

int ControlPort(const std::string& home, Ms timeout) {
  const auto end = Clock::now() + timeout;
  do {
    for (const auto& e : fs::directory_iterator(home)) {
      if (e.path().filename().string().rfind(".Orvanesocket;", 0) != 0) continue;
      const std::string digits = ReadSmallFile(e.path().string(), 16).value_or("");
      // A file that exists but has no number yet is passed over and looked at again 20 ms later,
      // so one caught between its creation and its writing does no harm.
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos) return std::stoi(digits);
    }
    std::this_thread::sleep_for(Ms(20));
  } while (Clock::now() < end);
  throw Failure("no discovery file in its home within " + Seconds(timeout));
}

// Both figures with no X event flowing: the window manager is quiet first.
void MeasurePanelRoundTrip(Column& col, const WMSetup& wm, const Config& c, const std::string& home) {
  // Both figures are marked as not applicable here, so that a window manager without a panel is
  // not shown as having failed them.
  if (!wm.panel) {
    col.SetNA("panel_ask", "it has no control panel");
    col.SetNA("panel_transition", "it has no control panel");
    return;
  }
  PanelLink panel(ControlPort(home, c.wait));
  // This first exchange is left out of the timing, so connecting and being accepted do not weigh
  // on the first round.
  panel.Send({16});  // taken by the window manager once this is answered
  panel.Int();
  panel.Ack();
  std::vector<double> ask, transition;
  for (int i = 0; i < c.panel_rounds; i++) {
    const auto t0 = Clock::now();
    panel.Send({100});
    panel.Report();
    ask.push_back(MsSince(t0));
  }
  col.Set("panel_ask", Median(ask));
  for (int i = 0; i < c.panel_rounds; i++) {
    const auto t0 = Clock::now();
    // The value alternates between 30 and 31, so each request differs from the one before it and a
    // repeat of the same value is not what gets timed.
    panel.Send({11, 30 + i % 2});
    panel.Ack();
    transition.push_back(MsSince(t0));
  }
  col.Set("panel_transition", Median(transition));
  panel.Send({102});
}

// The windows are created but not mapped. Callers that time the mapping alone do an XSync after
// this, so that creation is over before their clock starts.
std::vector<Window> Run::Create(int count, int first_index, const char* name) {
  std::vector<Window> ws;
  ws.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    const auto [x, y] = PlaceOf(first_index + i);
    ws.push_back(x_->CreateClient(x, y, kWidth, kHeight, name));
  }
  return ws;
}

void Run::MapAndWait(const std::vector<Window>& ws, Ms timeout) {
  // The notifications may come in any order and mixed with those of other windows: erasing one
  // that is not pending changes nothing. What is left at the deadline is the count given in the
  // error.
  std::unordered_set<Window> pending(ws.begin(), ws.end());
  for (Window w : ws) XMapWindow(x_->dpy(), w);
  const bool ok = x_->Pump(Deadline(timeout), [&](const XEvent& ev) {
    if (ev.type == MapNotify) pending.erase(ev.xmap.window);
    return pending.empty();
  });
  if (!ok)
    throw Failure("no MapNotify within " + Seconds(timeout) + " for " + std::to_string(pending.size()) + " of " +
                  std::to_string(ws.size()) + " windows");
}

void Run::WaitConfigured(Window w, int width, int height, Ms timeout) {
  const bool ok = x_->Pump(Deadline(timeout), [&](const XEvent& ev) {
    // Size alone ends the wait, since the window manager may put the client elsewhere than asked.
    // It therefore works only if the caller asks for a size the window did not just have.
    return ev.type == ConfigureNotify && ev.xconfigure.window == w && ev.xconfigure.width == width &&
           ev.xconfigure.height == height;
  });
  if (!ok)
    throw Failure("no ConfigureNotify to " + std::to_string(width) + "x" + std::to_string(height) + " within " +
                  Seconds(timeout));
}

// The sizes run 250x150, 251x150 up to 349x150, then 250x151 and so on, and repeat only after
// 10000 rounds. Each round waits for its answer before the next request, so one request at a time
// is under way.
std::vector<double> Run::ConfigureRoundTrips(Window w, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; i++) {
    // Each size is new, so a late notification of an earlier request never ends this one.
    const int width = 250 + i % 100, height = 150 + (i / 100) % 100;
    const auto t0 = Clock::now();
    // x flips between 100 and 110, so each request moves the window as well as resizing it.
    XMoveResizeWindow(x_->dpy(), w, 100 + (i % 2) * 10, 100, static_cast<unsigned>(width),
                      static_cast<unsigned>(height));
    WaitConfigured(w, width, height, c_.wait);
    times.push_back(MsSince(t0));
  }
  return times;
}

// The count of root children stands in for the decorations, whether these are frames around the
// client or windows beside it. root_children is the count from before the windows were made; fewer
// is accepted too, as the window manager may have dropped one of its own meanwhile.
void Run::DestroyAndSettle(std::vector<Window>& ws, int root_children, const char* what) {
  for (Window w : ws) XDestroyWindow(x_->dpy(), w);
  ws.clear();
  XFlush(x_->dpy());
  if (!x_->PollUntil(Deadline(c_.scale_wait), [&] { return x_->RootChildCount() <= root_children; }))
    throw Failure(std::string("the decorations of ") + what + " still there after " + Seconds(c_.scale_wait) +
                  " (" + std::to_string(x_->RootChildCount()) + " root children, " + std::to_string(root_children) +
                  " before)");
}

// The window manager may still create or drop windows of its own just after
// start-up: the count is taken once it has held for half a second.
int Run::SettledRootChildren() {
  int last = x_->RootChildCount();
  auto since = Clock::now();
  const auto deadline = Deadline(c_.wait);
  x_->PollUntil(deadline, [&] {
    const int n = x_->RootChildCount();
    // Each change restarts the half second. If the count never holds that long, the last one seen
    // is returned at the deadline and the run goes on.
    if (n != last) last = n, since = Clock::now();
    return Clock::now() - since >= Ms(500);
  });
  return last;
}

// Work left over from one figure must not land in the next: waits until the
// window manager used at most one clock tick and woke at most a few times
// (besides its clock's once a second) during a whole quiet window.
double Run::WaitQuiet() {
  // With a quiet window of 300 ms this allows 10 + 1 = 11 wake-ups, the part of a second rounding
  // up.
  const uint64_t kWakeups = QuietWakeups(c_.quiet);
  const auto sample = [&] {
    const ProcStat s = WMStat();
    return std::make_pair(s.utime + s.stime, WMStatus().voluntary_switches);
  };
  // Later samples are compared with this one from the start of the window, not with the previous
  // poll, so a slow trickle of work adds up and breaks the quiet too.
  auto mark_sample = sample();
  const auto t0 = Clock::now();
  auto mark = t0;
  const bool ok = x_->PollUntil(
      Deadline(c_.quiet_wait),
      [&] {
        const auto now = sample();
        // Fewer switches than before: a thread ended; start over from here.
        if (now.first > mark_sample.first + 1 || now.second > mark_sample.second + kWakeups ||
            now.second < mark_sample.second) {
          mark_sample = now;
          mark = Clock::now();
          return false;
        }
        return Clock::now() - mark >= c_.quiet;
      },
      Ms(100));
  // One that never rests still gets its figures; they will show it.
  if (!ok) fprintf(stderr, "bench: %s did not fall quiet within %s\n", wm_.name.c_str(), Seconds(c_.quiet_wait).c_str());
  // This is the time until the last restart of the window, so the quiet window itself is not
  // counted, and one that was at rest from the outset gives about 0. After a timeout it is the
  // time of the last disturbance seen.
  return std::chrono::duration<double, std::milli>(mark - t0).count();
}

void Run::ParkPointer() {
  // A corner no window is placed on: focus-follows-pointer stays out of the figures.
  XTestFakeMotionEvent(x_->dpy(), DefaultScreen(x_->dpy()), 1020, 760, CurrentTime);
  // The server has handled the motion once this returns, so its events do not fall into the next
  // figure.
  XSync(x_->dpy(), False);
}

// A process that has gone has no status to read, so a window manager that died turns into a
// Failure of the current figure here, and likewise in WMStat.
ProcStatus Run::WMStatus() {
  const auto s = ReadStatus(pid_);
  if (!s) throw Failure("cannot read /proc/" + std::to_string(pid_) + "/status");
  return *s;
}

ProcStat Run::WMStat() {
  const auto s = ReadStat(pid_);
  if (!s) throw Failure("cannot read /proc/" + std::to_string(pid_) + "/stat");
  return *s;
}

void Run::Idle() {
  Figure("settle");
  // Our own requests still in the buffer are carried out first; otherwise they could wake the
  // window manager inside the quiet window.
  XSync(x_->dpy(), False);
  col_.Set("settle", WaitQuiet());
  Figure("idle_ticks");
  const ProcStat a = WMStat();
  const ProcStatus sa = WMStatus();
  // The one deliberate sleep: nothing may happen meanwhile.
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(c_.idle_s));
  while (Clock::now() < end) {
    // The sleep goes in slices of at most 100 ms so that the watched process is checked in
    // between, and the last slice is cut to the time left so that the idle span does not run over.
    std::this_thread::sleep_for(std::min<Clock::duration>(Ms(100), end - Clock::now()));
    x_->CheckWatched();
  }
  const ProcStat b = WMStat();
  const ProcStatus sb = WMStatus();
  col_.Set("idle_ticks", static_cast<double>((b.utime + b.stime) - (a.utime + a.stime)));
  // A thread that ended meanwhile takes its count along with it.
  col_.Set("idle_switches", sb.voluntary_switches >= sa.voluntary_switches
                                ? static_cast<double>(sb.voluntary_switches - sa.voluntary_switches)
                                : 0.0);
}

namespace {
Window ParentOf(Display* dpy, Window w) {
  Window root, parent = 0, *kids = nullptr;
  unsigned n = 0;
  // 0 stands both for a failed query and for a window with no parent, and TopLevelOf stops on
  // either. The list of children is not wanted here, but Xlib allocates it and it has to be freed.
  if (!XQueryTree(dpy, w, &root, &parent, &kids, &n)) return 0;
  if (kids) XFree(kids);
  return parent;
}

// The root child that holds `w`.
Window TopLevelOf(Display* dpy, Window root, Window w) {
  // A client inside a frame gives the frame; one directly below the root gives itself. The tree
  // can change between two queries, so the climb is bounded, and a failed step returns the last
  // window reached.
  for (int depth = 0; depth < 64; depth++) {
    const Window p = ParentOf(dpy, w);
    if (!p || p == root) return w;
    w = p;
  }
  return w;
}

// Orvane's title banner: a viewable override-redirect root child whose bottom
// row touches the client's top edge, starting within the client's columns.
// The newest window's pieces are near the top of the stack, so search from there.
std::optional<XRectangle> FindBanner(Display* dpy, Window root, const XWindowAttributes& client) {
  Window r, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &r, &parent, &kids, &n)) return std::nullopt;
  std::optional<XRectangle> found;
  // XQueryTree lists children from bottom to top, hence the count down; the test before the
  // decrement keeps the unsigned index from wrapping at 0.
  for (unsigned i = n; i-- > 0 && !found;) {
    XWindowAttributes a;
    if (kids[i] == root || !XGetWindowAttributes(dpy, kids[i], &a)) continue;
    const int bottom = a.y + a.height + 2 * a.border_width;
    // A client at y 300 with a banner 20 high at y 281 gives a bottom of 301, one row of overlap,
    // which the tolerance of 2 lets pass. The height limit keeps ordinary client windows from
    // being taken for a banner.
    if (a.override_redirect && a.map_state == IsViewable && a.height < 80 && std::abs(bottom - client.y) <= 2 &&
        a.x >= client.x - 2 && a.x < client.x + client.width)
      found = XRectangle{static_cast<short>(a.x), static_cast<short>(a.y), static_cast<unsigned short>(a.width),
                         static_cast<unsigned short>(a.height)};
  }
  if (kids) XFree(kids);
  return found;
}
}  // namespace

void Run::Drag(std::vector<Window>& keep) {
  Figure("drag_median");
  Display* dpy = x_->dpy();
  const Window root = x_->Root();
  const Window w = x_->CreateClient(150, 300, kWidth, kHeight, "drag");
  // The window joins the burst windows, so the caller's DestroyAndSettle removes it with them.
  keep.push_back(w);
  MapAndWait({w}, c_.wait);

  // Where to press, and the window whose position follows the pointer.
  int px = 0, py = 0;
  Window moved = w;
  if (wm_.drag == DragBy::kBanner) {
    std::optional<XRectangle> banner;
    const bool ok = x_->PollUntil(Deadline(c_.wait), [&] {
      XWindowAttributes a;
      return XGetWindowAttributes(dpy, w, &a) && (banner = FindBanner(dpy, root, a)).has_value();
    });
    if (!ok) throw Failure("no title banner above the client within " + Seconds(c_.wait));
    // 40 pixels in from the left edge, or the middle when the banner is narrower than 80, so the
    // point stays on the banner even for a short name.
    px = banner->x + std::min(banner->width / 2, 40);
    py = banner->y + banner->height / 2;
  } else {
    if (!x_->PollUntil(Deadline(c_.wait), [&] { const Window p = ParentOf(dpy, w); return p && p != root; }))
      throw Failure("the client was not reparented into a frame within " + Seconds(c_.wait));
    moved = TopLevelOf(dpy, root, w);
    int cx = 0, cy = 0;
    Window child;
    // Where the client's corner lies inside its frame: cy is the height of whatever the frame
    // shows above the client, and with the frame's own position it gives the press point in root
    // coordinates.
    XTranslateCoordinates(dpy, w, moved, 0, 0, &cx, &cy, &child);
    XWindowAttributes f;
    if (!XGetWindowAttributes(dpy, moved, &f)) throw Failure("the frame vanished");
    if (wm_.drag == DragBy::kTitleBar) {
      // With less than 4 pixels above the client there is just a border, and a press there could
      // resize the window or do nothing.
      if (cy < 4) throw Failure("no title bar above the client");
      px = f.x + cx + static_cast<int>(kWidth) / 2;
      py = f.y + cy / 2;
    } else {
      px = f.x + cx + static_cast<int>(kWidth) / 2;
      // Here the press goes to the middle of the client itself, with Alt held, so no title bar is
      // needed.
      py = f.y + cy + static_cast<int>(kHeight) / 2;
    }
    // The frame belongs to the window manager, so its ConfigureNotify reaches this connection only
    // if asked for. A client moved without a frame is our own window and already reports them.
    XSelectInput(dpy, moved, StructureNotifyMask);
  }
  XWindowAttributes start;
  if (!XGetWindowAttributes(dpy, moved, &start)) throw Failure("the window vanished before the drag");
  int last_x = start.x;

  const KeyCode alt = XKeysymToKeycode(dpy, XK_Alt_L);
  const bool use_alt = wm_.drag == DragBy::kAltButton;
  // XKeysymToKeycode gives 0 for a key that is not mapped, and 0 also means "no Alt" in Button, so
  // going on would turn this into a plain click.
  if (use_alt && !alt) throw Failure("no key produces Alt_L");
  const int screen = DefaultScreen(dpy);
  struct Button {
    Display* dpy;
    KeyCode alt;
    bool down = false;
    void Press() {
      if (alt) XTestFakeKeyEvent(dpy, alt, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XSync(dpy, False);
      down = true;
    }
    void Release() {
      if (!down) return;
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      if (alt) XTestFakeKeyEvent(dpy, alt, False, CurrentTime);
      XSync(dpy, False);
      down = false;
    }
    // A Failure thrown during the drag passes through here, so the button and Alt do not stay
    // pressed on the server. Release does nothing if the button is not down, so calling it twice
    // is harmless.
    ~Button() { Release(); }
  } button{dpy, use_alt ? alt : KeyCode(0)};

  // A window manager that focuses on entry may grab its buttons anew then;
  // a press in between would go to the client. Give it the time to focus
  // (one that leaves the focus with the pointer, as twm does, has no such gap).
  XTestFakeMotionEvent(dpy, screen, px, py, CurrentTime);
  // The result is not checked: after 2 seconds the drag is tried anyway, and the attempts below
  // decide whether it works.
  x_->PollUntil(Deadline(Ms(2000)), [&] {
    Window f = 0;
    int revert = 0;
    XGetInputFocus(dpy, &f, &revert);
    // None and PointerRoot are 0 and 1, so a greater value is a real window, which may be the
    // client, its frame or a window inside that frame.
    return f == w || f == PointerRoot || (f > PointerRoot && TopLevelOf(dpy, root, f) == moved);
  });

  // Motion before the window manager turns its button grab into a pointer
  // grab of its own may be lost, so nudge on until the window follows, past
  // every threshold that tells a drag from a click; a press that still
  // missed is tried again. Then let the window catch up before the timed steps.
  auto moved_to = [&](const XEvent& ev) {
    // last_x is updated on each notification, also after the window has begun to follow, because
    // the timed steps start from it.
    if (ev.type == ConfigureNotify && ev.xconfigure.window == moved) last_x = ev.xconfigure.x;
    return last_x != start.x;
  };
  const int press_x = px;
  const auto prime_end = Deadline(c_.wait);
  bool following = false;
  // A try lasts up to 2 seconds and moves the pointer 2 pixels about every 50 ms, some 40 nudges
  // or 80 pixels. The next one starts again from press_x, since the pointer has left the press
  // point by then. The first Release finds nothing pressed.
  for (int attempt = 0; attempt < 5 && !following && Clock::now() < prime_end; attempt++) {
    button.Release();
    px = press_x;
    XTestFakeMotionEvent(dpy, screen, px, py, CurrentTime);
    button.Press();
    // Seconds apart, so that two misses never make a double click.
    const auto attempt_end = std::min(prime_end, Deadline(Ms(2000)));
    while (!following && Clock::now() < attempt_end) {
      px += 2;
      XTestFakeMotionEvent(dpy, screen, px, py, CurrentTime);
      following = x_->Pump(std::min(attempt_end, Deadline(Ms(50))), moved_to);
    }
  }
  if (!following) throw Failure("the window did not follow the pointer in 5 tries");
  // The condition is never true, so this reads events for the full 300 ms and leaves last_x at the
  // position where the window came to rest.
  x_->Pump(Deadline(Ms(300)), [&](const XEvent& ev) {
    moved_to(ev);
    return false;
  });

  std::vector<double> steps;
  for (int i = 0; i < c_.drag_steps; i++) {
    // The window has to move as far as the pointer: at x 170 the next step must bring it to
    // exactly 172. A notification still on its way from an earlier step has another x and does not
    // end this one.
    const int want = last_x + 2;
    px += 2;
    const auto t0 = Clock::now();
    XTestFakeMotionEvent(dpy, screen, px, py, CurrentTime);
    const bool ok = x_->Pump(Deadline(c_.wait), [&](const XEvent& ev) {
      return ev.type == ConfigureNotify && ev.xconfigure.window == moved && ev.xconfigure.x == want;
    });
    if (!ok) throw Failure("step " + std::to_string(i + 1) + ": the window did not reach x " + std::to_string(want));
    steps.push_back(MsSince(t0));
    last_x = want;
  }
  col_.Set("drag_median", Median(steps));
  col_.Set("drag_p90", Percentile(steps, 90));
}

void Run::Body(const std::string& binary, const std::string& home) {
  Xvfb server("1024x768x24", home + "/xvfb.log", c_.wait);
  if (!server.Ok()) throw Failure(server.Error());
  x_.emplace(server.Display(), nullptr);
  // Locals are destroyed in reverse order, also when a Failure passes through: the window manager
  // is stopped, the connection closed and the server ended last. Declaring them in another order
  // would change that.
  struct CloseFirst {  // the connection goes before the server does
    std::optional<XConn>& x;
    ~CloseFirst() { x.reset(); }
  } close_first{x_};
  if (!x_->Ok()) throw Failure("cannot open display " + server.Display());
  Display* dpy = x_->dpy();
  int ev_base, err_base, major, minor;
  const bool xtest = XTestQueryExtension(dpy, &ev_base, &err_base, &major, &minor);
  // Resources and files are put in place before the process starts, so that it finds them during
  // its start-up.
  if (!wm_.resources.empty()) x_->LoadResources(wm_.resources);
  for (const auto& [rel, text] : wm_.files) {
    std::ofstream out(home + "/" + rel, std::ios::trunc);
    out << text;
    if (!out) throw Failure("cannot write " + home + "/" + rel);
  }

  const Process::Options o = WMOptions(binary, server.Display(), home, "wm");

  Figure("startup_root_owned");
  // Taken before the process is started, so loading the program counts as start-up. Both start-up
  // figures use it, and the second therefore contains the first.
  const auto t0 = Clock::now();
  Process wm(o);
  if (!wm.Started()) throw Failure("cannot start " + binary);
  struct StopWM {  // before the connection closes, so its teardown is not measured
    Process& p;
    std::optional<XConn>& x;
    ~StopWM() {
      if (x) x->Watch(nullptr);
      p.Stop();
    }
  } stop_wm{wm, x_};
  pid_ = wm.Pid();
  x_->Watch(&wm);
  if (!x_->PollUntil(t0 + c_.wait, [&] { return x_->RootOwned(); }, Ms(1)))
    throw Failure("the root was not owned within " + Seconds(c_.wait));
  col_.Set("startup_root_owned", MsSince(t0));

  Figure("startup_ready");
  std::vector<Window> probe = {x_->CreateClient(20, 60, 60, 40, "probe")};
  MapAndWait(probe, c_.wait);
  col_.Set("startup_ready", MsSince(t0));
  for (Window w : probe) XDestroyWindow(dpy, w);
  probe.clear();
  // The baseline for the clean-ups of the serial and burst windows. It is taken after the probe is
  // gone and the count has settled; a count taken too early could be too low for the later waits
  // to reach.
  const int base = SettledRootChildren();
  if (xtest) ParkPointer();
  WaitQuiet();

  // The CPU span opens here and closes after the configure round trips. It includes the clean-up
  // of the serial windows and the quiet waits in between.
  const ProcStat cpu0 = WMStat();
  Figure("map_median");
  std::vector<Window> serial;
  std::vector<double> latency;
  for (int i = 0; i < c_.serial; i++) {
    // The clock starts before the window is created, as the figure's label says; the burst below
    // leaves creation out.
    const auto t = Clock::now();
    const auto [x, y] = PlaceOf(i);
    serial.push_back(x_->CreateClient(x, y, kWidth, kHeight, "serial"));
    MapAndWait({serial.back()}, c_.wait);
    latency.push_back(MsSince(t));
  }
  col_.Set("map_median", Median(latency));
  col_.Set("map_p90", Percentile(latency, 90));
  DestroyAndSettle(serial, base, "the serial windows");
  WaitQuiet();

  Figure("burst_mapped");
  std::vector<Window> burst = Create(c_.burst, 0, "burst");
  XSync(dpy, False);
  const auto tb = Clock::now();
  MapAndWait(burst, c_.wait);
  // Both burst figures count from tb, so the idle one includes the mapped one and cannot be
  // smaller.
  col_.Set("burst_mapped", MsSince(tb));
  Figure("burst_idle");
  // Map requests are served in order: this one's MapNotify proves the queue before it was handled.
  burst.push_back(x_->CreateClient(20, 60, 60, 40, "idle probe"));
  MapAndWait({burst.back()}, c_.wait);
  col_.Set("burst_idle", MsSince(tb));

  Figure("configure_median");
  // The last window is the small idle probe, so the one before it is taken, the last of the burst
  // proper.
  const std::vector<double> rt = ConfigureRoundTrips(burst[burst.size() - 2], c_.configures);
  col_.Set("configure_median", Median(rt));
  col_.Set("configure_p90", Percentile(rt, 90));
  Figure("workload_cpu");
  const ProcStat cpu1 = WMStat();
  col_.Set("workload_cpu", TicksToMs((cpu1.utime + cpu1.stime) - (cpu0.utime + cpu0.stime)));

  Figure("rss");
  // Read before the idle and drag figures, while just the burst and its probe are managed. One
  // read gives both the present and the peak memory.
  const ProcStatus mem = WMStatus();
  col_.Set("rss", KbToMb(mem.vm_rss_kb));
  col_.Set("hwm", KbToMb(mem.vm_hwm_kb));

  Idle();

  if (xtest) Drag(burst);
  else col_.SetNA("drag_median", "the server has no XTEST"), col_.SetNA("drag_p90", "the server has no XTEST");
  DestroyAndSettle(burst, base, "the burst windows");
  WaitQuiet();

  Figure("scale_mapped");
  // Counted afresh instead of reusing base, since the window manager may hold another number of
  // windows of its own after the burst.
  const int before = x_->RootChildCount();
  std::vector<Window> many = Create(c_.scale, 0, "scale");
  XSync(dpy, False);
  const auto ts = Clock::now();
  MapAndWait(many, c_.scale_wait);
  col_.Set("scale_mapped", MsSince(ts));
  Figure("scale_idle");
  many.push_back(x_->CreateClient(20, 60, 60, 40, "idle probe"));
  MapAndWait({many.back()}, c_.scale_wait);
  col_.Set("scale_idle", MsSince(ts));

  Figure("scale_one_more");
  WaitQuiet();
  const auto t1 = Clock::now();
  // The windows made above used the indexes 0 to scale - 1, so this is the next place in the same
  // pattern.
  const auto [ox, oy] = PlaceOf(c_.scale);
  many.push_back(x_->CreateClient(ox, oy, kWidth, kHeight, "one more"));
  MapAndWait({many.back()}, c_.wait);
  col_.Set("scale_one_more", MsSince(t1));

  Figure("scale_configure");
  col_.Set("scale_configure", Median(ConfigureRoundTrips(many.back(), c_.scale_configures)));
  Figure("scale_rss");
  col_.Set("scale_rss", KbToMb(WMStatus().vm_rss_kb));

  Figure("scale_destroy");
  // The span runs from the first destroy request until the root children are back to the earlier
  // count, so it includes the client windows' own destruction.
  const auto td = Clock::now();
  DestroyAndSettle(many, before, "the scale windows");
  col_.Set("scale_destroy", MsSince(td));

  Figure("panel_ask");
  WaitQuiet();
  MeasurePanelRoundTrip(col_, wm_, c_, home);

  // A window manager that restarts itself after a crash can still deliver its figures, so the log
  // is what gives it away. The text passed to Figure is no key, and Measure prints it unchanged in
  // the error.
  if (!wm_.error_log.empty()) {
    Figure("its error log");
    std::istringstream log(ReadSmallFile(home + "/" + wm_.error_log, 1 << 20).value_or(""));
    std::string line;
    while (std::getline(log, line))
      if (line.find("aborted due to") != std::string::npos) throw Failure("it crashed and restarted itself: " + line);
  }
}

namespace {
// The drawing window of the OpenGL transitions: the override-redirect root
// child with a colormap of its own.
Window FindGLWindow(Display* dpy, Window root) {
  // 0 means that no such window exists yet, which the caller polls on. An ordinary
  // override-redirect window shares the default colormap and is passed over.
  Window r, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy, root, &r, &parent, &kids, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; i++) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, kids[i], &a) && a.override_redirect &&
        a.colormap != DefaultColormap(dpy, DefaultScreen(dpy)))
      found = kids[i];
  }
  if (kids) XFree(kids);
  return found;
}

// The ICCCM's way for a client to ask to be iconified, used here for the way back too. The message
// goes to the root with the substructure masks, so it reaches whoever manages the root, and not
// the window itself.
void ChangeState(Display* dpy, Window root, Window w, long state) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(dpy, "WM_CHANGE_STATE", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = state;
  XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(dpy);
}

long WMStateOf(Display* dpy, Window w) {
  const Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(dpy, w, wm_state, 0, 2, False, wm_state, &type, &format, &items, &after, &data) ==
          Success &&
      data && items >= 1 && format == 32)
    state = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return state;
}
}  // namespace

Process::Options Run::WMOptions(const std::string& binary, const std::string& display,
                                const std::string& home, const std::string& stem) const {
  Process::Options o;
  o.argv = {binary};
  o.argv.insert(o.argv.end(), wm_.args.begin(), wm_.args.end());
  o.env = wm_.env;
  // Set after the setup's own environment is copied, so these two win over entries of the same
  // name.
  o.env["DISPLAY"] = display;
  o.env["HOME"] = home;
  o.cwd = wm_.cwd;
  o.out_path = home + "/" + stem + "-stdout.txt";
  o.err_path = home + "/" + stem + "-stderr.txt";
  return o;
}

// The start-up of Body without its figures. The process goes into the caller's optional so that
// the caller's guard can stop it even if a later step in here throws. On return the root is owned
// and a probe window has been mapped and destroyed.
void Run::Start(Xvfb& server, const std::string& binary, const std::string& home, const std::string& resources,
                std::optional<Process>& wm) {
  if (!server.Ok()) throw Failure(server.Error());
  x_.emplace(server.Display(), nullptr);
  if (!x_->Ok()) throw Failure("cannot open display " + server.Display());
  if (!resources.empty()) x_->LoadResources(resources);
  const Process::Options o = WMOptions(binary, server.Display(), home, "wm-gl");
  const auto t0 = Clock::now();
  wm.emplace(o);
  if (!wm->Started()) throw Failure("cannot start " + binary);
  pid_ = wm->Pid();
  x_->Watch(&*wm);
  if (!x_->PollUntil(t0 + c_.wait, [&] { return x_->RootOwned(); }, Ms(1)))
    throw Failure("the root was not owned within " + Seconds(c_.wait));
  std::vector<Window> probe = {x_->CreateClient(20, 60, 60, 40, "probe")};
  MapAndWait(probe, c_.wait);
  XDestroyWindow(x_->dpy(), probe[0]);
  XSync(x_->dpy(), False);
}

void Run::GLBody(const std::string& binary, const std::string& home) {
  Xvfb server("1024x768x24", home + "/xvfb-gl.log", c_.wait);
  struct CloseFirst {
    std::optional<XConn>& x;
    ~CloseFirst() { x.reset(); }
  } close_first{x_};
  std::optional<Process> wm;
  // wm is still empty if Start fails before launching it, so both members are tested. As in Body,
  // the process stops first, then the connection closes, then the server goes.
  struct StopWM {
    std::optional<Process>& p;
    std::optional<XConn>& x;
    ~StopWM() {
      if (x) x->Watch(nullptr);
      if (p) p->Stop();
    }
  } stop_wm{wm, x_};
  Figure("gl_rss_idle");
  Start(server, binary, home, wm_.gl_resources, wm);
  Display* dpy = x_->dpy();
  int shape_event, shape_error;
  // Each frame is recognised by the ShapeNotify of the drawing window, so without the extension
  // there would be nothing to count.
  if (!XShapeQueryExtension(dpy, &shape_event, &shape_error)) throw Failure("the server has no SHAPE");
  WaitQuiet();
  col_.Set("gl_rss_idle", KbToMb(WMStatus().vm_rss_kb));

  Figure("gl_frame_median");
  const Window w = x_->CreateClient(150, 150, 640, 480, "gl");
  MapAndWait({w}, c_.wait);
  WaitQuiet();
  const Window root = x_->Root();
  auto wait_state = [&](long state) {
    if (!x_->PollUntil(Deadline(c_.wait), [&] { return WMStateOf(dpy, w) == state; }))
      throw Failure("WM_STATE did not become " + std::to_string(state) + " within " + Seconds(c_.wait));
  };
  // The first transition makes the drawing window (and the GL context).
  ChangeState(dpy, root, w, IconicState);
  wait_state(IconicState);
  Window gl = 0;
  // It can be found only now, after the first iconify was asked for, and its id is kept for the
  // rounds below, which all watch this one window.
  if (!x_->PollUntil(Deadline(c_.wait), [&] { return (gl = FindGLWindow(dpy, root)) != 0; }))
    throw Failure("no OpenGL drawing window (is GL disabled? see its error log)");
  // A restore asked before the iconify's own unmap reached the server would
  // find that unmap's notification after it (Orvane then takes it for the
  // client's withdrawal).
  auto unmapped = [&] {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsUnmapped;
  };
  if (!x_->PollUntil(Deadline(c_.wait), unmapped)) throw Failure("the iconified window stayed mapped");
  ChangeState(dpy, root, w, NormalState);
  wait_state(NormalState);
  WaitQuiet();
  // Events of the drawing window are asked for after the untimed first pair, so neither its frames
  // nor the making of the GL context enter the figures.
  XSelectInput(dpy, gl, StructureNotifyMask);
  XShapeSelectInput(dpy, gl, ShapeNotifyMask);
  XSync(dpy, False);

  // One showing of the drawing window: the gaps between its frames, and
  // its mean frame time (which events read in one batch do not shorten).
  std::vector<double> gaps, means, transitions;
  // One showing runs from MapNotify to UnmapNotify, with one ShapeNotify per frame between them.
  // With 61 frames, the first and last 1200 ms apart, the mean is 1200 / 60 = 20 ms. An
  // UnmapNotify without a MapNotify before it belongs to an earlier showing and is skipped. The
  // shape event carries its window in the same place as a core event, so the first test covers it
  // too.
  auto follow = [&](int* frames) {
    bool mapped = false;
    std::optional<Clock::time_point> first, last;
    *frames = 0;
    const bool ok = x_->Pump(Deadline(c_.wait), [&](const XEvent& ev) {
      if (ev.xany.window != gl) return false;
      if (ev.type == MapNotify) mapped = true;
      if (ev.type == UnmapNotify && mapped) {
        if (first && *frames > 1)
          means.push_back(std::chrono::duration<double, std::milli>(*last - *first).count() / (*frames - 1));
        return true;
      }
      if (!mapped || ev.type != shape_event + ShapeNotify) return false;
      const auto now = Clock::now();
      // The gaps of all showings go into one list, but last starts empty in each call, so the
      // pause between two showings is never taken for a gap.
      if (last) gaps.push_back(std::chrono::duration<double, std::milli>(now - *last).count());
      if (!first) first = now;
      last = now;
      ++*frames;
      return false;
    });
    if (!ok) throw Failure("the drawing window was not shown and hidden within " + Seconds(c_.wait));
  };
  for (int round = 0; round < c_.gl_rounds; round++) {
    int frames = 0;
    const auto t0 = Clock::now();
    ChangeState(dpy, root, w, IconicState);
    follow(&frames);
    // The iconify alone is timed, until the drawing window is unmapped. The restore adds its gaps
    // and its mean but no transition time.
    transitions.push_back(MsSince(t0));
    // A single frame has no interval, so follow adds no mean for it and the median would rest on
    // fewer transitions than its label says.
    if (frames < 2) throw Failure("the iconify drew " + std::to_string(frames) + " frames");
    wait_state(IconicState);
    ChangeState(dpy, root, w, NormalState);
    follow(&frames);
    if (frames < 2) throw Failure("the restore drew " + std::to_string(frames) + " frames");
    wait_state(NormalState);
  }
  col_.Set("gl_frame_median", Median(means));
  col_.Set("gl_frame_p90", Percentile(gaps, 90));
  col_.Set("gl_transition", Median(transitions));
  Figure("gl_rss_after");
  WaitQuiet();
  // Read after a quiet wait, so memory given back after the last transition no longer counts; the
  // difference from gl_rss_idle is what the transitions left behind.
  col_.Set("gl_rss_after", KbToMb(WMStatus().vm_rss_kb));
}

}  // namespace

// A window manager that is not installed gives a column without figures, and that is no error.
// GLBody runs only if Body got through, and a Failure from either ends here, so the caller always
// gets a Column back for it.
Column Measure(const WMSetup& wm, const Config& c) {
  Column col;
  col.wm = wm.name;
  col.floor = wm.floor;
  const std::string binary = FindInPath(wm.binary);
  if (binary.empty()) {
    col.installed = false;
    return col;
  }
  std::string home = (fs::temp_directory_path() / ("orvbench-" + wm.name + "-XXXXXX")).string();
  // mkdtemp replaces the six X in place, so home holds the real path from here on.
  if (!mkdtemp(home.data())) {
    col.error = "cannot create a home directory";
    col.FailRest(Figures(c), col.error);
    return col;
  }
  Run run(wm, c, col);
  const char* const kGLFigures[] = {"gl_rss_idle", "gl_rss_after", "gl_frame_median", "gl_frame_p90",
                                    "gl_transition"};
  try {
    run.Body(binary, home);
    if (wm.gl) run.GLBody(binary, home);
    else
      for (const char* key : kGLFigures) col.SetNA(key, "it has no OpenGL transitions");
  } catch (const Failure& f) {
    std::string label = run.Current();
    // Turns the key into its readable label and marks that figure as failed, replacing a value it
    // may already have. A name that is no key matches nothing and stays as the label.
    for (const FigureDef& d : Figures(c)) {
      if (d.key != label) continue;
      label = d.label;
      col.values[d.key] = {Value::State::kFailed, 0, f.what()};
    }
    col.error = label + ": " + f.what();
    fprintf(stderr, "bench: %s failed at \"%s\"\n", wm.name.c_str(), col.error.c_str());
  }
  col.FailRest(Figures(c), "not reached");
  // The home goes only after a run without error, since the outputs and the server's log in it are
  // what explains a failure. The error_code form keeps a failed removal from throwing away the
  // finished column.
  if (col.error.empty() && !c.keep_homes) {
    std::error_code ec;
    fs::remove_all(home, ec);
  } else {
    fprintf(stderr, "bench: %s's home, with its output, kept in %s\n", wm.name.c_str(), home.c_str());
  }
  return col;
}

}  // namespace bench
