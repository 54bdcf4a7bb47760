// The menu, the application icons, the children and the session inside a
// screen context of the test program: what only shows from within (the
// windows' layout and masks, the unfold, the records of restored windows).
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ORV_Main.hpp"
#include "core/core_context.hpp"
#include "menu/ORV_AppIcons.hpp"
#include "menu/ORV_Command.hpp"
#include "menu/ORV_Menu.hpp"
#include "support/orvtest.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Session.hpp"
#include "wm/ORV_Window.hpp"

void PrintTo(const ORV_MenuSize& s, std::ostream* os) { *os << s.w << "x" << s.h; }

namespace {

using orvtest::Ms;
using orvtest::Rect;

class MenuContext : public coretest::ContextTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ContextTest::SetUp());
    ASSERT_EQ(d->menu_ready, 1);
  }
  // Replaces the menu file and reads it again, as the menu's own entry does.
  void Reread(const std::string& text) {
    ASSERT_TRUE(home.Write("theme/ORV_Menu.def", text));
    ORV_RereadMenu(d.get());
    ASSERT_EQ(d->menu_ready, 1);
    XSync(d->display, False);
  }
  // Handles the screen's events for a while, as the main loop would.
  bool Pump(const std::function<bool()>& done, Ms timeout = Ms(10000)) {
    return orvtest::WaitFor([&] {
      while (ORV_MainLoopPass(d.get(), 0, ORV_Dispatch, ORV_DispatchIdle)) {
      }
      return done();
    }, timeout);
  }
  ORV_Window* RecordNamed(const std::string& name) {
    for (ORV_Window* w = d->top_window; w; w = w->below)
      if (w->name == name) return w;
    return nullptr;
  }
};

TEST_F(MenuContext, WindowsAsTheTablesLayThemOut) {
  ASSERT_NO_FATAL_FAILURE(Reread("Menu \"Layout\"\nItem \"Plain\" \"true\"\nBar\nMenu \"Sub\"\nMenu \"Nowhere\"\n"
                                 "Item \"Last\" \"true\"\nEnd\nMenu \"Sub\"\nItem \"In\" \"true\"\nEnd\n"));
  const ORV_MenuState& m = d->menu;
  const ORV_MenuItem& root = m.root_menu;
  const int lh = m.menu_line_height;
  ASSERT_GT(lh, 0);
  ASSERT_EQ(root.count(), 5u);
  const ORV_MenuItem& plain = root.items[0];
  const ORV_MenuItem& bar = root.items[1];
  const ORV_MenuItem& sub = root.items[2];
  const ORV_MenuItem& nowhere = root.items[3];
  const ORV_MenuItem& last = root.items[4];

  // Heights: text entries, a separator without image, a defined submenu
  // (the arrow of the test theme is 8x12), an undefined one.
  EXPECT_EQ(plain.height, lh + 5);
  EXPECT_EQ(bar.height, 5);
  EXPECT_EQ(sub.height, std::max(lh, m.submenu_height) + 9);
  EXPECT_EQ(nowhere.height, lh + 5);
  EXPECT_EQ(m.submenu_width, wmtest::kSubmenuW);
  EXPECT_EQ(root.menu_height, lh + 10 + plain.height + bar.height + sub.height + nowhere.height + last.height);

  // The undefined submenu has no window; its room stays empty at the bottom.
  EXPECT_EQ(nowhere.item_win, None);
  const int w = root.width;
  EXPECT_EQ(client->Geometry(root.menu_win), (Rect{0, 0, w, root.menu_height}));
  EXPECT_EQ(client->Geometry(plain.item_win), (Rect{2, lh + 5, w - 4, plain.height}));
  EXPECT_EQ(client->Geometry(bar.item_win), (Rect{2, lh + 5 + plain.height, w - 4, 5}));
  EXPECT_EQ(client->Geometry(sub.item_win), (Rect{2, lh + 10 + plain.height, w - 4, sub.height}));
  EXPECT_EQ(client->Geometry(last.item_win), (Rect{2, lh + 10 + plain.height + sub.height, w - 4, last.height}));
  EXPECT_EQ(client->Geometry(sub.arrow_win),
            (Rect{w - wmtest::kSubmenuW - 5, (sub.height - wmtest::kSubmenuH) / 2, wmtest::kSubmenuW, wmtest::kSubmenuH}));
  EXPECT_EQ(client->Children(root.menu_win).size(), 4u);

  // Event masks and the pop-up's attributes (the test reads them on the
  // context's own connection, so your_event_mask is the menu's).
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d->display, root.menu_win, &a));
  EXPECT_TRUE(a.override_redirect);
  EXPECT_EQ(a.your_event_mask, ButtonPressMask | ButtonReleaseMask | ExposureMask);  // no backing store
  EXPECT_EQ(a.bit_gravity, NorthEastGravity);
  ASSERT_TRUE(XGetWindowAttributes(d->display, plain.item_win, &a));
  EXPECT_EQ(a.your_event_mask, ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask);
  ASSERT_TRUE(XGetWindowAttributes(d->display, sub.arrow_win, &a));
  EXPECT_EQ(a.your_event_mask, ButtonPressMask | ButtonReleaseMask);

  // The width fits the widest entry: a submenu entry leaves room for its arrow.
  EXPECT_GE(w, XTextWidth(m.menu_font_info, "Sub", 3) + m.submenu_width + 20);
}

TEST_F(MenuContext, WithBackingStoreTheMenuUnfoldsAndFolds) {
  d->backing_store = 1;
  std::string text = "Menu \"Unfold\"\n";
  for (int i = 0; i < 12; i++) text += "Item \"entry number " + std::to_string(i) + "\" true\n";
  ASSERT_NO_FATAL_FAILURE(Reread(text + "End\n"));
  ORV_MenuItem& root = d->menu.root_menu;
  XWindowAttributes a;
  ASSERT_TRUE(XGetWindowAttributes(d->display, root.menu_win, &a));
  EXPECT_EQ(a.your_event_mask, ButtonPressMask | ButtonReleaseMask) << "no exposures with backing store";
  EXPECT_EQ(a.backing_store, Always);

  client->SelectInput(root.menu_win, StructureNotifyMask);
  client->MovePointer(100, 50);
  // The sizes the pop-up went through, once the context's requests are done.
  auto sizes = [&] {
    XSync(d->display, False);
    client->Sync();
    std::vector<ORV_MenuSize> seen;
    XEvent ev;
    while (XCheckTypedWindowEvent(client->dpy(), root.menu_win, ConfigureNotify, &ev))
      seen.push_back({ev.xconfigure.width, ev.xconfigure.height});
    return seen;
  };
  ORV_MapMenu(d.get());
  // Drawn at full size, then shown at 1x1 and grown, then full again.
  std::vector<ORV_MenuSize> expected = {{root.width, root.menu_height}, {1, 1}};
  for (const ORV_MenuSize& s : ORV_UnfoldSteps(root.width, root.menu_height)) expected.push_back(s);
  expected.push_back({root.width, root.menu_height});
  EXPECT_GT(expected.size(), 10u);
  EXPECT_EQ(sizes(), expected);
  EXPECT_TRUE(client->Viewable(root.menu_win));

  ORV_UnmapReverse(d.get(), &root);
  // The first step is the size it has: the server reports no change.
  std::vector<ORV_MenuSize> fold = ORV_FoldSteps(root.width, root.menu_height);
  ASSERT_EQ(fold.front(), (ORV_MenuSize{root.width, root.menu_height}));
  fold.erase(fold.begin());
  EXPECT_EQ(sizes(), fold);
  EXPECT_FALSE(client->IsMapped(root.menu_win));
}

TEST_F(MenuContext, EventsOfOtherWindowsForgetTheEntry) {
  ASSERT_NO_FATAL_FAILURE(Reread("Menu \"M\"\nItem \"A\" \"touch a\"\nExit\nEnd\n"));
  ORV_MenuState& m = d->menu;
  XEvent ev = {};
  ev.type = EnterNotify;
  ev.xcrossing.window = m.root_menu.items[0].item_win;
  ORV_Dispatch_Menu(d.get(), &ev, ev.xcrossing.window);
  EXPECT_EQ(m.command, "touch a");
  ev.xcrossing.window = m.root_menu.items[1].item_win;
  ORV_Dispatch_Menu(d.get(), &ev, ev.xcrossing.window);
  EXPECT_EQ(m.command, ORV_EXIT_MARKER);
  EXPECT_EQ(m.swit, "");
  ev.type = MapNotify;
  ORV_Dispatch_Menu(d.get(), &ev, d->root);
  EXPECT_EQ(m.command, "") << "an event of a window no menu owns";

  // Without the highlight image an entry is not highlighted, but its
  // command is still taken.
  XFreePixmap(d->display, m.menu_selected);
  m.menu_selected = None;
  ev.type = EnterNotify;
  ev.xcrossing.window = m.root_menu.items[0].item_win;
  ORV_Dispatch_Menu(d.get(), &ev, ev.xcrossing.window);
  EXPECT_EQ(m.command, "touch a");
}

TEST_F(MenuContext, AnExposureKeepsTheSelectedEntry) {
  ASSERT_NO_FATAL_FAILURE(Reread("Menu \"M\"\nItem \"A\" a\nItem \"B\" b\nEnd\n"));
  ORV_MenuItem& root = d->menu.root_menu;
  client->MovePointer(100, 100);
  ORV_MapMenu(d.get());
  XEvent ev = {};
  ev.type = EnterNotify;
  ev.xcrossing.window = root.items[0].item_win;
  ORV_Dispatch_Menu(d.get(), &ev, ev.xcrossing.window);
  auto margin = [&](size_t i) {
    XSync(d->display, False);
    const auto img = orvtest::Capture(client->dpy(), root.items[i].item_win);
    return img ? img->At(3, img->height / 2) : 0u;
  };
  EXPECT_EQ(margin(0), wmtest::kMenuSelectedRGB);
  EXPECT_EQ(margin(1), wmtest::kMenuRGB);
  // The exposure of a pop-up just shown may come after the pointer entered.
  ev = {};
  ev.type = Expose;
  ev.xexpose.window = root.menu_win;
  ORV_Dispatch_Menu(d.get(), &ev, root.menu_win);
  ORV_MenuIdle(d.get());
  EXPECT_EQ(margin(0), wmtest::kMenuSelectedRGB);
  EXPECT_EQ(margin(1), wmtest::kMenuRGB);
  // Shown again, nothing is selected.
  ORV_UnmapReverse(d.get(), &root);
  ORV_MapMenu(d.get());
  EXPECT_EQ(margin(0), wmtest::kMenuRGB);
}

// The labels of a menu start in one column whether or not their entry has
// an icon, and the widest keeps a margin from the menu's right edge.
TEST_F(MenuContext, LabelsLineUpAndKeepOffTheRightEdge) {
  ASSERT_TRUE(wmtest::Write(home.File("theme/ORV_MenuIcons/run.xpm"), wmtest::Xpm(16, 16, "#e0a040", false)));
  ASSERT_NO_FATAL_FAILURE(Reread("Menu \"M\"\nItem \"With an icon\" a run.xpm\n"
                                 "Item \"Without one, the widest\" b\nEnd\n"));
  ORV_MenuItem& root = d->menu.root_menu;
  client->MovePointer(100, 100);
  ORV_MapMenu(d.get());
  XSync(d->display, False);
  // The first and last columns of an entry that hold text (black).
  auto text_columns = [&](size_t i) -> std::pair<int, int> {
    const auto img = orvtest::Capture(client->dpy(), root.items[i].item_win);
    int first = -1, last = -1;
    for (int x = 0; img && x < img->width; x++)
      for (int y = 0; y < img->height; y++)
        if (img->At(x, y) == 0x000000u) {
          if (first < 0) first = x;
          last = x;
        }
    return {first, last};
  };
  const auto with = text_columns(0), without = text_columns(1);
  ASSERT_GE(with.first, 0);
  ASSERT_GE(without.first, 0);
  // A letter's ink may start a pixel into its cell: both start alike.
  EXPECT_EQ(with.first, without.first) << "the labels line up";
  EXPECT_GT(with.first, 5 + 16) << "right of the icon";
  const int entry_w = root.width - 4;
  EXPECT_LE(without.second, entry_w - 1 - 4) << "the widest label ends 5 pixels inside its entry";
}

TEST_F(MenuContext, ABrokenMenuFileLeavesTheMenuUnavailable) {
  ASSERT_EQ(mkfifo(home.File("theme/ORV_Menu.def.fifo").c_str(), 0600), 0);
  ASSERT_EQ(unlink(home.File("theme/ORV_Menu.def").c_str()), 0);
  ASSERT_EQ(rename(home.File("theme/ORV_Menu.def.fifo").c_str(), home.File("theme/ORV_Menu.def").c_str()), 0);
  // A pipe in the file's place is refused at once, not waited on.
  ORV_RereadMenu(d.get());
  EXPECT_EQ(d->menu_ready, 0);
  EXPECT_EQ(d->menu.root_menu.menu_win, None);
  const std::vector<std::string> log = home.ErrorLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Cannot read file ORV_Menu.def : a named pipe"), std::string::npos) << log.back();
}

TEST_F(MenuContext, ApplicationIconsByTitleUnlessTheWindowHasItsOwn) {
  ASSERT_TRUE(home.Write("theme/ORV_AppIcons/appicons.info", "C Calc ORV_AppIcons/calc.xpm\nE missing ORV_AppIcons/none.xpm\n"));
  ASSERT_TRUE(wmtest::Write(home.File("theme/ORV_AppIcons/calc.xpm"), wmtest::Xpm(24, 20, "#e0a040", true)));
  const Window own = client->CreateWindow({.name = "Calculator"});
  struct Row {
    const char* title;
    bool own_pixmap;
    int loaded;
  } rows[] = {
      {"My Calculator", false, 1},
      {"Calculator", true, 0},  // its own icon pixmap wins
      {"Editor", false, 0},
      {"missing", false, 0},    // the image cannot be read
  };
  for (const Row& r : rows) {
    ORV_Window w;
    w.window = own;
    w.name = r.title;
    if (r.own_pixmap) {
      XWMHints* h = XAllocWMHints();
      h->flags = IconPixmapHint;
      h->icon_pixmap = XCreatePixmap(d->display, d->root, 8, 8, 1);
      w.wm_hints.reset(h);
    }
    EXPECT_EQ(ORV_AppIcons(d.get(), &w), r.loaded) << r.title;
    if (r.loaded) {
      EXPECT_NE(w.icon_pixmap, None);
      EXPECT_NE(w.icon_mask, None);
      EXPECT_EQ(w.icon_width, 24);
      EXPECT_EQ(w.icon_height, 20);
      EXPECT_EQ(w.has_app_icon, 1);
      XFreePixmap(d->display, w.icon_pixmap);
      XFreePixmap(d->display, w.icon_mask);
    } else {
      EXPECT_EQ(w.icon_pixmap, None);
      EXPECT_EQ(w.has_app_icon, 0);
    }
    if (r.own_pixmap) XFreePixmap(d->display, w.wm_hints->icon_pixmap);
  }
}

TEST_F(MenuContext, AChildThatCannotStartIsReported) {
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", home.File("nothing-here").c_str(), 1);
  const pid_t pid = ORV_SpawnShell(d.get(), "echo hello", ORV_SpawnReport::Log);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(pid, -1);
  const std::vector<std::string> log = home.ErrorLog();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Erreur d'execution de echo hello "), std::string::npos) << log.back();

  // A home that is gone: the command runs where the window manager is.
  setenv("HOME", home.File("gone").c_str(), 1);
  EXPECT_GT(ORV_SpawnShell(d.get(), "pwd > " + home.File("where"), ORV_SpawnReport::Log), 0);
  setenv("HOME", home.Path().c_str(), 1);
  ASSERT_TRUE(orvtest::WaitFor([&] { return home.Read("where").value_or("").size() > 1; }));
  EXPECT_EQ(*home.Read("where"), home.File("theme") + "\n");
}

TEST_F(MenuContext, RestoredWindowsTakeTheirSavedWorkspaceOnce) {
  // Two identical commands start two programs, and each window takes one
  // entry; a third window of the same command finds none left.
  ASSERT_TRUE(home.Write(".Orvanesession-" + server.DisplayName(),
                         "2 xlogo -name twin -title twin \n2 xlogo -name twin -title twin \n"
                         "1 xlogo -name other -title 'the other one' \n"));
  ORV_RestoreSession(d.get());
  ASSERT_EQ(d->session.entries.size(), 3u);
  std::vector<ORV_Window*> twins;
  ASSERT_TRUE(Pump([&] {
    twins.clear();
    for (ORV_Window* w = d->top_window; w; w = w->below)
      if (w->name == "twin") twins.push_back(w);
    return twins.size() == 2 && RecordNamed("the other one");
  })) << twins.size() << " twins";
  for (ORV_Window* w : twins) EXPECT_EQ(w->workspace, 2);
  EXPECT_EQ(RecordNamed("the other one")->workspace, 1) << "quoted words come back as they were";
  EXPECT_TRUE(d->session.entries.empty());

  // A window of the same command once the list is used up stays where new
  // windows go.
  client->CreateWindow({.name = "late twin", .command = {"xlogo", "-name", "twin", "-title", "twin"}});
  ASSERT_TRUE(Pump([&] { return RecordNamed("late twin") != nullptr; }));
  EXPECT_EQ(RecordNamed("late twin")->workspace, d->screens.current_workspace);
}

// An entry that gets no window must not take over a window of the same
// command opened much later: one whose program is not there is forgotten at
// the start, one that starts no window once its wait is over.
TEST_F(MenuContext, SessionEntriesWithoutTheirWindowAreForgotten) {
  ASSERT_TRUE(home.Write(".Orvanesession-" + server.DisplayName(),
                         "2 orv-no-such-program \n3 true late \n1 true soon \n"));
  ORV_RestoreSession(d.get());
  ASSERT_EQ(d->session.entries.size(), 2u) << "the program that is not there waits for nothing";
  for (ORV_SessionEntry& e : d->session.entries)
    if (e.command == "true late") e.until = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  struct Row {
    const char* name;
    std::vector<std::string> command;
    int workspace;  // -1: where new windows go
  } rows[] = {
      {"not there", {"orv-no-such-program"}, -1},
      {"past its wait", {"true", "late"}, -1},
      {"within its wait", {"true", "soon"}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int current = d->screens.current_workspace;
    client->CreateWindow({.name = r.name, .command = r.command});
    ASSERT_TRUE(Pump([&] { return RecordNamed(r.name) != nullptr; }));
    EXPECT_EQ(RecordNamed(r.name)->workspace, r.workspace == -1 ? current : r.workspace);
    if (r.workspace == -1) {
      EXPECT_EQ(d->screens.current_workspace, current) << "the view stays";
    }
  }
  EXPECT_TRUE(d->session.entries.empty());
}

}  // namespace
