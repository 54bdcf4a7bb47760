// Colormaps of the sub-windows that clients name in WM_COLORMAP_WINDOWS.
#include "wm/wm_fixture.hpp"  // gtest before the X headers

namespace wmtest {
namespace {

class Colormaps : public WindowsTest {
 protected:
  struct App {
    Window top, sub;
    Colormap sub_map;
  };
  // A client whose 100x100 sub-window at 50, 50 has a colormap of its own,
  // listed `times` times in WM_COLORMAP_WINDOWS.
  App Make(int x, int y, int times) {
    Display* dpy = client->dpy();
    App a{};
    a.top = client->CreateWindow({.x = x, .y = y, .width = 300, .height = 200, .name = "cmap",
                                  .normal_hints = PositionHints(x, y, 300, 200), .map = false});
    Visual* visual = DefaultVisual(dpy, DefaultScreen(dpy));
    a.sub_map = XCreateColormap(dpy, a.top, visual, AllocNone);
    XSetWindowAttributes set{};
    set.colormap = a.sub_map;
    a.sub = XCreateWindow(dpy, a.top, 50, 50, 100, 100, 0, CopyFromParent, InputOutput, visual,
                          CWColormap, &set);
    XMapWindow(dpy, a.sub);
    std::vector<Window> list(times, a.sub);
    XSetWMColormapWindows(dpy, a.top, list.data(), times);
    client->Map(a.top);
    return a;
  }
  Colormap Installed() {
    int n = 0;
    Colormap* maps = XListInstalledColormaps(client->dpy(), client->Root(), &n);
    const Colormap first = n > 0 ? maps[0] : None;
    if (maps) XFree(maps);
    return first;
  }
  Colormap Default() { return DefaultColormap(client->dpy(), DefaultScreen(client->dpy())); }
};

TEST_F(Colormaps, FollowThePointerInAndOutOfTheListedSubWindow) {
  const App a = Make(100, 100, 2);  // listed twice: one entry
  ORV_ASSERT_WAIT(Managed(a.top), 5000);
  client->MovePointer(100 + 1 + 100, 100 + 1 + 100);  // inside the sub-window
  ORV_ASSERT_WAIT(Installed() == a.sub_map, 5000);
  client->MovePointer(100 + 1 + 20, 100 + 1 + 20);  // the client's own body
  ORV_ASSERT_WAIT(Installed() == Default(), 5000);
  client->MovePointer(100 + 1 + 100, 100 + 1 + 100);
  ORV_ASSERT_WAIT(Installed() == a.sub_map, 5000);
}

TEST_F(Colormaps, ReleasingAClientKeepsTheOthersEntries) {
  const App a = Make(100, 100, 1);
  const App b = Make(500, 100, 1);
  ORV_ASSERT_WAIT(Managed(a.top) && Managed(b.top), 5000);
  client->Destroy(a.top);
  ORV_ASSERT_WAIT(DecorationCount() == 6u, 5000);
  client->MovePointer(500 + 1 + 100, 100 + 1 + 100);
  ORV_ASSERT_WAIT(Installed() == b.sub_map, 5000);
  client->MovePointer(500 + 1 + 20, 100 + 1 + 20);
  ORV_ASSERT_WAIT(Installed() == Default(), 5000);
}

}  // namespace
}  // namespace wmtest
