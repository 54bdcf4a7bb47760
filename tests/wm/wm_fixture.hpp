// The fixture of every suite that runs the real window manager against
// clients (wm, ops, sound): the small frame theme of wm_theme.hpp, and
// helpers that find a client's decorations, map framed windows and wait
// until the window manager has caught up.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/orvtest.hpp"
#include "wm/wm_theme.hpp"

namespace wmtest {

using orvtest::Rect;

// Where the decorations of a client at outer position x, y with inner size
// w, h must be.
struct Expected {
  Rect close, to_bar, iconify, left, right;
  int title_y;
};
inline Expected Layout(int x, int y, int w, int h) {
  Expected e;
  e.close = {x - kCloseW, y, kCloseW, kCloseH};
  e.to_bar = {x - kToBarW, y + kCloseH, kToBarW, kToBarH};
  e.iconify = {x - kIconifyW, y + kCloseH + kToBarH, kIconifyW, kIconifyH};
  e.left = {x - kCornerW / 2, y + h - kCornerH / 2 + 2, kCornerW, kCornerH};
  e.right = {x + w - kCornerW / 2 + 2, y + h - kCornerH / 2 + 2, kCornerW, kCornerH};
  e.title_y = y - kTitleH + 1;
  return e;
}

// A program position and size.
inline XSizeHints PositionHints(int x, int y, int w, int h) {
  XSizeHints s{};
  s.flags = PPosition | PSize;
  s.x = x, s.y = y, s.width = w, s.height = h;
  return s;
}
// A position the user chose.
inline XSizeHints At(int x, int y) {
  XSizeHints h{};
  h.flags = USPosition | PPosition;
  h.x = x, h.y = y;
  return h;
}

// A top-level window at a program position, to be framed where it asked.
inline orvtest::WindowSpec Placed(const std::string& name, int x, int y, int w, int h,
                                  Window owner = None) {
  return {.x = x, .y = y, .width = static_cast<unsigned>(w), .height = static_cast<unsigned>(h),
          .name = name, .normal_hints = PositionHints(x, y, w, h), .transient_for = owner};
}

// Smallest y a window is placed or configured at: title + bar + 10.
constexpr int kMinY = kTitleH + kBarH + 10;
// Height of a maximised client on the default 1024x768 screen.
constexpr int kScreenH = 768;
constexpr int kMaxH = kScreenH - kCornerH / 2 - kTitleH;

struct Point {
  int x, y;
  bool operator==(const Point&) const = default;
};

// The decorations of one client, found where the layout puts them.
struct Decor {
  Window title = None, close = None, to_bar = None, iconify = None, left = None, right = None;
};
// Transients have neither the iconify button nor the corners.
inline bool Complete(const Decor& d, bool transient = false) {
  return d.title && d.close && d.to_bar && (transient || (d.iconify && d.left && d.right));
}

class WindowsTest : public orvtest::WMTest {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    theme_dir_ = h.File("theme");
    ASSERT_TRUE(WriteTheme(theme_dir_));
  }
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o;
    o.theme_dir = theme_dir_;
    return o;
  }
  void SetUp() override {
    orvtest::WMTest::SetUp();
    if (HasFatalFailure() || !wm) return;
    ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
  }

  // Xvfb's keymap has no F17; the window manager looks for its keycode at
  // start, so this comes before StartWM.
  void GiveF17AKey() {
    KeySym sym = XK_F17;
    XChangeKeyboardMapping(client->dpy(), 200, 1, &sym, 1);
    client->Sync();
    XMappingEvent ev{};
    ev.type = MappingNotify;
    ev.display = client->dpy();
    ev.request = MappingKeyboard;
    ev.first_keycode = 200;
    ev.count = 1;
    XRefreshKeyboardMapping(&ev);
  }

  // The root is claimed before the start-up scan ends; a window mapped in
  // between would be adopted by the scan. A probe that is framed proves the
  // map requests are served. Its program position 50, 50 leaves the cascade
  // where a fresh start has it.
  void WaitUntilReady() {
    const Window probe = client->CreateWindow(
        {.x = 50, .y = 50, .width = 60, .height = 40, .name = "probe",
         .normal_hints = PositionHints(50, 50, 60, 40)});
    ORV_ASSERT_WAIT(Managed(probe), 10000);
    client->Destroy(probe);
    ORV_ASSERT_WAIT(DecorationCount() == 0u, 5000);
  }

  // Returns once the window manager has handled everything this client sent
  // before: map requests are served in order, so a probe's WM_STATE proves it.
  // A check that something did NOT happen acts, syncs, then looks. The probe
  // takes a step of the cascade and, while it lives, a frame.
  bool SyncWithWM(orvtest::Ms timeout = orvtest::Ms(20000)) {
    const Window probe = client->CreateWindow({.width = 10, .height = 10, .name = "sync"});
    bool ok = orvtest::WaitFor([&] { return client->WMState(probe) == 1L; }, timeout);
    client->Destroy(probe);
    // The probe's own release is handled too (it leaves the published client
    // list), so nothing it causes is left to land in what the test counts.
    auto listed = [&] {
      const std::vector<long> list = client->GetLongs(client->Root(), "_WIN_CLIENT_LIST");
      return std::find(list.begin(), list.end(), static_cast<long>(probe)) != list.end();
    };
    if (ok) ok = orvtest::WaitFor([&] { return !listed(); }, timeout);
    return ok;
  }

  // True once no client holds the pointer grabbed (the window manager's
  // move mode while Alt_L is held, a drag): taken and given back at once.
  bool PointerFree() const {
    const int r = XGrabPointer(client->dpy(), client->Root(), False, 0, GrabModeAsync,
                               GrabModeAsync, None, None, CurrentTime);
    if (r == GrabSuccess) XUngrabPointer(client->dpy(), CurrentTime);
    client->Sync();
    return r == GrabSuccess;
  }

  // A press within 200 ms of the last release on the same window is a double
  // click, and nothing the window manager shows tells when that span is over:
  // the one wait of the suites that is a fixed time.
  static void PastDoubleClickWindow() { orvtest::WaitFor([] { return false; }, orvtest::Ms(250)); }

  // Maps a window and waits until it is viewable with its whole frame (a
  // transient's, when it names an owner).
  Window Framed(const orvtest::WindowSpec& ws, Decor* decor = nullptr) {
    const Window w = client->CreateWindow(ws);
    const bool transient = ws.transient_for != None;
    Decor d;
    EXPECT_TRUE(orvtest::WaitFor([&] {
      if (!client->Viewable(w)) return false;
      d = FindDecor(w, transient);
      return Complete(d, transient);
    })) << Describe(w);
    if (decor) *decor = d;
    return w;
  }

  // The override-redirect children of the root as one snapshot: a check of
  // many windows reads the server once.
  struct Piece {
    Window w;
    Rect r;
    bool viewable;
  };
  std::vector<Piece> Pieces() const {
    std::vector<Piece> v;
    for (Window w : client->RootChildren()) {
      auto a = client->Attributes(w);
      if (a && a->override_redirect)
        v.push_back({w, {a->x, a->y, a->width, a->height}, a->map_state == IsViewable});
    }
    return v;
  }

  // A test whose clients may rename the overview says which window it is.
  Window known_overview = None;
  // The workspace overview, managed as a client: the top-level window whose
  // name is a workspace label ("* ... *"); None when there is none.
  Window Overview() const {
    if (known_overview != None && client->Exists(known_overview)) return known_overview;
    for (Window w : client->RootChildren()) {
      auto a = client->Attributes(w);
      if (!a || a->override_redirect) continue;
      const std::string n = client->WMName(w).value_or("");
      if (n.size() >= 4 && n.compare(0, 2, "* ") == 0 && n.compare(n.size() - 2, 2, " *") == 0)
        return w;
    }
    return None;
  }

  // The viewable override-redirect windows around the overview client: its
  // frame, whatever the theme (within 64 pixels of its rectangle).
  std::vector<Window> OverviewFrame() const {
    std::vector<Window> v;
    const Window o = Overview();
    const auto r = o ? Outer(o) : std::nullopt;
    if (!r) return v;
    constexpr int m = 64;
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.x < r->x + r->width + m && p.r.x + p.r.width > r->x - m &&
          p.r.y < r->y + r->height + m && p.r.y + p.r.height > r->y - m)
        v.push_back(p.w);
    return v;
  }

  // Override-redirect windows of the sizes only decorations have, those of
  // the overview's frame left out.
  size_t DecorationCount() const {
    const std::vector<Piece> pieces = Pieces();
    Decor overview;
    if (const Window o = Overview()) overview = FindDecor(o, false, &pieces);
    size_t n = 0;
    for (const Piece& p : pieces) {
      const Window skip[] = {overview.title, overview.close, overview.to_bar, overview.iconify,
                             overview.left, overview.right};
      if (std::find(std::begin(skip), std::end(skip), p.w) != std::end(skip)) continue;
      const std::pair<int, int> size{p.r.width, p.r.height};
      if (p.r.height == kTitleH || size == std::pair{kCloseW, kCloseH} ||
          size == std::pair{kToBarW, kToBarH} || size == std::pair{kIconifyW, kIconifyH} ||
          size == std::pair{kCornerW, kCornerH})
        n++;
    }
    return n;
  }

  // The override-redirect window with exactly this root geometry.
  Window FindPiece(const Rect& r, bool viewable_only = false,
                   const std::vector<Piece>* snapshot = nullptr) const {
    const std::vector<Piece> fresh = snapshot ? std::vector<Piece>{} : Pieces();
    for (const Piece& p : snapshot ? *snapshot : fresh)
      if (p.r == r && (p.viewable || !viewable_only)) return p.w;
    return None;
  }
  // A title banner: height kTitleH on the row above the client's top edge,
  // within the client's columns (it slides along them).
  Window FindTitle(const Rect& outer, bool viewable_only = false,
                   const std::vector<Piece>* snapshot = nullptr) const {
    const std::vector<Piece> fresh = snapshot ? std::vector<Piece>{} : Pieces();
    for (const Piece& p : snapshot ? *snapshot : fresh)
      if (p.r.height == kTitleH && p.r.y == outer.y - kTitleH + 1 && p.r.x >= outer.x - 1 &&
          p.r.x < outer.x + std::max(outer.width, 1) && (p.viewable || !viewable_only))
        return p.w;
    return None;
  }
  // The client's outer position (top-left of its border) and inner size.
  std::optional<Rect> Outer(Window w) const {
    auto a = client->Attributes(w);
    if (!a) return std::nullopt;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(client->dpy(), w, client->Root(), 0, 0, &x, &y, &child);
    return Rect{x - a->border_width, y - a->border_width, a->width, a->height};
  }
  // Parent-relative geometry (the root's, for a top-level), or all -1.
  Rect Geo(Window w) const { return client->Geometry(w).value_or(Rect{-1, -1, -1, -1}); }
  // The viewable decorations of a client, by where the layout puts them.
  Decor FindDecor(Window w, bool transient = false, const std::vector<Piece>* snapshot = nullptr) const {
    Decor d;
    auto o = Outer(w);
    if (!o) return d;
    const std::vector<Piece> fresh = snapshot ? std::vector<Piece>{} : Pieces();
    const std::vector<Piece>* s = snapshot ? snapshot : &fresh;
    const Expected e = Layout(o->x, o->y, o->width, o->height);
    d.title = FindTitle(*o, true, s);
    d.close = FindPiece(e.close, true, s);
    d.to_bar = FindPiece(e.to_bar, true, s);
    if (!transient) {
      d.iconify = FindPiece(e.iconify, true, s);
      d.left = FindPiece(e.left, true, s);
      d.right = FindPiece(e.right, true, s);
    }
    return d;
  }
  // True when every decoration of a client stands where the layout puts it.
  bool FramedAt(Window w, bool transient = false,
                const std::vector<Piece>* snapshot = nullptr) const {
    return Complete(FindDecor(w, transient, snapshot), transient);
  }
  // What a failing check saw, for its message.
  std::string Describe(Window w) const {
    std::string s = "window " + std::to_string(w);
    auto st = client->WMState(w);
    s += " WM_STATE " + (st ? std::to_string(*st) : std::string("none"));
    s += client->Viewable(w) ? " viewable" : " not viewable";
    auto o = Outer(w);
    if (!o) return s + " gone";
    s += " at " + std::to_string(o->x) + "," + std::to_string(o->y) + " " + std::to_string(o->width) +
         "x" + std::to_string(o->height);
    const Expected e = Layout(o->x, o->y, o->width, o->height);
    const char* names[] = {"close", "to_bar", "iconify", "left", "right"};
    const Rect* rects[] = {&e.close, &e.to_bar, &e.iconify, &e.left, &e.right};
    for (int i = 0; i < 5; i++)
      s += std::string(" ") + names[i] + (FindPiece(*rects[i], true) ? "+" : FindPiece(*rects[i]) ? "(unmapped)" : "-");
    s += FindTitle(*o, true) ? " title+" : FindTitle(*o) ? " title(unmapped)" : " title-";
    for (Window t : client->OverrideRedirectWindows(-1, true)) {
      auto g = client->RootGeometry(t);
      if (g && g->height == kTitleH && g->y == e.title_y)
        s += " [banner on that row at x " + std::to_string(g->x) + " w " + std::to_string(g->width) +
             (client->Viewable(t) ? "]" : " unmapped]");
    }
    return s;
  }
  bool Managed(Window w) const {
    return client->WMState(w) == 1L && client->Viewable(w) && FramedAt(w);
  }

  // Middle of a window in root coordinates, or -1, -1 when it is gone.
  Point Center(Window w) const {
    auto g = client->RootGeometry(w);
    return g ? Point{g->x + g->width / 2, g->y + g->height / 2} : Point{-1, -1};
  }
  static Point Center(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }
  // Index in the root's stacking order (higher is above), -1 when absent.
  int StackIndex(Window w) const {
    const std::vector<Window> kids = client->RootChildren();
    auto it = std::find(kids.begin(), kids.end(), w);
    return it == kids.end() ? -1 : static_cast<int>(it - kids.begin());
  }

  // Starts an X program on the test's server with the test's home, as a
  // user would; its output is dropped. The caller ends it.
  pid_t StartProgram(std::vector<std::string> argv) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("DISPLAY", server->DisplayName().c_str(), 1);
      setenv("HOME", home->Path().c_str(), 1);
      setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus for GTK
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    return pid;
  }

  std::string theme_dir_;
};

// A fixture on a server that hides SHAPE, which the window manager reports.
template <class Base>
class WithoutShape : public Base {
 protected:
  orvtest::ServerOptions GetServerOptions() const override {
    orvtest::ServerOptions o;
    o.shape = false;
    return o;
  }
  std::vector<std::string> AllowedErrors() const override {
    std::vector<std::string> v = Base::AllowedErrors();
    v.push_back("SHAPE EXTENSION NOT SUPPORTED");
    return v;
  }
};

}  // namespace wmtest
