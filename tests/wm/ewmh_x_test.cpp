// The extended window-manager hints with the real window manager: what the
// root, the check window and the clients show, what wmctrl and other
// programs ask for, the GNOME requests pagers send, docks, full screen,
// titles in any script, and a window manager that takes over.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>
#include <sys/wait.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <set>

namespace bartest {
namespace {

// The name goes into a shell command unquoted, so it must be a plain program name. The shell's own
// lookup sets the exit status, and callers skip their test when it is not 0.
bool Installed(const std::string& program) {
  const std::string cmd = "command -v " + program + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// Reads what the window manager publishes and sends the requests other programs would, over the
// test client's own connection. The window manager is another process, so an expected change is
// waited for, and a check that something did not happen comes after SyncWithWM().
class Ewmh : public BarTest {
 protected:
  bool ShareServer() const override { return true; }

  Window Root() const { return client->Root(); }
  std::vector<long> Longs(Window w, const char* property) const { return client->GetLongs(w, property); }
  long First(Window w, const char* property) const {
    // A missing or empty property gives -1, which keeps it apart from a published 0 such as the
    // first workspace or no active window.
    const std::vector<long> v = Longs(w, property);
    return v.empty() ? -1 : v[0];
  }
  std::set<std::string> AtomNames(Window w, const char* property) const {
    // A set drops the order and duplicates, so comparing two of them asks which atoms are there,
    // not how they are listed.
    std::set<std::string> out;
    for (long a : Longs(w, property)) out.insert(client->AtomName(static_cast<Atom>(a)));
    return out;
  }
  bool InState(Window w, const char* state) const { return AtomNames(w, "_NET_WM_STATE").count(state) > 0; }
  std::vector<Window> List(const char* property) const {
    // The order of the property is kept, since the tests compare it with the mapping and the
    // stacking order.
    std::vector<Window> out;
    for (long v : Longs(Root(), property)) out.push_back(static_cast<Window>(v));
    return out;
  }
  // The UTF-8 strings of a list property (one NUL after each).
  std::vector<std::string> Utf8List(Window w, const char* property) const {
    std::vector<std::string> out;
    const auto text = client->GetText(w, property);
    if (!text) return out;
    size_t start = 0;
    // Text counts as an entry when a NUL ends it: "a\0b\0" gives "a" and "b", and a tail without a
    // NUL is dropped. Two NULs in a row give an empty entry, so the number of names still matches
    // the number of workspaces.
    for (size_t nul; (nul = text->find('\0', start)) != std::string::npos; start = nul + 1)
      out.push_back(text->substr(start, nul - start));
    return out;
  }
  void PutLongs(Window w, const char* property, Atom type, const std::vector<long>& values) {
    // For format 32 Xlib takes an array of long, even where a long has 64 bits, so the vector's
    // data can be passed as it is. The length counts elements, not bytes. The sync puts the
    // property on the server before the caller goes on, for example to map the window.
    XChangeProperty(client->dpy(), w, client->Intern(property), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
    client->Sync();
  }
  void PutAtoms(Window w, const char* property, const std::vector<std::string>& names) {
    std::vector<long> v;
    for (const std::string& n : names) v.push_back(static_cast<long>(client->Intern(n)));
    PutLongs(w, property, XA_ATOM, v);
  }
  void PutUtf8(Window w, const char* property, const std::string& text) {
    // Format 8 counts bytes, and no closing NUL is sent. The bytes are not checked here, which
    // lets a test send text that is not valid UTF-8.
    XChangeProperty(client->dpy(), w, client->Intern(property), client->Intern("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
    client->Sync();
  }
  // A request to the root about a window, as every program sends them.
  void Ask(const char* type, std::initializer_list<long> data, Window about = None) {
    // The message is delivered to the root while its window field names the client it is about.
    // Requests about the whole desktop leave that field None.
    client->SendClientMessage(Root(), type, data, about);
    client->Sync();
  }
  void State(Window w, long action, const char* first, const char* second = nullptr) {
    // The data of a _NET_WM_STATE message: the action, one or two state atoms with 0 for no second
    // one, and 1 for a request from an ordinary application.
    Ask("_NET_WM_STATE",
        {action, static_cast<long>(client->Intern(first)),
         second ? static_cast<long>(client->Intern(second)) : 0L, 1},
        w);
  }
  // A window not yet mapped, with the extended hints a toolkit sets first.
  Window Unmapped(const std::string& name, int x, int y, int w, int h) {
    // Left unmapped so that a test can set types, states or a user time first; a property written
    // after the map request could come too late to count for the first map.
    return client->CreateWindow({.x = x, .y = y, .width = static_cast<unsigned>(w),
                                 .height = static_cast<unsigned>(h), .name = name,
                                 .normal_hints = PositionHints(x, y, w, h), .map = false});
  }

  struct Run {
    // Stays -1 when the command could not be started or did not exit normally, so it never equals
    // a real exit code.
    int status = -1;
    std::string out;
  };
  // wmctrl on the test's server; its output and exit status.
  Run Wmctrl(const std::string& args) const {
    // The arguments are one string that the shell splits, so "-r alpha -t 1" needs no list. Error
    // output is merged in, which puts wmctrl's own complaint into the failure message.
    const std::string cmd = "DISPLAY=" + server->DisplayName() + " wmctrl " + args + " 2>&1";
    Run r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) r.out.append(buffer, n);
    // Called after the output has been read to its end: the command cannot stall on a full pipe,
    // and pclose() then waits for it and gives its wait status.
    const int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  static constexpr uint32_t kAllDesktops = 0xffffffffu;
  // The cast to 32 bits makes the value for all workspaces compare equal whether the long holds
  // 0xffffffff or its sign-extended form, -1.
  uint32_t Desktop(Window w) const { return static_cast<uint32_t>(First(w, "_NET_WM_DESKTOP")); }

  // A banner is as wide as its title needs, so comparing widths tells whether two titles were
  // drawn alike without reading pixels. It gives -1 while the window has no outer rectangle or no
  // banner is found.
  int BannerWidth(Window w) const {
    const auto o = Outer(w);
    const Window t = o ? FindTitle(*o, true) : None;
    return t ? Geo(t).width : -1;
  }
};

TEST_F(Ewmh, TheRootAndTheCheckWindow) {
  const Window check = static_cast<Window>(First(Root(), "_NET_SUPPORTING_WM_CHECK"));
  ASSERT_NE(check, None);
  ASSERT_TRUE(client->Exists(check));
  // The check window names itself as well. That tells a live window manager from a root property
  // left behind by one that has gone, whose window would no longer exist or would not point to
  // itself.
  EXPECT_EQ(First(check, "_NET_SUPPORTING_WM_CHECK"), static_cast<long>(check));
  const auto name = client->GetProperty(check, "_NET_WM_NAME");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, client->Intern("UTF8_STRING"));
  EXPECT_EQ(client->GetText(check, "_NET_WM_NAME"), "Orvane");
  EXPECT_FALSE(client->IsMapped(check));
  // Owning WM_S0 is how a window manager claims screen 0. The same window serves for both, so a
  // program that finds one has found the other.
  EXPECT_EQ(XGetSelectionOwner(client->dpy(), client->Intern("WM_S0")), check) << "the manager selection";

  // The comparison is exact: a hint added to or dropped from the published list must be changed
  // here too, or the test fails.
  const std::set<std::string> supported = {
      "_NET_SUPPORTED", "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME", "_NET_WM_ICON_NAME",
      "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_NUMBER_OF_DESKTOPS",
      "_NET_DESKTOP_NAMES", "_NET_CURRENT_DESKTOP", "_NET_ACTIVE_WINDOW", "_NET_WORKAREA",
      "_NET_DESKTOP_GEOMETRY", "_NET_DESKTOP_VIEWPORT", "_NET_CLOSE_WINDOW", "_NET_MOVERESIZE_WINDOW",
      "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS", "_NET_WM_DESKTOP", "_NET_WM_STATE",
      "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
      "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_BELOW",
      "_NET_WM_STATE_DEMANDS_ATTENTION", "_NET_WM_STATE_STICKY", "_NET_WM_WINDOW_TYPE",
      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_UTILITY",
      "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP",
      "_NET_WM_WINDOW_TYPE_SPLASH", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_TOOLTIP",
      "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
      "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND", "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL",
      "_NET_WM_ICON", "_NET_WM_USER_TIME", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE",
      "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
      "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_CHANGE_DESKTOP",
      "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_ABOVE", "_NET_WM_ACTION_BELOW", "_NET_WM_ACTION_STICK"};
  EXPECT_EQ(AtomNames(Root(), "_NET_SUPPORTED"), supported);

  ORV_ASSERT_WAIT(First(Root(), "_NET_NUMBER_OF_DESKTOPS") == 4, 5000);
  EXPECT_EQ(First(Root(), "_NET_CURRENT_DESKTOP"), 0);
  EXPECT_EQ(Longs(Root(), "_NET_DESKTOP_GEOMETRY"), (std::vector<long>{kScreenW, kScreenH}));
  EXPECT_EQ(Longs(Root(), "_NET_DESKTOP_VIEWPORT"), (std::vector<long>{0, 0}));
  std::vector<long> area;
  // The property holds x, y, width and height once for each workspace, so four workspaces make
  // sixteen numbers.
  for (int i = 0; i < 4; i++) area.insert(area.end(), {0, kBarH, kScreenW, kScreenH - kBarH});
  EXPECT_EQ(Longs(Root(), "_NET_WORKAREA"), area) << "the screen less the bar";
  EXPECT_EQ(Utf8List(Root(), "_NET_DESKTOP_NAMES"),
            (std::vector<std::string>{"* Workspace - 0 *", "* Workspace - 1 *", "* Workspace - 2 *",
                                      "* Workspace - 3 *"}));
  // 0 means that no window is active, which must be said by a property that is there, not by its
  // absence.
  ORV_EXPECT_WAIT(client->GetProperty(Root(), "_NET_ACTIVE_WINDOW") && First(Root(), "_NET_ACTIVE_WINDOW") == 0,
                  5000);
}

TEST_F(Ewmh, WmctrlWorksWithOrvane) {
  if (!Installed("wmctrl")) GTEST_SKIP() << "wmctrl is not installed (scripts/install-deps)";
  const Window alpha = Framed(Placed("alpha", 100, 100, 200, 150));
  // Announcing WM_DELETE_WINDOW matters for the last step: a client without it is not asked by
  // message when it is to be closed.
  const Window beta = Framed({.x = 400, .y = 300, .width = 200, .height = 150, .name = "beta",
                              .normal_hints = PositionHints(400, 300, 200, 150),
                              .protocols = {"WM_DELETE_WINDOW"}});
  ORV_ASSERT_WAIT(List("_NET_CLIENT_LIST").size() == 2u, 5000);
  // Kept from before the steps, as the full-screen ones must bring the window back to exactly this
  // rectangle.
  const Rect alpha_at = *Outer(alpha);

  // The steps run in order and build on each other: alpha is moved to workspace 1, activated
  // there, made full screen and restored. The listing steps judge wmctrl's output; the others
  // ignore it and look at the server.
  struct Step {
    std::string args;
    std::function<bool(const Run&)> done;
    const char* what;
  } steps[] = {
      {"-m", [&](const Run& r) {
         // The name is read from the check window, and the process id must be that of the window
         // manager this fixture started.
         return r.out.find("Name: Orvane") != std::string::npos &&
                r.out.find("PID: " + std::to_string(wm->Pid())) != std::string::npos;
       }, "finds the window manager"},
      {"-d", [&](const Run& r) {
         // wmctrl marks the current workspace with * and the others with -. The work area starts
         // below the 18 rows of the bar, which leaves 768 - 18 = 750.
         return r.out.find("0  * DG: 1024x768  VP: 0,0  WA: 0,18 1024x750  * Workspace - 0 *") !=
                    std::string::npos &&
                r.out.find("3  - DG: 1024x768") != std::string::npos;
       }, "lists the workspaces"},
      {"-l", [&](const Run& r) {
         return r.out.find(" 0 ") != std::string::npos && r.out.find("alpha") != std::string::npos &&
                r.out.find("beta") != std::string::npos;
       }, "lists the windows"},
      {"-s 2", [&](const Run&) {
         // The extended and the GNOME property must both follow, and alpha, which stayed on
         // workspace 0, must be out of sight.
         return First(Root(), "_NET_CURRENT_DESKTOP") == 2 && First(Root(), "_WIN_WORKSPACE") == 2 &&
                !client->Viewable(alpha);
       }, "switches"},
      {"-s 0", [&](const Run&) { return Managed(alpha); }, "switches back"},
      {"-r alpha -t 1", [&](const Run&) {
         // Workspace 0 is current at this point, so a window sent to 1 disappears at once.
         return First(alpha, "_NET_WM_DESKTOP") == 1 && First(alpha, "_WIN_WORKSPACE") == 1 &&
                !client->Viewable(alpha);
       }, "moves a window to another workspace"},
      {"-a alpha", [&](const Run&) {
         // Alpha is on workspace 1 and 0 is shown, so activating it has to switch workspaces as
         // well as show and focus the window.
         return First(Root(), "_NET_CURRENT_DESKTOP") == 1 && Managed(alpha) &&
                First(Root(), "_NET_ACTIVE_WINDOW") == static_cast<long>(alpha) && client->Focus() == alpha;
       }, "activates it on its workspace"},
      {"-r alpha -b add,fullscreen", [&](const Run&) {
         // The border must go too: with one left, the window and its border would be larger than
         // the screen.
         return Geo(alpha) == Rect{0, 0, kScreenW, kScreenH} && client->Attributes(alpha)->border_width == 0;
       }, "full screen"},
      {"-r alpha -b remove,fullscreen", [&](const Run&) { return *Outer(alpha) == alpha_at && Managed(alpha); },
       "and back"},
      {"-s 0", [&](const Run&) { return client->Viewable(beta); }, "back to the first workspace"},
  };
  for (const Step& s : steps) {
    const Run r = Wmctrl(s.args);
    EXPECT_EQ(r.status, 0) << s.args << ": " << r.out;
    // wmctrl exits once its request is sent, so status 0 does not show that anything was done. The
    // effect is polled for up to five seconds.
    ORV_EXPECT_WAIT(s.done(r), 5000) << s.what << " (wmctrl " << s.args << "): " << r.out;
  }
  // Emptied before the request, so that the loop below sees messages sent because of it and not
  // earlier ones.
  client->DrainEvents();
  EXPECT_EQ(Wmctrl("-c beta").status, 0);
  XEvent ev;
  bool asked = false;
  // Other client messages to beta are passed over. The loop ends at the close request, or when no
  // further message comes, in which case asked stays false.
  while (!asked && client->WaitForEvent(beta, ClientMessage, &ev))
    asked = static_cast<Atom>(ev.xclient.data.l[0]) == client->Intern("WM_DELETE_WINDOW");
  EXPECT_TRUE(asked) << "closed as the close button does";
}

TEST_F(Ewmh, TheClientListsFollowMappingAndStacking) {
  const Window a = Framed(Placed("a", 100, 100, 200, 150));
  const Window b = Framed(Placed("b", 300, 200, 200, 150));
  const Window c = Framed(Placed("c", 500, 300, 200, 150));
  ORV_ASSERT_WAIT(List("_NET_CLIENT_LIST") == (std::vector<Window>{a, b, c}), 5000) << "the mapping order";
  ORV_ASSERT_WAIT(List("_NET_CLIENT_LIST_STACKING") == (std::vector<Window>{a, b, c}), 5000) << "bottom first";
  // Moves a to the top of the stack, so the two lists, equal until now, must differ.
  client->Raise(a);
  ORV_ASSERT_WAIT(List("_NET_CLIENT_LIST_STACKING") == (std::vector<Window>{b, c, a}), 5000);
  EXPECT_EQ(List("_NET_CLIENT_LIST"), (std::vector<Window>{a, b, c})) << "restacking keeps the mapping order";
  // Unmapping withdraws the window. Its state and workspace properties have to be removed as well,
  // or the old values would be taken as fresh wishes when it is mapped again.
  client->Unmap(b);
  ORV_ASSERT_WAIT(List("_NET_CLIENT_LIST") == (std::vector<Window>{a, c}), 5000) << "withdrawn";
  ORV_EXPECT_WAIT(!client->GetProperty(b, "_NET_WM_STATE"), 5000) << "a withdrawn window carries no state";
  ORV_EXPECT_WAIT(!client->GetProperty(b, "_NET_WM_DESKTOP"), 5000);
  // What it sets before it comes back holds as at its first map.
  PutAtoms(b, "_NET_WM_STATE", {"_NET_WM_STATE_FULLSCREEN"});
  // The state was written as a plain property, not requested by message, since the window was
  // withdrawn at the time. It is read when the map request is handled.
  client->Map(b);
  ORV_EXPECT_WAIT(Geo(b) == (Rect{0, 0, kScreenW, kScreenH}), 5000);
  // Coming back counts as a new mapping: b was second and is now last.
  ORV_EXPECT_WAIT(List("_NET_CLIENT_LIST") == (std::vector<Window>{a, c, b}), 5000) << "mapped again: last";
  // The 2 says that the request comes from a pager, acting for the user. Window b covers the whole
  // screen by now, and c must still become active and take the focus.
  Ask("_NET_ACTIVE_WINDOW", {2, CurrentTime, 0}, c);
  ORV_EXPECT_WAIT(First(Root(), "_NET_ACTIVE_WINDOW") == static_cast<long>(c) && client->Focus() == c, 5000);
  // Left, right, top, bottom, derived as in the pure test: the button column, the corner less its
  // half, the title less one row, and the same corner sum for the height.
  ORV_EXPECT_WAIT(Longs(c, "_NET_FRAME_EXTENTS") ==
                      (std::vector<long>{kColumnW, kCornerW - kCornerW / 2, kTitleH - 1, kCornerH - kCornerH / 2}),
                  5000);
  ORV_EXPECT_WAIT(AtomNames(c, "_NET_WM_ALLOWED_ACTIONS").count("_NET_WM_ACTION_FULLSCREEN") == 1u, 5000);
}

TEST_F(Ewmh, FullScreenCoversTheScreenAndIsUndoneExactly) {
  const Window w = Framed(Placed("player", 150, 120, 320, 240));
  const Window other = Framed(Placed("other", 500, 400, 200, 150));
  // The rectangle that leaving full screen must give back.
  const Rect before = *Outer(w);
  State(w, 1, "_NET_WM_STATE_FULLSCREEN");
  ORV_ASSERT_WAIT(Geo(w) == (Rect{0, 0, kScreenW, kScreenH}), 5000);
  EXPECT_EQ(client->Attributes(w)->border_width, 0);
  ORV_ASSERT_WAIT(InState(w, "_NET_WM_STATE_FULLSCREEN"), 5000);
  ORV_EXPECT_WAIT(Longs(w, "_NET_FRAME_EXTENTS") == (std::vector<long>{0, 0, 0, 0}), 5000);
  // Covering the screen takes more than its size: the window also has to be stacked above the bar
  // and the other clients.
  EXPECT_GT(StackIndex(w), StackIndex(Bar())) << "above the bar";
  EXPECT_GT(StackIndex(w), StackIndex(other));
  ASSERT_TRUE(SyncWithWM());
  // The search is made where the decorations used to be, around the old rectangle, since pieces
  // left behind would still be there.
  EXPECT_FALSE(FindTitle(before, true)) << "no decorations";
  EXPECT_FALSE(FindPiece(Layout(before.x, before.y, before.width, before.height).close, true));
  // The client's own configure requests leave it the screen.
  client->MoveResize(w, 40, 60, 300, 200);
  // Waits until the window manager has handled the configure request; without this the next check
  // could pass before the request was even read.
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(Geo(w), (Rect{0, 0, kScreenW, kScreenH}));

  // Away to another workspace and back: still without decorations.
  Ask("_NET_CURRENT_DESKTOP", {1, CurrentTime});
  ORV_ASSERT_WAIT(!client->Viewable(w), 5000);
  // Coming back shows the window again, a point at which its decorations could be shown along with
  // it.
  Ask("_NET_CURRENT_DESKTOP", {0, CurrentTime});
  ORV_ASSERT_WAIT(client->Viewable(w), 5000);
  ASSERT_TRUE(SyncWithWM());
  // Here the close button is looked for where the layout would put it for a window of the screen's
  // size.
  EXPECT_FALSE(FindPiece(Layout(0, 0, kScreenW, kScreenH).close, true));

  State(w, 2, "_NET_WM_STATE_FULLSCREEN");  // toggled off
  // The place asked for in the meantime, 40,60 at 300 by 200, must not replace the remembered one.
  ORV_ASSERT_WAIT(*Outer(w) == before && Managed(w), 5000) << Describe(w);
  EXPECT_EQ(client->Attributes(w)->border_width, 1);
  ORV_EXPECT_WAIT(!InState(w, "_NET_WM_STATE_FULLSCREEN"), 5000);
  ORV_EXPECT_WAIT(Longs(w, "_NET_FRAME_EXTENTS")[0] == kColumnW, 5000);

  // A player that asks for it before it is mapped starts so.
  const Window fs = Unmapped("starts full", 200, 200, 300, 200);
  // The state has to be there before the map request, as a toolkit sets it, so that the window
  // goes to full screen when it is mapped.
  PutAtoms(fs, "_NET_WM_STATE", {"_NET_WM_STATE_FULLSCREEN"});
  client->Map(fs);
  ORV_EXPECT_WAIT(Geo(fs) == (Rect{0, 0, kScreenW, kScreenH}) && client->WMState(fs) == 1L, 5000);
}

TEST_F(Ewmh, ADockIsNotFramedAndReservesItsStrut) {
  const Window dock = client->CreateWindow({.x = 0, .y = kScreenH - 40, .width = kScreenW, .height = 40,
                                            .name = "dock", .map = false});
  PutAtoms(dock, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
  // Twelve numbers: the depth at the left, right, top and bottom, then a start and an end for each
  // of those sides. This reserves 40 rows at the bottom, from column 0 to the last one.
  PutLongs(dock, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, kScreenW - 1});
  // Mapped before the dock and raised later on, so that the dock's place above it is tested
  // against a restack and not just the order of mapping.
  const Window normal = Framed(Placed("normal", 300, 300, 200, 150));
  client->Map(dock);
  ORV_ASSERT_WAIT(client->Viewable(dock), 5000);
  std::vector<long> area;
  // Both the bar and the dock are taken off: 768 - 18 - 40 = 710 rows, starting below the bar.
  for (int i = 0; i < 4; i++) area.insert(area.end(), {0, kBarH, kScreenW, kScreenH - kBarH - 40});
  ORV_ASSERT_WAIT(Longs(Root(), "_NET_WORKAREA") == area, 5000);
  ASSERT_TRUE(SyncWithWM());
  // A managed window gets a WM_STATE property; the dock is shown without one.
  EXPECT_FALSE(client->WMState(dock)) << "never managed";
  EXPECT_FALSE(FindTitle(*Outer(dock), true)) << "no banner";
  EXPECT_EQ(Geo(dock), (Rect{0, kScreenH - 40, kScreenW, 40})) << "where it asked";
  EXPECT_GT(StackIndex(dock), StackIndex(normal)) << "above the windows";
  // A raise puts the window at the top of its own layer, which must still be under the dock.
  client->Raise(normal);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_GT(StackIndex(dock), StackIndex(normal)) << "whichever is raised";
  ORV_EXPECT_WAIT(List("_NET_CLIENT_LIST") == (std::vector<Window>{normal}), 5000);

  // A maximised window stops at the strut.
  State(normal, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  // The dock's 40 rows come off the height a maximised window has otherwise.
  ORV_ASSERT_WAIT(Geo(normal).height == kMaxH - 40, 5000) << Geo(normal).height;
  ORV_EXPECT_WAIT(InState(normal, "_NET_WM_STATE_MAXIMIZED_VERT"), 5000);
  // A dock moves where it asks, not where a window would be put.
  client->Move(dock, 0, 0);
  // Row 0 belongs to the bar, and the dock is allowed there all the same.
  ORV_ASSERT_WAIT(Geo(dock).y == 0, 5000);

  // The reservation lives as long as the dock: once it is destroyed the work area must grow back
  // to 750 rows.
  client->Destroy(dock);
  area.clear();
  for (int i = 0; i < 4; i++) area.insert(area.end(), {0, kBarH, kScreenW, kScreenH - kBarH});
  ORV_EXPECT_WAIT(Longs(Root(), "_NET_WORKAREA") == area, 5000);
}

TEST_F(Ewmh, WorkspaceRequestsFromBothHintsAgree) {
  // Stays on workspace 0 throughout, so whether it is visible tells which workspace is really
  // shown, apart from what the properties say.
  const Window on_zero = Framed(Placed("on zero", 100, 100, 200, 150));
  struct Step {
    const char* what;
    std::function<void()> ask;
    long shown;
  } steps[] = {
      {"an extended request", [&] { Ask("_NET_CURRENT_DESKTOP", {1, CurrentTime}); }, 1},
      {"a GNOME pager's write", [&] {
         // This pager sends no message: it writes the root property itself, and the window manager
         // has to notice the change and switch.
         PutLongs(Root(), "_WIN_WORKSPACE", XA_CARDINAL, {2});
       }, 2},
      {"a GNOME pager's message", [&] { Ask("_WIN_WORKSPACE", {3, CurrentTime}); }, 3},
      {"past the last", [&] { Ask("_NET_CURRENT_DESKTOP", {9, CurrentTime}); }, 3},
      {"back", [&] { Ask("_NET_CURRENT_DESKTOP", {0, CurrentTime}); }, 0},
  };
  for (const Step& s : steps) {
    s.ask();
    // Both properties are checked together after every step, whichever of the two hints the
    // request used.
    ORV_EXPECT_WAIT(First(Root(), "_NET_CURRENT_DESKTOP") == s.shown && First(Root(), "_WIN_WORKSPACE") == s.shown,
                    5000)
        << s.what;
    ORV_EXPECT_WAIT(client->Viewable(on_zero) == (s.shown == 0), 5000) << s.what;
  }
}

TEST_F(Ewmh, ProgramsMoveWindowsBetweenWorkspaces) {
  const Window w = Framed(Placed("moved", 100, 100, 200, 150));
  // Made a transient of w, so the two must share a workspace.
  const Window t = Framed(Placed("its dialog", 150, 150, 100, 80, w));
  // The first 2 is the workspace, counted from 0, and the second says that a pager asks.
  Ask("_NET_WM_DESKTOP", {2, 2}, w);
  ORV_ASSERT_WAIT(!client->Viewable(w) && !client->Viewable(t), 5000);
  ORV_EXPECT_WAIT(First(w, "_NET_WM_DESKTOP") == 2 && First(w, "_WIN_WORKSPACE") == 2, 5000);
  ORV_EXPECT_WAIT(First(t, "_NET_WM_DESKTOP") == 2, 5000) << "a transient goes with its owner";

  // A GNOME pager's message, on the transient: the owner goes.
  Ask("_WIN_WORKSPACE", {0, CurrentTime}, t);
  // Workspace 0 is still the current one, so both windows must come back into view.
  ORV_ASSERT_WAIT(Managed(w) && client->Viewable(t), 5000);

  // On all workspaces, by either hint, and back to one.
  Ask("_NET_WM_DESKTOP", {static_cast<long>(0xffffffffL), 2}, w);
  ORV_ASSERT_WAIT(Desktop(w) == kAllDesktops && InState(w, "_NET_WM_STATE_STICKY"), 5000);
  // Bit 1 of the GNOME state is sticky, and no other bit may be set here.
  ORV_EXPECT_WAIT(First(w, "_WIN_STATE") == 1, 5000);
  Ask("_NET_CURRENT_DESKTOP", {3, CurrentTime});
  ORV_ASSERT_WAIT(First(Root(), "_NET_CURRENT_DESKTOP") == 3, 5000);
  // The switch has been published; this waits until the windows have been dealt with too.
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(Managed(w)) << "shown on every workspace";
  // The data is a mask of the bits to change and then their new values: {1, 0} clears the sticky
  // bit. The window stays where it is being looked at, so its workspace becomes 3 and not the one
  // it had before.
  Ask("_WIN_STATE", {1, 0, CurrentTime}, w);
  ORV_ASSERT_WAIT(First(w, "_NET_WM_DESKTOP") == 3 && !InState(w, "_NET_WM_STATE_STICKY"), 5000);
  ORV_EXPECT_WAIT(First(w, "_WIN_STATE") == 0, 5000);
  // The same mask with value 1 sets the bit again, and the extended hint must follow.
  Ask("_WIN_STATE", {1, 1, CurrentTime}, w);
  ORV_ASSERT_WAIT(Desktop(w) == kAllDesktops, 5000) << "a GNOME pager makes it sticky too";
}

TEST_F(Ewmh, StatesOtherProgramsAskFor) {
  const Window w = Framed(Placed("states", 200, 150, 240, 160));
  const Window other = Framed(Placed("other", 400, 300, 200, 150));
  const Rect before = *Outer(w);

  State(w, 1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
  ORV_ASSERT_WAIT(Geo(w).height == kMaxH, 5000) << "Orvane's maximise";
  ORV_ASSERT_WAIT(InState(w, "_NET_WM_STATE_MAXIMIZED_VERT") && InState(w, "_NET_WM_STATE_MAXIMIZED_HORZ"), 5000);
  // Vertical and horizontal stand for one maximised state, so removing one name undoes both and
  // brings back the old rectangle.
  State(w, 0, "_NET_WM_STATE_MAXIMIZED_HORZ");
  ORV_ASSERT_WAIT(*Outer(w) == before, 5000) << "either name restores it";

  // Adding the hidden state iconifies the window, and removing it below restores it.
  State(w, 1, "_NET_WM_STATE_HIDDEN");
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_EXPECT_WAIT(InState(w, "_NET_WM_STATE_HIDDEN"), 5000);
  State(w, 0, "_NET_WM_STATE_HIDDEN");
  ORV_ASSERT_WAIT(Managed(w), 5000);

  // Above the others, whichever is raised; then below them.
  State(w, 1, "_NET_WM_STATE_ABOVE");
  ORV_ASSERT_WAIT(InState(w, "_NET_WM_STATE_ABOVE"), 5000);
  // Raising the other window must not lift it over the one kept above.
  client->Raise(other);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_GT(StackIndex(w), StackIndex(other));
  // The test for an empty list comes first because back() must not be called on one; an absent
  // property reads as empty.
  ORV_EXPECT_WAIT(!List("_NET_CLIENT_LIST_STACKING").empty() && List("_NET_CLIENT_LIST_STACKING").back() == w, 5000);
  // Above and below exclude each other, so adding one must drop the other without a separate
  // request.
  State(w, 1, "_NET_WM_STATE_BELOW");
  ORV_ASSERT_WAIT(InState(w, "_NET_WM_STATE_BELOW") && !InState(w, "_NET_WM_STATE_ABOVE"), 5000);
  // The raise is accepted but stays within the lower layer.
  client->Raise(w);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_LT(StackIndex(w), StackIndex(other)) << "raised, it goes below again";
  // A GNOME pager's layer: 6 is on top.
  Ask("_WIN_LAYER", {6, CurrentTime}, w);
  // The window comes from below, so the pager's layer has to change both its published state and
  // its real place in the stack.
  ORV_ASSERT_WAIT(InState(w, "_NET_WM_STATE_ABOVE") && StackIndex(w) > StackIndex(other), 5000);
}

TEST_F(Ewmh, AWindowAskingForAttentionShowsInTheBar) {
  const Window w = Framed(Placed("needs you", 200, 150, 240, 160));
  // With one window there is one cell, and the checks below can use index 0.
  ORV_ASSERT_WAIT(ShownCells().size() == 1u && CellShows(ShownCells()[0], "needs you"), 5000);
  State(w, 1, "_NET_WM_STATE_DEMANDS_ATTENTION");
  // The text stays the same and the colour changes, so the cell is compared again with the command
  // cells' colour.
  ORV_EXPECT_WAIT(CellShows(ShownCells()[0], "needs you", kBarCommandRGB), 5000) << "the command cells' look";
  ORV_EXPECT_WAIT(InState(w, "_NET_WM_STATE_DEMANDS_ATTENTION"), 5000);
  // Activated, it has the attention it asked for.
  Ask("_NET_ACTIVE_WINDOW", {1, CurrentTime, 0}, w);
  ORV_EXPECT_WAIT(CellShows(ShownCells()[0], "needs you"), 5000);
  ORV_EXPECT_WAIT(!InState(w, "_NET_WM_STATE_DEMANDS_ATTENTION"), 5000);
}

TEST_F(Ewmh, RequestsAboutGeometryAndWorkspaces) {
  const Window w = Framed(Placed("moved about", 200, 200, 200, 150));
  // These bits say which of the four values count, and the low byte holds the gravity. With
  // StaticGravity, 10, the first number sent is 0xf0a.
  constexpr long kAll = 0xf00;  // x, y, width and height given
  // Static gravity takes 300,250 as the client's own corner, so the numbers come back unchanged.
  Ask("_NET_MOVERESIZE_WINDOW", {StaticGravity | kAll, 300, 250, 220, 160}, w);
  ORV_EXPECT_WAIT(*Outer(w) == (Rect{300, 250, 220, 160}) && FramedAt(w), 5000) << "the client's own corner";
  // The same numbers now place the frame's corner, so the client lies further in by the left and
  // top extents.
  Ask("_NET_MOVERESIZE_WINDOW", {NorthWestGravity | kAll, 300, 250, 220, 160}, w);
  ORV_EXPECT_WAIT(*Outer(w) == (Rect{300 + kColumnW, 250 + kTitleH - 1, 220, 160}), 5000) << "the frame's corner";

  // Asked before the window is mapped.
  const Window later = Unmapped("later", 100, 100, 100, 100);
  // A program may ask for the frame's size before it maps its window, to work out where to put it.
  // The answer comes as a property on a window that is not yet managed.
  Ask("_NET_REQUEST_FRAME_EXTENTS", {}, later);
  ORV_EXPECT_WAIT(Longs(later, "_NET_FRAME_EXTENTS") ==
                      (std::vector<long>{kColumnW, kCornerW - kCornerW / 2, kTitleH - 1, kCornerH - kCornerH / 2}),
                  5000);

  // Another count of workspaces, with the GNOME one; clamped as the panel's.
  Ask("_NET_NUMBER_OF_DESKTOPS", {6});
  ORV_ASSERT_WAIT(First(Root(), "_NET_NUMBER_OF_DESKTOPS") == 6 && First(Root(), "_WIN_WORKSPACE_COUNT") == 6, 10000);
  // Six names, and four numbers of work area for each of the six workspaces: 24.
  ORV_EXPECT_WAIT(Utf8List(Root(), "_NET_DESKTOP_NAMES").size() == 6u && Longs(Root(), "_NET_WORKAREA").size() == 24u,
                  5000);
  Ask("_NET_NUMBER_OF_DESKTOPS", {0});
  // A request for none is held to the least count, 1, instead of being ignored, which would have
  // left 6.
  ORV_EXPECT_WAIT(First(Root(), "_NET_NUMBER_OF_DESKTOPS") == 1 && First(Root(), "_WIN_WORKSPACE_COUNT") == 1, 10000);
  // Requests naming what is no client change nothing.
  Ask("_NET_WM_STATE", {1, static_cast<long>(client->Intern("_NET_WM_STATE_FULLSCREEN")), 0, 1}, Root());
  // The bar and the root are not clients. Taking the close request literally would remove the bar,
  // and answering the extents request would leave a property on it.
  Ask("_NET_CLOSE_WINDOW", {0, 2}, Bar());
  Ask("_NET_REQUEST_FRAME_EXTENTS", {}, Bar());
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(Bar()));
  EXPECT_FALSE(client->GetProperty(Bar(), "_NET_FRAME_EXTENTS"));
  EXPECT_TRUE(Managed(w));
}

TEST_F(Ewmh, TypesGetTheDecorationsThatFit) {
  // The type has to be set before the map request, because it decides whether the window is
  // managed and which decorations it gets.
  auto typed = [&](const char* name, const char* type, int x) {
    const Window w = Unmapped(name, x, 300, 150, 100);
    PutAtoms(w, "_NET_WM_WINDOW_TYPE", {type});
    client->Map(w);
    return w;
  };
  const Window dialog = typed("dialog", "_NET_WM_WINDOW_TYPE_DIALOG", 100);
  const Window utility = typed("utility", "_NET_WM_WINDOW_TYPE_UTILITY", 300);
  const Window splash = typed("splash", "_NET_WM_WINDOW_TYPE_SPLASH", 500);
  const Window note = typed("note", "_NET_WM_WINDOW_TYPE_NOTIFICATION", 700);
  for (Window w : {dialog, utility}) {
    // Dialogs and utility windows are managed like any other, but framed as transients although
    // they name no owner.
    ORV_ASSERT_WAIT(client->WMState(w) == 1L && FramedAt(w, true), 5000) << Describe(w);
    const Rect o = *Outer(w);
    EXPECT_FALSE(FindPiece(Layout(o.x, o.y, o.width, o.height).iconify)) << "a transient's decorations";
  }
  for (Window w : {splash, note}) {
    ORV_ASSERT_WAIT(client->Viewable(w), 5000);
    // The decorations are expected to be missing, so the window manager must first have had time
    // to add them.
    ASSERT_TRUE(SyncWithWM());
    // Splash screens and notifications are shown without being managed, hence no WM_STATE.
    EXPECT_FALSE(client->WMState(w));
    EXPECT_FALSE(FindTitle(*Outer(w), true)) << "no decorations";
    EXPECT_EQ(Geo(w).x, w == splash ? 500 : 700) << "where it asked";
  }
  // A desktop as large as the screen goes under everything; the bar stays.
  const Window desktop = client->CreateWindow({.x = 0, .y = 0, .width = kScreenW, .height = kScreenH,
                                               .name = "desktop", .map = false});
  PutAtoms(desktop, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
  client->Map(desktop);
  ORV_ASSERT_WAIT(client->Viewable(desktop), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(client->WMState(desktop));
  // It was mapped last and would be on top if the order of mapping decided.
  EXPECT_LT(StackIndex(desktop), StackIndex(dialog));
  EXPECT_EQ(BarGeo().y, 0);
  // Icons, lowered as they show, stay above it.
  const Window iconic = Framed(Placed("iconic", 300, 500, 150, 100));
  Iconify(iconic);
  ORV_ASSERT_WAIT(Iconic(iconic) && Icons().size() == 1u, 5000);
  ASSERT_TRUE(SyncWithWM());
  // An icon under a desktop window of the screen's size could be neither seen nor clicked.
  EXPECT_GT(StackIndex(Icons()[0].w), StackIndex(desktop));
}

TEST_F(Ewmh, TheClientsPictureIsItsIcon) {
  // No WM_HINTS pixmap: _NET_WM_ICON is the icon, scaled to the default's side.
  const Window w = Unmapped("pictured", 300, 300, 200, 150);
  // Width and height, followed by 64 * 64 = 4096 pixels of one opaque colour. A single colour
  // stays the same when scaled, so the icon's pixels can be counted exactly.
  std::vector<long> picture = {64, 64};
  picture.insert(picture.end(), 64 * 64, static_cast<long>(0xffc02040));
  // Written before the map, with no icon pixmap in WM_HINTS that could be used instead.
  PutLongs(w, "_NET_WM_ICON", XA_CARDINAL, picture);
  client->Map(w);
  ORV_ASSERT_WAIT(Managed(w), 5000);
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  ORV_ASSERT_WAIT(Icons().size() == 1u, 5000);
  const auto shot = orvtest::Capture(client->dpy(), Icons()[0].w);
  ASSERT_TRUE(shot);
  // The captured colour has no alpha, so 0xffc02040 is looked for as 0xc02040. The count must be
  // the full square of the icon's side: one pixel of another icon, or a smaller picture, fails.
  EXPECT_EQ(shot->Count(0xc02040), static_cast<size_t>(kIconSide * kIconSide)) << "the client's picture";
  Restore(w);
  ORV_ASSERT_WAIT(Managed(w), 5000);
}

// The focus goes to a window when its banner is clicked, or when it is
// mapped under the pointer.
class EwmhClickFocus : public Ewmh {
 protected:
  // Appended to the base fixture's resources, so the policy is the one thing that differs from the
  // other tests.
  std::string GetResources() const override { return Ewmh::GetResources() + "ORV.SelectWindowPolicy: BannerClick\n"; }
};

TEST_F(EwmhClickFocus, AUserTimeOfZeroIsNotFocusedOnMap) {
  // Mapped without the user's doing: not focused even with the pointer over it.
  client->MovePointer(560, 360);
  // The window spans 500 to 700 by 300 to 450, so the pointer at 560,360 is inside it as soon as
  // it appears.
  const Window quiet = Unmapped("quiet", 500, 300, 200, 150);
  // Zero says that no user action led to this window. It must be set before the map, when the
  // focus is decided.
  PutLongs(quiet, "_NET_WM_USER_TIME", XA_CARDINAL, {0});
  client->Map(quiet);
  ORV_ASSERT_WAIT(Managed(quiet), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_NE(client->Focus(), quiet);
  // The counterpart: the same place under the same pointer but without the property. It gets the
  // focus, which shows that the hint held the first one back and not the pointer's position.
  const Window asked = Framed(Placed("focused", 500, 300, 200, 150));
  ORV_EXPECT_WAIT(client->Focus() == asked, 5000) << "without it, the pointer's window is focused";
}

TEST_F(Ewmh, NamesInAnyScript) {
  // Xlib converts compound text by the character type of the locale, and a program starts in the
  // plain C locale, which has none of these characters.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::string text = "Ünïcödé façade — 日本語";
  int y = 80;
  // Each window is placed 70 rows below the one before, at 150, 220 and so on. At 40 rows high
  // they leave room for each other's banners. An empty name becomes "x".
  auto window = [&](const std::string& name) {
    const Window w = Framed(Placed(name.empty() ? "x" : name, 100, y += 70, 400, 40));
    return w;
  };
  // The extended name wins over WM_NAME.
  const Window extended = window("plain");
  // WM_NAME still says "plain", so a banner wider than that of the window named plain shows that
  // the extended name was used.
  PutUtf8(extended, "_NET_WM_NAME", text);
  // The same text as compound text in WM_NAME.
  const Window compound = window("");
  {
    char* list[] = {const_cast<char*>(text.c_str())};
    XTextProperty p{};
    // A negative result is an error; a positive one counts characters that could not be converted,
    // which is let through here.
    ASSERT_GE(Xutf8TextListToTextProperty(client->dpy(), list, 1, XCompoundTextStyle, &p), 0);
    ASSERT_EQ(p.encoding, client->Intern("COMPOUND_TEXT"));
    XSetWMName(client->dpy(), compound, &p);
    // Xlib allocated the value, and XSetWMName has sent its contents, so it is freed here by the
    // caller.
    XFree(p.value);
    client->Sync();
  }
  // Its bytes as Latin-1, which they are not.
  const Window bytes = window("");
  client->SetName(bytes, text);
  const Window plain = window("plain");
  // Waits for the rename first: until it is drawn, the two banners show the same text and the
  // comparisons below would mean nothing.
  ORV_ASSERT_WAIT(BannerWidth(extended) > BannerWidth(plain), 5000) << "renamed";
  ORV_EXPECT_WAIT(BannerWidth(compound) == BannerWidth(extended), 5000) << "compound text decoded";
  // A character of two or three bytes turns into two or three Latin-1 ones, so the same bytes do
  // not give the same width.
  EXPECT_NE(BannerWidth(bytes), BannerWidth(extended)) << "UTF-8 bytes read as Latin-1 make another width";

  // Bytes no UTF-8 decoder takes: drawn as '?', within the banner.
  const Window broken = window("broken");
  // The literal is split because a hex escape takes every hex digit that follows: without the
  // break, c and d would become part of \xc3.
  PutUtf8(broken, "_NET_WM_NAME", "ab\xff\xfe\xc3" "cd");
  // One '?' stands for each bad byte: 0xff and 0xfe never occur in UTF-8, and 0xc3 opens a
  // two-byte character that "c" does not continue.
  const Window reference = window("ab???cd");
  ORV_EXPECT_WAIT(BannerWidth(broken) == BannerWidth(reference), 5000);
  EXPECT_TRUE(wm->Alive());
}

TEST_F(Ewmh, AGtkWindowShowsItsUtf8Title) {
  if (!Installed("zenity")) GTEST_SKIP() << "zenity is not installed (scripts/install-deps)";
  const std::string title = "Ünïcödé façade — 日本語のタイトル";
  // Started as a program of its own, so the title reaches the window manager the way a real
  // toolkit sets it.
  const pid_t pid = StartProgram({"zenity", "--info", "--title", title, "--text", "Bonjour"});
  ASSERT_GT(pid, 0);
  Window gtk = None;
  // The whole lookup is repeated at each poll, since the dialog enters the client list only after
  // the program has started up. It is found by its title, and framed as a transient.
  ORV_EXPECT_WAIT([&] {
    for (Window w : List("_NET_CLIENT_LIST"))
      if (client->GetText(w, "_NET_WM_NAME") == title) gtk = w;
    return gtk != None && client->Viewable(gtk) && FramedAt(gtk, true);
  }(), 15000);
  // A window of ours with the same extended name has a banner as wide.
  const Window same = Framed(Placed("same", 100, 500, 300, 100));
  PutUtf8(same, "_NET_WM_NAME", title);
  // One x for each byte of the title, so more characters than the title has; the banner must be
  // narrower than this.
  const Window ascii = Framed(Placed(std::string(title.size(), 'x'), 100, 300, 300, 100));
  // The wait above may have failed without ending the test, so the rest runs when the window was
  // found, and the program is stopped below either way.
  if (gtk) {
    ORV_EXPECT_WAIT(BannerWidth(same) == BannerWidth(gtk), 5000);
    EXPECT_LT(BannerWidth(gtk), BannerWidth(ascii)) << "its characters, not its bytes, are drawn";
    // The shot shows the bar's cells too, once laid out.
    ORV_EXPECT_WAIT(ShownCells().size() == 3u, 5000);
    // A picture to look at; the test checks that it could be written, not what it shows.
    const std::string dir = std::string(ORV_BIN_DIR) + "/../tests/ewmh-shots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(orvtest::Screenshot(client->dpy(), 0, dir + "/gtk-utf8-title.png"));
  }
  // The dialog would stay open by itself, so it is ended here, and waiting for it leaves no zombie
  // process behind.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST_F(Ewmh, AnotherWindowManagerTakesOverAndGivesBack) {
  const Window w = Framed(Placed("kept", 200, 200, 200, 150));
  // Iconified, the window is not visible when the first window manager leaves, so its return has
  // to be done on purpose.
  Iconify(w);
  ORV_ASSERT_WAIT(Iconic(w), 5000);
  // Logged errors count against the test unless they are announced, and the takeover is expected
  // to log this one.
  AllowError("Another window manager took over: exiting");

  // Started without -replace it finds the first one.
  {
    orvtest::WMOptions o = GetWMOptions();
    orvtest::WMProcess refused(server->WMDisplayName(), *home, o);
    // Meeting a running window manager, the second one must give up by itself with a status other
    // than 0.
    const auto status = refused.WaitExit();
    ASSERT_TRUE(status);
    EXPECT_NE(status->code, 0);
    AllowError("Is another window manager running ?");
    AllowError("Cannot initialize display");
  }
  // The refused attempt must not have disturbed the one already running.
  EXPECT_TRUE(wm->Alive());

  orvtest::WMOptions o = GetWMOptions();
  o.args.push_back("-replace");
  // Kept in its own pointer while both processes exist, because the old one still has to be
  // watched through wm.
  auto next = std::make_unique<orvtest::WMProcess>(server->WMDisplayName(), *home, o);
  const auto status = wm->WaitExit(orvtest::Ms(20000));
  ASSERT_TRUE(status) << "the first one ends";
  // Being replaced is an orderly end: a normal exit with status 0, not a signal.
  EXPECT_EQ(*status, (orvtest::ExitStatus{true, 0}));
  ASSERT_TRUE(next->WaitUntilOwnsRoot());
  // From here on the fixture's helpers work with the new process, and the object of the finished
  // one is destroyed by the assignment.
  wm = std::move(next);
  // Given back mapped, and managed again by the next one.
  ORV_EXPECT_WAIT(Managed(w), 10000) << Describe(w);
  // Read again from the root, as the new window manager has to publish a check window of its own
  // and own the selection with it.
  const Window check = static_cast<Window>(First(Root(), "_NET_SUPPORTING_WM_CHECK"));
  EXPECT_EQ(XGetSelectionOwner(client->dpy(), client->Intern("WM_S0")), check);
}

}  // namespace
}  // namespace bartest
