// A client's WM_HINTS may name any window as its icon window: only a window
// of the client's own becomes an icon; any other keeps its owner, and the
// client gets the next picture.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <functional>

namespace bartest {
namespace {

class HostileIcons : public BarTest {
 protected:
  bool ShareServer() const override { return true; }

  Window Named(const std::string& name, int x = 300, int y = 300) {
    return Framed(Placed(name, x, y, 200, 150));
  }
  Window WithIconWindow(const std::string& name, Window icon, int x = 300, int y = 300) {
    orvtest::WindowSpec ws = Placed(name, x, y, 200, 150);
    XWMHints h{};
    h.flags = IconWindowHint;
    h.icon_window = icon;
    ws.wm_hints = h;
    return Framed(ws);
  }
  // What the window manager must leave as it was.
  struct Look {
    Window parent;
    Rect geometry;
    bool override_redirect, viewable;
    long your_mask_of_other;  // the union of every client's selection
    bool operator==(const Look&) const = default;
  };
  Look LookOf(const orvtest::Client& c, Window w) const {
    auto a = c.Attributes(w);
    if (!a) return {None, {}, false, false, 0};
    return {c.Parent(w), *c.Geometry(w), a->override_redirect != 0, a->map_state == IsViewable,
            a->all_event_masks};
  }
  size_t Refusals(const std::string& name) const {
    size_t n = 0;
    for (const std::string& line : ErrorLog())
      n += line.find("is not its own") != std::string::npos &&
           line.find("'" + name + "'") != std::string::npos;
    return n;
  }
};

TEST_F(HostileIcons, OnlyTheClientsOwnWindowBecomesItsIcon) {
  AllowError("is not its own: ignored");
  Display* dpy = client->dpy();
  orvtest::Client other(server->DisplayName());
  ASSERT_TRUE(other.Ok());
  const Window managed = Named("managed", 600, 300);
  const Window their = other.CreateWindow({.x = 5, .y = 5, .width = 30, .height = 30, .map = false});
  const Window dead = client->CreateWindow({.width = 30, .height = 30, .map = false});
  client->Destroy(dead);
  const Pixmap pixmap = XCreatePixmap(dpy, client->Root(), 30, 30, DefaultDepth(dpy, DefaultScreen(dpy)));
  // A window of the client's own that is another window's icon already.
  const Window shared = client->CreateWindow({.x = 0, .y = 0, .width = 40, .height = 36,
                                              .name = std::nullopt, .wm_class = std::nullopt,
                                              .map = false});
  const Window holder = WithIconWindow("holder", shared, 600, 500);
  client->Sync();

  struct Row {
    const char* what;
    std::function<Window()> target;
  } rows[] = {
      {"the root", [&] { return client->Root(); }},
      {"the bar", [&] { return Bar(); }},
      {"a managed client", [&] { return managed; }},
      {"a decoration", [&] { return FindTitle(*Outer(managed)); }},
      {"another client's window", [&] { return their; }},
      {"another window's icon", [&] { return shared; }},
      {"a dead id", [&] { return dead; }},
      {"a pixmap", [&] { return pixmap; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Window target = r.target();
    ASSERT_NE(target, None);
    const Look before = LookOf(other, target);
    const std::string name = std::string("victim of ") + r.what;
    const Window w = WithIconWindow(name, target);
    ORV_ASSERT_WAIT(Managed(w), 5000) << Describe(w);
    EXPECT_EQ(Refusals(name), 1u);
    // The named window is its owner's still, and the root is still ours.
    EXPECT_EQ(LookOf(other, target), before);
    EXPECT_TRUE(orvtest::RootIsOwned(dpy));
    // The client has the default icon instead.
    Iconify(w);
    ORV_ASSERT_WAIT(Iconic(w), 5000);
    ORV_ASSERT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
    EXPECT_EQ(LookOf(other, target), before);
    Restore(w);
    ORV_ASSERT_WAIT(Managed(w), 5000);
    client->Destroy(w);
    ASSERT_TRUE(SyncWithWM());
    EXPECT_EQ(LookOf(other, target), before);
  }
  // The bar is where it was and shown; new windows are framed.
  EXPECT_EQ(BarGeo().x, 0);
  EXPECT_EQ(BarGeo().y, 0);
  EXPECT_TRUE(client->Viewable(Bar()));
  const Window fresh = Named("fresh");
  ORV_EXPECT_WAIT(Managed(fresh), 5000);
  // The first holder of the shared window keeps it as its icon.
  Iconify(holder);
  ORV_ASSERT_WAIT(Iconic(holder), 5000);
  ORV_EXPECT_WAIT(client->Viewable(shared), 5000);
  XFreePixmap(dpy, pixmap);
}

TEST_F(HostileIcons, AnIconWindowThatDiesFirstLeavesTheDefaultIcon) {
  const Window own = client->CreateWindow({.x = 0, .y = 0, .width = 40, .height = 36,
                                           .name = std::nullopt, .wm_class = std::nullopt,
                                           .map = false});
  const Window w = WithIconWindow("own icon", own);
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w) && client->Viewable(own), 5000);
  client->Destroy(own);
  // The window's icon is the default one now, shown where its own was.
  ORV_ASSERT_WAIT(IconAt(10, kIconsTop).has_value(), 5000);
  Restore(w);
  ORV_ASSERT_WAIT(Managed(w), 5000);
  ORV_EXPECT_WAIT(Icons().empty(), 5000);
  client->Destroy(w);
  ORV_EXPECT_WAIT(DecorationCount() == 0u, 5000);
}

// A client that churns bad pictures cannot flood the log: repeats are
// folded into a count.
TEST_F(HostileIcons, RepeatedMessagesAreFolded) {
  AllowError("Cannot create icon : bad pixmaps");
  AllowError("message repeated");
  Display* dpy = client->dpy();
  const Window w = Named("churn");
  const Pixmap gone = XCreatePixmap(dpy, client->Root(), 10, 10, DefaultDepth(dpy, DefaultScreen(dpy)));
  XFreePixmap(dpy, gone);
  XWMHints h{};
  h.flags = IconPixmapHint;
  h.icon_pixmap = gone;
  for (int i = 0; i < 500; i++) XSetWMHints(dpy, w, &h);
  client->Sync();
  ASSERT_TRUE(SyncWithWM());
  // Something else logged writes the count.
  AllowError("is not its own: ignored");
  WithIconWindow("other message", client->Root());
  size_t lines = 0, counted = 0;
  for (const std::string& line : ErrorLog()) {
    if (line.find("Cannot create icon : bad pixmaps") != std::string::npos) lines++;
    const size_t at = line.find("last message repeated ");
    if (at != std::string::npos) counted += std::stoul(line.substr(at + 22));
  }
  EXPECT_LE(lines, 2u);
  EXPECT_EQ(lines + counted, 500u);
}

}  // namespace
}  // namespace bartest
