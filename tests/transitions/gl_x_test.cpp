// The OpenGL transitions of the real window manager on Xvfb's GLX (Mesa's
// software renderer): the frames drawn in the shaped window, the miniature
// icon, the picture kept per window, the icon's spin, and the drawn
// transitions when the libraries cannot be loaded.
//
// A frame is one change of the drawing window's shape, so the frames are
// counted as the ShapeNotify events of that window between its map and its
// unmap. The drawing window is the only override-redirect window with a
// colormap of its own.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <X11/extensions/shape.h>
#include <poll.h>

#include <filesystem>
#include <fstream>

namespace bartest {
namespace {

constexpr unsigned kRed = 0xff0000, kBlue = 0x0000ff, kGreen = 0x00c000;

// Windows stand below y 200: the start-up's last status message (at 100,
// 100, 400 x 55) may still cover what is above for a second.
class GLTest : public BarTest {
 protected:
  virtual int Steps() const { return 30; }
  // Mesa's software renderer draws in the calling thread and keeps no
  // shader cache in the home: its own threads synchronise in ways the
  // thread sanitizer cannot see, and these tests look at no speed.
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o = BarTest::GetWMOptions();
    o.env.push_back({"LP_NUM_THREADS", "0"});
    o.env.push_back({"MESA_SHADER_CACHE_DISABLE", "true"});
    return o;
  }
  std::string GetResources() const override {
    return BarTest::GetResources() + "ORV.GLEnable: True\nORV.TransitionSteps: " +
           std::to_string(Steps()) + "\n";
  }

  // The drawing window, once the first transition has made it.
  Window GLWindow() const {
    Display* dpy = client->dpy();
    for (Window w : client->RootChildren()) {
      auto a = client->Attributes(w);
      if (a && a->override_redirect && a->colormap != DefaultColormap(dpy, DefaultScreen(dpy)))
        return w;
    }
    return None;
  }

  // Listens to the drawing window's map, unmap and shape changes.
  void Watch(Window gl) {
    int error_base;
    ASSERT_TRUE(XShapeQueryExtension(client->dpy(), &shape_event_, &error_base));
    client->SelectInput(gl, StructureNotifyMask);
    XShapeSelectInput(client->dpy(), gl, ShapeNotifyMask);
    client->Sync();
    client->DrainEvents();
  }

  // The next event of the drawing window, or false after `timeout`.
  bool NextEvent(Window gl, XEvent* ev, Ms timeout = Ms(20000)) {
    Display* dpy = client->dpy();
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      while (XPending(dpy)) {
        XNextEvent(dpy, ev);
        if (ev->xany.window == gl) return true;
      }
      const auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
    }
  }
  bool IsFrame(const XEvent& ev) const {
    return ev.type == shape_event_ + ShapeNotify &&
           reinterpret_cast<const XShapeEvent&>(ev).kind == ShapeBounding;
  }

  // What one showing of the drawing window did: the frames between its map
  // and its unmap. `at_frame` runs with the server grabbed when that many
  // frames were announced (the window then shows at least the one before).
  struct Showing {
    int frames = 0;
    bool mapped = false, unmapped = false;
  };
  Showing Follow(Window gl, const std::map<int, std::function<void()>>& at_frame = {}) {
    Showing s;
    XEvent ev;
    while (!s.unmapped && NextEvent(gl, &ev)) {
      if (ev.type == MapNotify) s.mapped = true;
      if (ev.type == UnmapNotify && s.mapped) s.unmapped = true;
      if (!s.mapped || !IsFrame(ev)) continue;
      s.frames++;
      auto it = at_frame.find(s.frames);
      if (it == at_frame.end()) continue;
      XGrabServer(client->dpy());
      client->Sync();
      it->second();
      XUngrabServer(client->dpy());
      client->Sync();
    }
    return s;
  }

  // The colour in the middle of the drawing window as the screen shows it.
  std::optional<unsigned> MiddleOf(Window gl) {
    auto g = client->RootGeometry(gl);
    if (!g) return std::nullopt;
    auto shot = orvtest::Capture(client->dpy(), client->Root(), g->x + g->width / 2,
                                 g->y + g->height / 2, 1, 1);
    if (!shot) return std::nullopt;
    return shot->At(0, 0);
  }

  // A window whose picture tells top from bottom: red above, blue below,
  // a green band down the left.
  // The client draws nothing on exposure: paint again after the window was
  // shown anew.
  Window Painted(const std::string& name, int x, int y, int w, int h, Decor* d = nullptr) {
    const Window win = Framed(Placed(name, x, y, w, h), d);
    Paint(win, w, h);
    return win;
  }
  void Paint(Window win, int w, int h) {
    Display* dpy = client->dpy();
    GC gc = XCreateGC(dpy, win, 0, nullptr);
    XSetForeground(dpy, gc, kRed);
    XFillRectangle(dpy, win, gc, 0, 0, w, h / 2);
    XSetForeground(dpy, gc, kBlue);
    XFillRectangle(dpy, win, gc, 0, h / 2, w, h - h / 2);
    XSetForeground(dpy, gc, kGreen);
    XFillRectangle(dpy, win, gc, 0, 0, w / 8, h);
    XFreeGC(dpy, gc);
    client->Sync();
  }

  // The icon in the first place of the column, whatever its size.
  std::optional<Piece> FirstIcon() const {
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.x == 10 && p.r.y == kIconsTop) return p;
    return std::nullopt;
  }

  void ToBar(const Decor& d) {
    const Point b = Center(d.to_bar);
    client->ClickAt(b.x, b.y);
  }
  // The banner on the bar may still slide or take its bar outline: the click
  // waits until it has stood still for a while, and is no double click.
  void FromBar(const Decor& d) {
    std::optional<Rect> last;
    auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(orvtest::WaitFor([&] {
      const auto g = client->RootGeometry(d.title);
      if (g != last) last = g, since = std::chrono::steady_clock::now();
      return std::chrono::steady_clock::now() - since >= Ms(300);
    }, Ms(10000)));
    const Point t = Center(d.title);
    client->ClickAt(t.x, t.y);
  }

  int shape_event_ = 0;
};

TEST_F(GLTest, IconifyingDrawsTwiceTheStepsAndOneFramesAndLeavesAMiniature) {
  Decor d;
  const Window w = Painted("turning", 200, 220, 640, 480, &d);
  // The first transition makes the drawing window.
  ToBar(d);
  ORV_ASSERT_WAIT(!client->Viewable(w), 10000);
  ASSERT_TRUE(SyncWithWM());
  const Window gl = GLWindow();
  ASSERT_NE(gl, static_cast<Window>(None));
  EXPECT_FALSE(client->Viewable(gl));
  FromBar(d);
  ORV_ASSERT_WAIT(Managed(w), 10000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(client->Viewable(gl));
  Paint(w, 640, 480);
  ASSERT_NO_FATAL_FAILURE(Watch(gl));

  // Frames to look at: the first, one halfway round, the last.
  std::map<int, std::function<void()>> shots;
  std::map<int, std::optional<unsigned>> middle;
  for (int k : {2, 31, 61})
    shots[k] = [&, k] {
      middle[k] = MiddleOf(gl);
      Shot("iconify-frame-" + std::to_string(k));
    };
  Iconify(w);
  const Showing s = Follow(gl, shots);
  EXPECT_TRUE(s.mapped && s.unmapped);
  EXPECT_EQ(s.frames, 2 * Steps() + 1);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  // 640 x 480 at a tenth, foreshortened by the cosine of 320 degrees.
  ORV_EXPECT_WAIT(IconAt(10, kIconsTop, 64, 37).has_value(), 5000);
  EXPECT_TRUE(Icons(kIconSide, kIconSide).empty()) << "the default icon is still shown";
  // The middle of the picture is where red meets blue: one of them.
  for (const auto& [k, rgb] : middle) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(rgb.has_value());
    EXPECT_TRUE(*rgb == kRed || *rgb == kBlue) << std::hex << *rgb;
  }
  Shot("iconified-miniature");
}

TEST_F(GLTest, AWindowBroughtBackFromTheBarShowsItsOwnPicture) {
  Decor da, db;
  const Window a = Framed({.x = 100, .y = 220, .width = 500, .height = 400, .background = kRed,
                           .name = "red", .normal_hints = PositionHints(100, 220, 500, 400)},
                          &da);
  const Window b = Framed({.x = 420, .y = 260, .width = 500, .height = 400, .background = kBlue,
                           .name = "blue", .normal_hints = PositionHints(420, 260, 500, 400)},
                          &db);
  ToBar(da);
  ORV_ASSERT_WAIT(!client->Viewable(a), 10000);
  ASSERT_TRUE(SyncWithWM());
  const Window gl = GLWindow();
  ASSERT_NE(gl, static_cast<Window>(None));
  ToBar(db);
  ORV_ASSERT_WAIT(!client->Viewable(b), 10000);
  ASSERT_TRUE(SyncWithWM());
  ASSERT_NO_FATAL_FAILURE(Watch(gl));

  std::optional<unsigned> seen;
  FromBar(da);
  const Showing s = Follow(gl, {{Steps(), [&] {
                                   seen = MiddleOf(gl);
                                   Shot("from-bar-growing");
                                 }}});
  EXPECT_EQ(s.frames, Steps());
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(*seen, kRed) << std::hex << *seen;
  ORV_ASSERT_WAIT(Managed(a), 5000);
  EXPECT_FALSE(client->Viewable(b));
}

TEST_F(GLTest, AnIconSpinsWhenThePointerLeavesItButNotWhenClicked) {
  const Window w = Painted("spun", 300, 200, 200, 150);
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 10000);
  ASSERT_TRUE(SyncWithWM());
  const Window gl = GLWindow();
  ASSERT_NE(gl, static_cast<Window>(None));
  ORV_ASSERT_WAIT(FirstIcon().has_value() && FirstIcon()->r.width == 64, 10000);
  const Piece icon = *FirstIcon();
  ASSERT_NO_FATAL_FAILURE(Watch(gl));

  client->MovePointer(icon.r.x + 10, icon.r.y + 10);
  client->MovePointer(icon.r.x + 300, icon.r.y + 300);
  const Showing spin = Follow(gl, {{Steps(), [&] { Shot("icon-spinning"); }}});
  EXPECT_EQ(spin.frames, 2 * Steps() + 1);
  ORV_ASSERT_WAIT(client->Viewable(icon.w), 5000);

  // A click restores: the from-icon frames, then no spin although the
  // pointer left the icon as it went.
  client->ClickAt(icon.r.x + 10, icon.r.y + 10);
  const Showing back = Follow(gl);
  EXPECT_EQ(back.frames, 2 * Steps() + 1);
  ORV_ASSERT_WAIT(Managed(w), 5000);
  ASSERT_TRUE(SyncWithWM());
  XEvent ev;
  while (NextEvent(gl, &ev, Ms(0)))
    EXPECT_NE(ev.type, MapNotify) << "the icon spun after the click";
}

// A host whose GL libraries cannot be loaded: the library path finds only
// broken files under every name tried.
class GLMissingTest : public GLTest {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    GLTest::PrepareHome(h);
    for (const char* name :
         {"libGL.so", "libMesaGL.so", "libGL.so.1", "libGLU.so", "libMesaGLU.so", "libGLU.so.1"})
      ASSERT_TRUE(h.Write(std::string("nogl/") + name, ""));
    lib_dir_ = h.File("nogl");
  }
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o = GLTest::GetWMOptions();
    o.env.push_back({"LD_LIBRARY_PATH", lib_dir_});
    return o;
  }
  std::vector<std::string> AllowedErrors() const override {
    std::vector<std::string> v = GLTest::AllowedErrors();
    v.push_back("Error opening libGL.so : ");
    v.push_back("OpenGL disabled");
    return v;
  }
  std::string lib_dir_;
};

TEST_F(GLMissingTest, LogsBothLibrariesThenUsesTheDrawnTransitions) {
  const std::vector<std::string> log = ErrorLog();
  auto has = [&](const std::string& text) {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  const std::string want = "Error opening libGL.so : " + lib_dir_ + "/libGL.so: file too short ; " +
                           "Error opening libMesaGL.so : " + lib_dir_ + "/libMesaGL.so: file too short";
  EXPECT_TRUE(has(want)) << want;
  EXPECT_TRUE(has("OpenGL disabled"));

  Decor d;
  const Window w = Painted("drawn", 300, 200, 200, 150, &d);
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_EXPECT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  Restore(w);
  ORV_ASSERT_WAIT(Managed(w), 5000);
  ToBar(FindDecor(w));
  ORV_ASSERT_WAIT(!client->Viewable(w), 5000);
  EXPECT_EQ(GLWindow(), static_cast<Window>(None));
}

// A server that refuses the context the first transition asks for (Xvfb
// allows no indirect GLX): that transition and the ones after are drawn.
class GLRefusedTest : public GLTest {
 protected:
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o = GLTest::GetWMOptions();
    o.env.push_back({"LIBGL_ALWAYS_INDIRECT", "1"});
    return o;
  }
  std::vector<std::string> AllowedErrors() const override {
    std::vector<std::string> v = GLTest::AllowedErrors();
    v.push_back("Context Creation Failed");
    v.push_back("OpenGL disabled");
    return v;
  }
};

TEST_F(GLRefusedTest, TheFirstTransitionFallsBackToTheDrawnOne) {
  const Window w = Painted("refused", 300, 250, 200, 150);
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_EXPECT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  std::vector<std::string> said;
  for (const std::string& l : ErrorLog())
    for (const char* m : {"Context Creation Failed", "OpenGL disabled"})
      if (l.find(m) != std::string::npos) said.push_back(m);
  EXPECT_EQ(said, (std::vector<std::string>{"Context Creation Failed", "OpenGL disabled"}));
  Restore(w);
  ORV_ASSERT_WAIT(Managed(w), 5000);
  EXPECT_EQ(GLWindow(), static_cast<Window>(None));
}
}  // namespace
}  // namespace bartest
