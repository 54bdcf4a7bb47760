// ORV_ReadResources takes the display-wide string and then the default
// screen's string from a real server.
#include "support/orvtest.hpp"

#include <memory>

#include "core/ORV_Display.hpp"
#include "theme/ORV_Resources.hpp"

namespace {

// Has ORV_ReadResources fill the settings of an ORV_Display over a connection that the test opens
// and closes itself. Where strings are needed, another client loads them first, as the order must
// be load, open, read. A resource named in both strings takes the screen's value, while one named
// only in the display string survives: Mail keeps its label as the count goes from 2 to 3.
TEST(ResourcesX, ScreenStringOverridesDisplayString) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Client client(server.DisplayName());
  ASSERT_TRUE(client.Ok());
  orvtest::LoadResources(client.dpy(),
                         "ORV.TitleFont: fromdisplay\nORV.MenuFont: menu\nORV.NbScreens: 2\n"
                         "ORV.WorkspaceName.1: Mail\n");
  orvtest::LoadScreenResources(client.dpy(), 0, "ORV.TitleFont: fromscreen\nORV.NbScreens: 3\n");

  // The display-wide string is taken when the connection opens.
  auto d = std::make_unique<ORV_Display>();
  d->display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(nullptr, d->display);
  ASSERT_EQ(0, ORV_ReadResources(d.get()));
  EXPECT_EQ("fromscreen", d->settings.title_font);
  EXPECT_EQ("menu", d->settings.menu_font);
  EXPECT_EQ(3, d->settings.nb_screens);
  EXPECT_EQ((std::vector<std::string>{"* Workspace - 0 *", "* Mail *", "* Workspace - 2 *"}),
            d->settings.workspace_name);
  XCloseDisplay(d->display);
}

TEST(ResourcesX, NoStringsGiveDefaults) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  auto d = std::make_unique<ORV_Display>();
  d->display = XOpenDisplay(server.DisplayName().c_str());
  ASSERT_NE(nullptr, d->display);
  // A value left from before must give way to the default even when the server offers no strings.
  d->settings.title_font = "stale";
  ASSERT_EQ(0, ORV_ReadResources(d.get()));
  EXPECT_EQ("9x15bold", d->settings.title_font);
  EXPECT_EQ(4u, d->settings.background_pixmap.size());
  XCloseDisplay(d->display);
}

}  // namespace
