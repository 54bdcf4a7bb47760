// Fixture of the window tests: the real window manager with the small frame
// theme of wm_theme.hpp, and helpers that find a client's decorations.
#pragma once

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

inline XSizeHints PositionHints(int x, int y, int w, int h) {
  XSizeHints s{};
  s.flags = PPosition | PSize;
  s.x = x, s.y = y, s.width = w, s.height = h;
  return s;
}

// Smallest y a window is placed or configured at: title + (no bar) + 10.
constexpr int kMinY = kTitleH + 10;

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
  bool SyncWithWM(orvtest::Ms timeout = orvtest::Ms(20000)) {
    const Window probe = client->CreateWindow({.width = 10, .height = 10, .name = "sync"});
    const bool ok = orvtest::WaitFor([&] { return client->WMState(probe) == 1L; }, timeout);
    client->Destroy(probe);
    return ok;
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

  // Override-redirect windows of the sizes only decorations have.
  size_t DecorationCount() const {
    size_t n = 0;
    for (const Piece& p : Pieces()) {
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
  // True when every decoration of a client stands where the layout puts it.
  bool FramedAt(Window w, bool transient = false,
                const std::vector<Piece>* snapshot = nullptr) const {
    auto o = Outer(w);
    if (!o) return false;
    const std::vector<Piece> fresh = snapshot ? std::vector<Piece>{} : Pieces();
    const std::vector<Piece>* s = snapshot ? snapshot : &fresh;
    const Expected e = Layout(o->x, o->y, o->width, o->height);
    if (!FindPiece(e.close, true, s) || !FindPiece(e.to_bar, true, s) || !FindTitle(*o, true, s))
      return false;
    if (transient) return true;
    return FindPiece(e.iconify, true, s) && FindPiece(e.left, true, s) && FindPiece(e.right, true, s);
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

  std::string theme_dir_;
};


}  // namespace wmtest
