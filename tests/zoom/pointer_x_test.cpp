// The clock in the root cursor of the real window manager, and its stop and
// restart around a switch to another program that fails.
#include "menu/menu_fixture.hpp"  // gtest before the X headers

#include "zoom/cursor_image.hpp"

namespace wmtest {
namespace {

const char kMenuFile[] =
    "Menu \"Tests\"\n"
    "Swic \"Missing\" \"no-such-window-manager --replace\"\n"
    "End\n";

class ClockTest : public MenuFixture {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(MenuFixture::PrepareHome(h));
    ASSERT_TRUE(Write(theme_dir_ + "/ORV_Menu.def", kMenuFile));
  }
  // The cursor on show with the pointer on the bare desktop.
  std::optional<cursortest::Shot> RootCursor() {
    client->MovePointer(600, 500);
    return cursortest::Now(client->dpy());
  }
  // Waits for `count` new pictures of the clock after `after`, each showing
  // the time, the colon coming and going.
  void ExpectTicks(unsigned long after, int count) {
    std::optional<bool> colon;
    for (int k = 0; k < count; k++) {
      std::optional<cursortest::Shot> shot;
      ASSERT_TRUE(orvtest::WaitFor([&] {
        shot = RootCursor();
        return shot && shot->serial != after && shot->width == ORV_CLOCK_WIDTH;
      }, orvtest::Ms(3000))) << "picture " << k;
      bool c = false;
      EXPECT_TRUE(cursortest::ShowsTheTime(*shot, &c));
      if (colon) {
        EXPECT_NE(*colon, c) << "the colon blinks";
      }
      colon = c;
      after = shot->serial;
    }
  }
};

TEST_F(ClockTest, TheRootCursorShowsTheTimeAndChangesEverySecond) {
  const auto first = RootCursor();
  ASSERT_TRUE(first);
  ASSERT_NO_FATAL_FAILURE(ExpectTicks(first->serial, 3));
  const auto shot = RootCursor();
  EXPECT_EQ(shot->xhot, 1);
  EXPECT_EQ(shot->yhot, 1);
}

// The switch stops the clock before it replaces the process; when the
// program cannot be started, the clock runs again.
TEST_F(ClockTest, AFailedSwitchStartsTheClockAgain) {
  AllowError("Cannot execute no-such-window-manager --replace ");
  const auto before = RootCursor();
  ASSERT_TRUE(before);
  ASSERT_NO_FATAL_FAILURE(ExpectTicks(before->serial, 1));
  const Window menu = OpenRootMenu(300, 200);
  ASSERT_TRUE(menu);
  ClickEntry(menu, 0);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  auto logged = [&] {
    for (const std::string& line : ErrorLog())
      if (line.find("Cannot execute no-such-window-manager") != std::string::npos) return true;
    return false;
  };
  ORV_ASSERT_WAIT(logged(), 5000);
  ASSERT_TRUE(wm->Alive());
  const auto after = RootCursor();
  ASSERT_TRUE(after);
  EXPECT_TRUE(cursortest::ShowsTheTime(*after));
  ASSERT_NO_FATAL_FAILURE(ExpectTicks(after->serial, 2));
}

}  // namespace
}  // namespace wmtest
