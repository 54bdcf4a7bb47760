// The start-up hint of the real window manager: centred after start-up,
// its buttons paging through the tips, OK closing it for good; nothing
// when it is switched off or its images are missing.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include "notify/hint_theme.hpp"

namespace wmtest {
namespace {

class HintTest : public WindowsTest {
 protected:
  std::string GetResources() const override { return hinttest::Resources(); }
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(WindowsTest::PrepareHome(h));
    ASSERT_TRUE(hinttest::WriteImages(theme_dir_));
  }
  // The panel: an override-redirect root child of the background's size.
  Window Panel() const {
    for (const Piece& p : Pieces())
      if (p.r.width == 400 && p.r.height == 300) return p.w;
    return None;
  }
  // Its children as created: previous, next, OK, the text area.
  struct Parts {
    Window prev, next, ok, text;
  };
  Parts PartsOf(Window panel) const {
    const std::vector<Window> kids = client->Children(panel);
    EXPECT_EQ(kids.size(), 4u);
    if (kids.size() != 4) return {};
    return {kids[0], kids[1], kids[2], kids[3]};
  }
  std::optional<orvtest::Image> Text(const Parts& p) const {
    return orvtest::Capture(client->dpy(), p.text);
  }
  // Index of a root child in the stacking order (higher is on top).
  int StackIndex(Window w) const {
    const std::vector<Window> kids = client->RootChildren();
    for (size_t i = 0; i < kids.size(); i++)
      if (kids[i] == w) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(HintTest, CentredWithItsPieces) {
  Window panel = None;
  ORV_ASSERT_WAIT((panel = Panel()) != None && client->Viewable(panel), 5000);
  EXPECT_TRUE(client->IsOverrideRedirect(panel));
  EXPECT_EQ(client->Geometry(panel), (orvtest::Rect{312, 234, 400, 300}));
  const Parts p = PartsOf(panel);
  EXPECT_EQ(client->Geometry(p.prev), (orvtest::Rect{10, 270, 30, 20}));
  EXPECT_EQ(client->Geometry(p.next), (orvtest::Rect{180, 250, 40, 40}));
  EXPECT_EQ(client->Geometry(p.ok), (orvtest::Rect{360, 260, 30, 30}));
  EXPECT_EQ(client->Geometry(p.text), (orvtest::Rect{10, 75, 380, 165}));
  for (Window w : {p.prev, p.next, p.ok, p.text}) EXPECT_TRUE(client->Viewable(w));
  // A tip in the hint's colours, on the area's own background.
  ORV_ASSERT_WAIT(Text(p) && Text(p)->Count(hinttest::kTextRGB) > 50, 5000);
  EXPECT_GT(Text(p)->Count(hinttest::kAreaRGB), 380u * 165u / 2);
  // The panel and the buttons carry their images inside the bevel.
  const auto whole = orvtest::Capture(client->dpy(), panel);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->At(200, 40), hinttest::kPanelRGB);
  EXPECT_EQ(whole->At(375, 275), hinttest::kOkRGB);
  EXPECT_NE(whole->At(0, 0), hinttest::kPanelRGB) << "the raised bevel";
}

TEST_F(HintTest, TheButtonsPageThroughTheTips) {
  Window panel = None;
  ORV_ASSERT_WAIT((panel = Panel()) != None && client->Viewable(panel), 5000);
  const Parts p = PartsOf(panel);
  std::optional<orvtest::Image> first;
  ORV_ASSERT_WAIT((first = Text(p)) && first->Count(hinttest::kTextRGB) > 50, 5000);
  auto shows = [&](const orvtest::Image& img) {
    const auto now = Text(p);
    return now && now->pixels == img.pixels;
  };
  const Point next = Center(p.next), prev = Center(p.prev);
  client->ClickAt(next.x, next.y);
  ORV_ASSERT_WAIT(!shows(*first), 5000) << "the next tip";
  const orvtest::Image second = *Text(p);
  client->ClickAt(prev.x, prev.y);
  ORV_ASSERT_WAIT(shows(*first), 5000) << "back to the first";
  // Round the twelve: eleven more steps back land on the second.
  for (int k = 0; k < 11; k++) {
    client->ClickAt(prev.x, prev.y);
  }
  ORV_ASSERT_WAIT(shows(second), 5000);
  // A press that leaves the button before its release turns no page.
  client->MovePointer(next.x, next.y);
  client->Press(1);
  client->MovePointer(next.x, next.y + 100);
  client->Release(1);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(shows(second));
}

TEST_F(HintTest, OkClosesItForGood) {
  Window panel = None;
  ORV_ASSERT_WAIT((panel = Panel()) != None && client->Viewable(panel), 5000);
  const Parts p = PartsOf(panel);
  // A window over the panel's left half: a release off OK raises the panel.
  const Window over = Framed({.x = 250, .y = 300, .width = 200, .height = 200, .name = "over"});
  const Window over_top = client->TopLevel(over);
  ORV_ASSERT_WAIT(StackIndex(over_top) > StackIndex(panel), 5000);
  const Point ok = Center(p.ok);
  client->MovePointer(ok.x, ok.y);
  client->Press(1);
  client->MovePointer(ok.x - 150, ok.y);
  client->Release(1);
  ORV_ASSERT_WAIT(StackIndex(panel) > StackIndex(over_top), 5000) << "raised";
  EXPECT_TRUE(client->Viewable(panel));

  client->ClickAt(ok.x, ok.y);
  ORV_ASSERT_WAIT(!client->Exists(panel), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Panel(), None);
}

// Off, nothing is built; missing images are reported and nothing shows.
class HintOffTest : public HintTest {
 protected:
  std::string GetResources() const override { return "ORV.HintEnable: False\n"; }
};

TEST_F(HintOffTest, ShowsNothing) {
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Panel(), None);
}

class HintMissingTest : public WindowsTest {
 protected:
  std::string GetResources() const override { return hinttest::Resources(); }
  std::vector<std::string> AllowedErrors() const override {
    std::vector<std::string> v = WindowsTest::AllowedErrors();
    v.push_back("Cannot find pixmap ORV_Hint/hint.xpm");
    v.push_back("Error while displaying hint window");
    v.push_back("Error while opening ORV_Hint/hint.xpm");
    return v;
  }
};

TEST_F(HintMissingTest, LogsAndShowsNothing) {
  ASSERT_TRUE(SyncWithWM());
  for (const Piece& piece : Pieces()) EXPECT_FALSE(piece.r.width == 400 && piece.r.height == 300);
  const std::vector<std::string> log = ErrorLog();
  auto has = [&](const std::string& what) {
    for (const std::string& line : log)
      if (line.find(what) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("Cannot find pixmap ORV_Hint/hint.xpm"));
  EXPECT_TRUE(has("Error while displaying hint window"));
}

}  // namespace
}  // namespace wmtest
