// The start-up hint: its layout and word wrap without a display, then the
// panel on a context of this program: paging round the twelve tips, the
// lines it prints, the events it takes, and the panels it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/core_context.hpp"
#include "notify/ORV_Hint.hpp"
#include "notify/hint_theme.hpp"
#include "support/orvtest.hpp"

namespace {

// Worked from the arguments: the panel is centred, (1024 - 400) / 2 = 312 and (768 - 300) / 2 =
// 234. The buttons keep 10 pixels from the edges, so OK lies at 400 - 30 - 10 = 360. The text
// starts a quarter of the way down, 300 / 4 = 75, and is 240 - 75 = 165 high.
TEST(HintLayout, FromTheImagesSizes) {
  const auto l = ORV_HintLayoutFor(1024, 768, 400, 300, 30, 20, 40, 40, 30, 30);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->panel, (ORV_Rect{312, 234, 400, 300}));
  EXPECT_EQ(l->text, (ORV_Rect{10, 75, 380, 165})) << "ends 10 above the next button's top at 250";
  EXPECT_EQ(l->next, (ORV_Rect{180, 250, 40, 40}));
  EXPECT_EQ(l->prev, (ORV_Rect{10, 270, 30, 20}));
  EXPECT_EQ(l->ok, (ORV_Rect{360, 260, 30, 30}));
  // 60 - 15 - 20 - 40 = -15: no room for the text.
  EXPECT_FALSE(ORV_HintLayoutFor(1024, 768, 100, 60, 40, 40, 40, 40, 40, 40));
  // No room at all is still a panel.
  const auto tight = ORV_HintLayoutFor(1024, 768, 100, 80, 40, 40, 40, 40, 40, 40);
  ASSERT_TRUE(tight);
  // 80 - 20 - 20 - 40 = 0: a height of zero is accepted, only a negative one is refused.
  EXPECT_EQ(tight->text.h, 0);
}

TEST(HintWrap, LinesNarrowerThanTheArea) {
  // Six pixels a character, and lines below 100: at most 16 characters.
  const ORV_TextWidth six = [](std::string_view run) { return static_cast<int>(run.size()) * 6; };
  // The expected lines joined together give the text back: a blank at a break stays at the end of
  // its line and nothing is dropped.
  struct Row {
    const char* what;
    const char* text;
    int wrap;
    std::vector<std::string> lines;
  } rows[] = {
      {"a text that fits is one line", "a short one", 100, {"a short one"}},
      {"it fits with its blanks, none is looked for", "one two three fo", 100, {"one two three fo"}},
      {"a line ends after its last blank", "one two three four five", 100, {"one two three ", "four five"}},
      {"a word longer than a line is cut", "abcdefghijklmnopqrstuvwxyz", 100, {"abcdefghijklmnop", "qrstuvwxyz"}},
      {"a long word after a short one", "ab cdefghijklmnopqrstuvw", 100, {"ab ", "cdefghijklmnopqr", "stuvw"}},
      {"a blank that starts a line does not end it", "abcdefghijklmnop qrstuvwxyz0123456789", 100,
       {"abcdefghijklmnop", " qrstuvwxyz01234", "56789"}},
      {"nothing to print", "", 100, {}},
      {"no width at all still moves on", "abc", 0, {"a", "b", "c"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<std::string> got;
    // The wrapper yields views, copied into strings here so that they compare with the expected
    // lines.
    for (std::string_view line : ORV_WrapHint(r.text, r.wrap, six)) got.emplace_back(line);
    EXPECT_EQ(got, r.lines);
  }
}

// A context of this program with the hint's images in its theme.
class HintPanel : public ::testing::Test {
 protected:
  // The order matters: the server must be up before the client connects, and the resources and
  // HOME are in place before the context is made. The images need only exist before a test calls
  // ORV_InitHint.
  void SetUp() override {
    ASSERT_TRUE(server.Ok());
    client = std::make_unique<orvtest::Client>(server.DisplayName());
    orvtest::LoadResources(client->dpy(), std::string(coretest::kQuietResources) +
                                              "ORV.HintFontColor: #0000ff\nORV.HintBackgroundColor: #ffffe0\n");
    setenv("HOME", home.Path().c_str(), 1);
    d = coretest::InitContext(server.DisplayName(), home.File("theme"));
    ASSERT_TRUE(d);
    ASSERT_TRUE(hinttest::WriteImages(home.File("theme")));
  }
  // SetUp may have stopped before there was a context, and a test may have closed the panel or
  // never got one; only a panel still standing is destroyed.
  void TearDown() override {
    if (d && d->hint.hint_window != None) ORV_DestroyHint(d.get());
  }

  // Members are destroyed in reverse order, so the context and the client go before the server
  // they are connected to.
  orvtest::Server server;
  orvtest::Home home;
  std::unique_ptr<orvtest::Client> client;
  coretest::Context d;
};

TEST_F(HintPanel, PagesRoundTheTwelve) {
  ASSERT_EQ(ORV_InitHint(d.get()), 0);
  EXPECT_FALSE(d->hint.hint_shown) << "built, not shown";
  ORV_MapHint(d.get());
  EXPECT_TRUE(d->hint.hint_shown);
  EXPECT_GE(d->hint.hint_index, 0);
  EXPECT_LT(d->hint.hint_index, 12);
  // Mapping may start at any of the tips, so the index is set to a known one before paging.
  d->hint.hint_index = 0;
  ORV_PrevHint(d.get());
  EXPECT_EQ(d->hint.hint_index, 11);
  ORV_NextHint(d.get());
  EXPECT_EQ(d->hint.hint_index, 0);
  for (int k = 0; k < 12; k++) ORV_NextHint(d.get());
  EXPECT_EQ(d->hint.hint_index, 0);
}

// The lines land one line height apart from the ascent plus 10, at x 10,
// and stay 10 pixels clear of the right edge.
TEST_F(HintPanel, PrintsTheWrappedLines) {
  ASSERT_EQ(ORV_InitHint(d.get()), 0);
  ORV_MapHint(d.get());
  const ORV_HintState& h = d->hint;
  XFontStruct* f = h.hint_font_info;
  const int width = h.hint_text_width, height = h.hint_text_height;
  // The default images give this area; the pixel checks below rely on it.
  ASSERT_EQ(width, 380);
  ASSERT_EQ(height, 165);
  for (int index : {3, 0, 7}) {
    SCOPED_TRACE(index);
    const char* text = ORV_HINT_TEXTS[index];
    ORV_PrintHint(d.get(), text);
    // The capture uses another connection, so the drawing must have reached the server first.
    XSync(d->display, False);
    const auto img = orvtest::Capture(client->dpy(), h.hint_text_window);
    ASSERT_TRUE(img);
    // The same font and the area less 10 pixels on each side, 380 - 20 = 360, give the number of
    // lines to expect.
    const size_t lines = ORV_WrapHint(text, width - 20, [f](std::string_view run) {
                           return XTextWidth(f, run.data(), static_cast<int>(run.size()));
                         }).size();
    ASSERT_GT(lines, 1u);
    const int lh = f->ascent + f->descent;
    // Each band from a line's top to its baseline holds text exactly while
    // there are lines.
    for (size_t i = 0; (i + 1) * lh + 10 < static_cast<size_t>(height); i++) {
      const int baseline = f->ascent + 10 + static_cast<int>(i) * lh;
      size_t ink = 0;
      for (int y = baseline - f->ascent + 1; y <= baseline; y++)
        for (int x = 0; x < width; x++) ink += img->At(x, y) == hinttest::kTextRGB;
      // Checked both ways: bands after the last line must be empty, which also catches remains of
      // the tip printed before.
      EXPECT_EQ(ink > 0, i < lines) << "line " << i;
    }
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++)
        if (x < 10 || x >= width - 10) {
          ASSERT_NE(img->At(x, y), hinttest::kTextRGB) << x << "," << y;
        }
  }
}

TEST_F(HintPanel, TakesOnlyItsOwnRealEvents) {
  ASSERT_EQ(ORV_InitHint(d.get()), 0);
  const ORV_HintState& h = d->hint;
  // Hands the event straight to the dispatcher, without the server. A result of 1 means the event
  // was taken, 0 that it is left to others. The button is 30 x 30, so x 5 is inside it and x 40
  // outside.
  auto release_on_ok = [&](bool synthetic, unsigned button, int x) {
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.send_event = synthetic;
    ev.xbutton.display = d->display;
    ev.xbutton.window = h.hint_ok_button;
    ev.xbutton.button = button;
    ev.xbutton.x = x;
    ev.xbutton.y = 5;
    return ORV_DispatchHint(d.get(), &ev);
  };
  EXPECT_EQ(release_on_ok(false, 1, 5), 0) << "not shown yet";
  ORV_MapHint(d.get());
  EXPECT_EQ(release_on_ok(true, 1, 5), 0) << "sent by another client";
  EXPECT_EQ(release_on_ok(false, 2, 5), 1) << "not the primary button: taken, nothing done";
  EXPECT_EQ(release_on_ok(false, 1, 40), 1) << "outside the button";
  EXPECT_TRUE(h.hint_shown);
  XEvent other{};
  other.xany.type = ButtonPress;
  other.xany.window = d->root;
  EXPECT_EQ(ORV_DispatchHint(d.get(), &other), 0) << "not the panel's";
  // Kept now, since closing resets hint_window and the server is asked about the old window
  // afterwards.
  const Window panel = h.hint_window;
  EXPECT_EQ(release_on_ok(false, 1, 5), 1);
  EXPECT_FALSE(h.hint_shown);
  EXPECT_EQ(h.hint_window, None);
  // Sends the destruction through before the other connection looks for the window.
  XSync(d->display, False);
  EXPECT_FALSE(client->Exists(panel));
  EXPECT_EQ(release_on_ok(false, 1, 5), 0) << "gone";
}

TEST_F(HintPanel, RefusesWhatItCannotBuild) {
  struct Row {
    const char* what;
    hinttest::Sizes sizes;
    const char* remove;
    const char* message;
  } rows[] = {
      {"no room for the text", {100, 60, 40, 40, 40, 40, 40, 40}, nullptr,
       "Hint window not properly defined; please check pixmaps"},
      {"an image missing", {}, "ORV_Hint/hint_ok.xpm", "Cannot find pixmap ORV_Hint/hint_ok.xpm"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // All four images are written anew for each row, so the small sizes of the first do not reach
    // the second; the removal has to come after this.
    ASSERT_TRUE(hinttest::WriteImages(home.File("theme"), r.sizes));
    if (r.remove) {
      ASSERT_EQ(unlink(home.File(std::string("theme/") + r.remove).c_str()), 0);
    }
    // An unchanged list of root children shows that a refused panel leaves no window behind.
    const auto before = client->RootChildren();
    EXPECT_EQ(ORV_InitHint(d.get()), -1);
    XSync(d->display, False);
    EXPECT_EQ(client->RootChildren(), before);
    EXPECT_EQ(d->hint.hint_window, None);
    const auto log = home.ErrorLog();
    ASSERT_FALSE(log.empty());
    // The log may still hold the previous row's message, so only its last line is compared.
    EXPECT_NE(log.back().find(r.message), std::string::npos) << log.back();
  }
}

}  // namespace
