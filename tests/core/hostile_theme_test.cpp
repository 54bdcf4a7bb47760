// The real binary with a hostile theme: pipes and directories where images
// should be, and integer resources at the ends of their type.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/orvtest.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/wm_theme.hpp"

namespace {

using orvtest::Ms;

constexpr const char* kQuiet =
    "ORV.HintEnable: False\nORV.BackingStoreEnable: False\nORV.SoundEnable: False\n";

std::vector<std::string> Messages(const orvtest::Home& home) {
  std::vector<std::string> out;
  for (const std::string& line : home.ErrorLog()) out.push_back(line.substr(line.find(" : ") + 3));
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

void MakeFifo(const std::string& path) {
  ASSERT_EQ(unlink(path.c_str()), 0) << path;
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

void MakeDirectory(const std::string& path) {
  ASSERT_EQ(unlink(path.c_str()), 0) << path;
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
}

// A pipe where an image should be used to block start-up for ever in
// open(); now it is refused at once, and what follows is what a missing
// file gives: a missing background is reported and start-up goes on, a
// missing frame piece or default icon ends it.
TEST(HostileTheme, PipesAndDirectoriesAreRefusedPromptly) {
  const std::string pipe = " : a named pipe, not a regular file";
  const std::string directory = " : a directory, not a regular file";
  struct Row {
    const char* what;
    std::function<void(const std::string& theme)> damage;
    bool keeps_running;
    std::vector<std::string> log;  // a line ending in "%s" is compared up to it
  };
  std::vector<std::string> background_log;
  for (int n = 0; n < 4; n++) {
    background_log.push_back("Error while opening ./ORV_Background.xpm" + pipe);
    background_log.push_back("Error while reading backgrounds");
  }
  const Row rows[] = {
      {"background a pipe", [](const std::string& t) { MakeFifo(t + "/ORV_Background.xpm"); },
       true, background_log},
      {"frame piece a pipe",
       [](const std::string& t) { MakeFifo(t + "/ORV_WinIcons/ORV_title_up_M.xpm"); }, false,
       {"Error while opening ./ORV_WinIcons/ORV_title_up_M.xpm" + pipe,
        "Error while initializing graphics", "Cannot initialize display %s"}},
      {"default icon a directory",
       [](const std::string& t) { MakeDirectory(t + "/ORV_WinIcons/ORV_DefaultIcon.xpm"); }, false,
       {"Error while opening ./ORV_WinIcons/./ORV_DefaultIcon.xpm" + directory,
        "Cannot access default icon file ./ORV_WinIcons/./ORV_DefaultIcon.xpm"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    orvtest::Server server;
    ASSERT_TRUE(server.Ok());
    orvtest::Home home;
    const std::string theme = home.File("theme");
    ASSERT_TRUE(wmtest::WriteTheme(theme));
    ASSERT_NO_FATAL_FAILURE(r.damage(theme));
    orvtest::Client client(server.DisplayName());
    orvtest::LoadResources(client.dpy(), kQuiet);
    orvtest::WMOptions o;
    o.theme_dir = theme;
    orvtest::WMProcess wm(server.DisplayName(), home, o);
    if (r.keeps_running) {
      EXPECT_TRUE(wm.WaitUntilOwnsRoot(Ms(10000)));
      // The last background is read after the root is taken.
      EXPECT_TRUE(orvtest::WaitFor([&] { return Messages(home).size() >= r.log.size(); }));
      EXPECT_TRUE(wm.Alive());
    } else {
      const std::optional<orvtest::ExitStatus> st = wm.WaitExit(Ms(10000));
      ASSERT_TRUE(st.has_value()) << "still running";
      EXPECT_EQ(*st, (orvtest::ExitStatus{true, 1, 0})) << orvtest::Describe(*st);
    }
    const std::vector<std::string> log = Messages(home);
    ASSERT_EQ(log.size(), r.log.size()) << Join(log);
    for (size_t i = 0; i < log.size(); i++) {
      const std::string& want = r.log[i];
      const size_t hole = want.find("%s");
      EXPECT_EQ(log[i].substr(0, hole), want.substr(0, hole));
    }
    wm.Stop();
  }
}

// Extreme title offsets used to overflow the title layout as soon as the
// first window was framed (the sanitizer tree ends the program on it); they
// are refused when read, and the window is framed with the defaults.
class HostileTitleResources : public orvtest::WMTest {
 protected:
  std::string GetResources() const override {
    return std::string(kQuiet) +
           "ORV.TitleBase: -2147483648\nORV.SpaceBeforeTitle: 2147483647\n"
           "ORV.SpaceAfterTitle: 2147483647\n";
  }
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_TRUE(wmtest::WriteTheme(h.File("theme")));
  }
  std::vector<std::string> AllowedErrors() const override { return {" out of range 0..4096, "}; }
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o;
    o.theme_dir = home->File("theme");
    return o;
  }
};

TEST_F(HostileTitleResources, FrameAWindow) {
  const Window w = client->CreateWindow({.name = "a title to lay out"});
  ORV_ASSERT_WAIT(client->Viewable(w), 5000);
  // The title is laid out and drawn before its banner is mapped. With the
  // defaults it spans the text and 5 + 5 pixels, in whole middle pieces.
  Window title = None;
  ORV_ASSERT_WAIT(([&] {
                    for (Window o : client->OverrideRedirectWindows()) {
                      const auto g = client->Geometry(o);
                      if (g && g->height == wmtest::kTitleH) title = o;
                    }
                    return title != None;
                  }()),
                  5000);
  XFontStruct* font = XLoadQueryFont(client->dpy(), "9x15bold");
  ASSERT_NE(font, nullptr);
  const int text = XTextWidth(font, "a title to lay out", 18);
  XFreeFont(client->dpy(), font);
  using namespace wmtest;
  EXPECT_EQ(client->Geometry(title)->width,
            kLeftW + kRightW + kMiddleW * ORV_TitleMiddleCount(text + 10, kLeftW, kMiddleW, kRightW));
  EXPECT_TRUE(wm->Alive());
  EXPECT_EQ(Messages(*home),
            (std::vector<std::string>{
                "ORV.TitleBase : -2147483648 out of range 0..4096, 4 used",
                "ORV.SpaceBeforeTitle : 2147483647 out of range 0..4096, 5 used",
                "ORV.SpaceAfterTitle : 2147483647 out of range 0..4096, 5 used"}))
      << Join(Messages(*home));
  EXPECT_EQ(wm->Stderr().find("runtime error"), std::string::npos) << wm->Stderr();
}

}  // namespace
