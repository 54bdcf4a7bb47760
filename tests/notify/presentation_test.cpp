// The presentation splash on a context of this program: where it sits, the
// blinking version text, its end at once when start-up is over, and the
// colour cells it gives back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "../core/core_context.hpp"
#include "notify/ORV_Presentation.hpp"
#include "support/orvtest.hpp"

namespace {

using orvtest::Ms;

TEST(PresPlace, CentredHalfByHalf) {
  struct Row {
    int w, h;
    ORV_PresPlace want;
  } rows[] = {
      {300, 200, {362, 284, 10, 195}},
      {301, 201, {362, 284, 10, 196}},
      {360, 200, {332, 284, 10, 195}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.w << " x " << r.h);
    const ORV_PresPlace p = ORV_PresPlaceFor(1024, 768, r.w, r.h);
    EXPECT_EQ(p.x, r.want.x);
    EXPECT_EQ(p.y, r.want.y);
    EXPECT_EQ(p.text_x, r.want.text_x);
    EXPECT_EQ(p.text_y, r.want.text_y);
  }
}

// A context of this program, started on a server of the given depth with
// the splash image `image` (a path).
class Splash : public ::testing::Test {
 protected:
  void Start(int depth, const std::string& image, bool threads = true) {
    orvtest::ServerOptions o;
    o.screens = {{1024, 768, depth}};
    server = std::make_unique<orvtest::Server>(o);
    ASSERT_TRUE(server->Ok());
    client = std::make_unique<orvtest::Client>(server->DisplayName());
    orvtest::LoadResources(client->dpy(),
                           std::string(coretest::kQuietResources) + "ORV.PresPixmap: " + image + "\n");
    home = std::make_unique<orvtest::Home>();
    setenv("HOME", home->Path().c_str(), 1);
    d = coretest::InitContext(server->DisplayName(), home->File("theme"), threads);
    ASSERT_TRUE(d);
  }
  // The splash: a viewable override-redirect root child of the image's size.
  Window Shown(int w, int h) const {
    for (Window c : client->OverrideRedirectWindows()) {
      const auto g = client->Geometry(c);
      if (g && g->width == w && g->height == h) return c;
    }
    return None;
  }
  // Pixels of exactly `rgb` where the version text is drawn.
  size_t TextPixels(Window w, int width, int height, uint32_t rgb) const {
    const auto img = orvtest::Capture(client->dpy(), w, 10, height - 24, width - 20, 22);
    return img ? img->Count(rgb) : 0;
  }

  std::unique_ptr<orvtest::Server> server;
  std::unique_ptr<orvtest::Client> client;
  std::unique_ptr<orvtest::Home> home;
  coretest::Context d;
};

// The theme's own splash: centred, the version text black one second and
// white the next, and gone as soon as the stop returns.
TEST_F(Splash, BlinksUntilStoppedAndGoesAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start(24, ORV_SOURCE_DIR "/themes/default/ORV_WinIcons/ORV_pres.xpm"));
  const auto before = client->RootChildren().size();
  ORV_DisplayPres(d.get());
  Window w = None;
  ORV_ASSERT_WAIT((w = Shown(360, 200)) != None, 5000);
  EXPECT_EQ(client->Geometry(w), (orvtest::Rect{332, 284, 360, 200}));
  EXPECT_EQ(client->Attributes(w)->border_width, 0);
  ORV_ASSERT_WAIT(TextPixels(w, 360, 200, 0x000000) > 50, 3000) << "black text";
  EXPECT_EQ(TextPixels(w, 360, 200, 0xffffff), 0u);
  ORV_ASSERT_WAIT(TextPixels(w, 360, 200, 0xffffff) > 50, 3000) << "white text";
  EXPECT_EQ(TextPixels(w, 360, 200, 0x000000), 0u);
  ORV_ASSERT_WAIT(TextPixels(w, 360, 200, 0x000000) > 50, 3000) << "black again";

  const auto start = std::chrono::steady_clock::now();
  ORV_UndisplayPres(d.get());
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(1000)) << "a stop wakes it";
  XSync(d->display, False);
  EXPECT_FALSE(client->Exists(w));
  EXPECT_EQ(client->RootChildren().size(), before);
  EXPECT_TRUE(home->ErrorLog().empty()) << home->ErrorLog()[0];
  // A second stop has nothing to do.
  ORV_UndisplayPres(d.get());
}

// Free cells of the default colormap, as many as one client can take.
int FreeCells(Display* dpy) {
  const Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  unsigned long pixels[256];
  int low = 0, high = 256;
  while (low < high) {
    const int n = (low + high + 1) / 2;
    if (XAllocColorCells(dpy, cmap, False, nullptr, 0, pixels, n)) {
      XFreeColors(dpy, cmap, pixels, n, 0);
      low = n;
    } else {
      high = n - 1;
    }
  }
  return low;
}

// On a colormapped screen the image takes cells of its own; the end gives
// back exactly those. The first round leaves the bevel's shades behind (they
// are kept for every bevel of the screen); the second measures.
TEST_F(Splash, GivesBackExactlyTheImagesCells) {
  std::string xpm = "/* XPM */\nstatic char *img[] = {\n\"120 80 12 1\",\n";
  const char* colours[] = {"#0b1d2f", "#1c2e3a", "#2d3f4b", "#3e405c", "#4f516d", "#50627e",
                           "#61738f", "#72849a", "#8395ab", "#94a6bc", "#a5b7cd", "#b6c8de"};
  for (int k = 0; k < 12; k++) xpm += "\"" + std::string(1, static_cast<char>('a' + k)) + " c " + colours[k] + "\",\n";
  for (int y = 0; y < 80; y++) {
    std::string row;
    for (int x = 0; x < 120; x++) row += static_cast<char>('a' + (x / 10) % 12);
    xpm += "\"" + row + (y + 1 < 80 ? "\",\n" : "\"\n");
  }
  xpm += "};\n";
  orvtest::Home images;
  ASSERT_TRUE(images.Write("splash.xpm", xpm));
  ASSERT_NO_FATAL_FAILURE(Start(8, images.File("splash.xpm")));
  ASSERT_EQ(DefaultVisual(client->dpy(), 0)->c_class, PseudoColor);

  auto round = [&](int* during) {
    ORV_DisplayPres(d.get());
    Window w = None;
    ASSERT_TRUE(orvtest::WaitFor([&] { return (w = Shown(120, 80)) != None; }));
    // A blink has been drawn, bevel and all.
    ASSERT_TRUE(orvtest::WaitFor([&] { return TextPixels(w, 120, 80, 0x000000) > 0; }));
    if (during) *during = FreeCells(client->dpy());
    ORV_UndisplayPres(d.get());
    XSync(d->display, False);
  };
  ASSERT_NO_FATAL_FAILURE(round(nullptr));
  const int before = FreeCells(client->dpy());
  int during = 0;
  ASSERT_NO_FATAL_FAILURE(round(&during));
  EXPECT_LT(during, before) << "the image has cells of its own";
  EXPECT_EQ(FreeCells(client->dpy()), before);
}

TEST_F(Splash, NoneWithoutThreads) {
  ASSERT_NO_FATAL_FAILURE(Start(24, ORV_SOURCE_DIR "/themes/default/ORV_WinIcons/ORV_pres.xpm", false));
  const auto before = client->RootChildren();
  ORV_DisplayPres(d.get());
  EXPECT_FALSE(d->pres.pres_thread.joinable());
  ORV_UndisplayPres(d.get());
  XSync(d->display, False);
  EXPECT_EQ(client->RootChildren(), before);
}

TEST_F(Splash, AnImageThatCannotBeReadShowsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start(24, "/nonexistent/pres.xpm"));
  const auto before = client->RootChildren();
  ORV_DisplayPres(d.get());
  ORV_UndisplayPres(d.get());
  XSync(d->display, False);
  EXPECT_EQ(client->RootChildren(), before);
  // Once for start-up, once here.
  const auto log = home->ErrorLog();
  ASSERT_EQ(log.size(), 4u);
  for (size_t i : {0u, 2u}) {
    EXPECT_NE(log[i].find("/nonexistent/pres.xpm"), std::string::npos) << log[i];
    EXPECT_NE(log[i + 1].find("Ooops ! Error white reading the presentation pixmap !"), std::string::npos)
        << log[i + 1];
  }
}

}  // namespace
