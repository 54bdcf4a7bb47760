// The X test library against real servers, without needing a working window manager.
#include "support/orvtest.hpp"

#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

using orvtest::Client;
using orvtest::Ms;
using orvtest::Server;
using orvtest::ServerOptions;

// Run as a child by the process tests: takes the root like a window manager
// would, reports what it was given, and waits to be terminated.
[[maybe_unused]] const bool fake_wm = [] {
  // The initialiser runs before main, so a child started with ORVTEST_FAKE_WM set never reaches
  // the test runner: it either leaves through _exit or stays in the loop below. Without the
  // variable it returns false at once and the tests run as usual.
  if (!getenv("ORVTEST_FAKE_WM")) return false;
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) _exit(3);
  // The server lets one client at a time select SubstructureRedirectMask on a root. The XSync
  // makes sure the server has handled the request before anything is printed, so the report
  // implies that the root is taken.
  XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureRedirectMask);
  XSync(dpy, False);
  char cwd[PATH_MAX] = "";
  if (!getcwd(cwd, sizeof cwd)) _exit(4);
  printf("cwd=%s\nhome=%s\ndisplay=%s\n", cwd, getenv("HOME"), getenv("DISPLAY"));
  // Stdout is fully buffered when it is not a terminal, and the loop below never returns, so
  // without the flush the parent would wait in vain for the report.
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
  }
}();

// Reads the link to the running executable, so the result depends neither on argv[0] nor on the
// current directory.
std::string SelfExe() { return std::filesystem::read_symlink("/proc/self/exe"); }

// Makes WMProcess start this same test binary again. The variable in its environment sends the
// child into the fake_wm initialiser instead of the tests.
orvtest::WMOptions FakeWM() {
  orvtest::WMOptions o;
  o.binary = SelfExe();
  o.env = {{"ORVTEST_FAKE_WM", "1"}};
  return o;
}

TEST(Server, ScreensAsAsked) {
  struct Row {
    std::vector<orvtest::ScreenSpec> screens;
    int visual_class;
  } rows[] = {
      {{{1024, 768, 24}}, TrueColor},
      {{{640, 480, 24}, {800, 600, 24}, {320, 200, 24}}, TrueColor},
      {{{1024, 768, 8}}, PseudoColor},
  };
  // Each row gets a server of its own. The client is declared after it and so is destroyed first,
  // closing its connection before the server ends.
  for (const Row& r : rows) {
    ServerOptions o;
    o.screens = r.screens;
    Server server(o);
    ASSERT_TRUE(server.Ok());
    Client c(server.DisplayName());
    ASSERT_TRUE(c.Ok());
    // This has to be an ASSERT: the loop below indexes r.screens by the server's screen count, and
    // a surplus screen would read past the end of the vector.
    ASSERT_EQ(ScreenCount(c.dpy()), static_cast<int>(r.screens.size()));
    for (int s = 0; s < ScreenCount(c.dpy()); s++) {
      EXPECT_EQ(DisplayWidth(c.dpy(), s), r.screens[s].width);
      EXPECT_EQ(DisplayHeight(c.dpy(), s), r.screens[s].height);
      EXPECT_EQ(DefaultDepth(c.dpy(), s), r.screens[s].depth);
      EXPECT_EQ(DefaultVisual(c.dpy(), s)->c_class, r.visual_class);
    }
  }
}

TEST(Server, ParallelServersGetTheirOwnDisplays) {
  Server a, b;
  ASSERT_TRUE(a.Ok() && b.Ok());
  EXPECT_NE(a.DisplayName(), b.DisplayName());
  // The pid is kept because Alive alone could not tell the first server from a replacement started
  // under the same object.
  const pid_t pid = a.Pid();
  { Server gone; }  // a server ended in between must not disturb the others
  EXPECT_TRUE(a.Alive());
  EXPECT_EQ(a.Pid(), pid);
}

TEST(Server, GlxAndBackingStoreAsAsked) {
  for (bool on : {true, false}) {
    ServerOptions o;
    o.glx = on;
    o.backing_store = on;
    Server server(o);
    ASSERT_TRUE(server.Ok());
    Client c(server.DisplayName());
    int op, ev, err;
    EXPECT_EQ(XQueryExtension(c.dpy(), "GLX", &op, &ev, &err) != 0, on);
    EXPECT_EQ(DoesBackingStore(DefaultScreenOfDisplay(c.dpy())), on ? WhenMapped : NotUseful);
  }
}

// Turning shape off puts a relay in front of the server. DisplayName then leads through the relay
// and DirectDisplayName past it, so a test can compare both views of one server.
class Relay : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerOptions o;
    o.shape = false;
    o.screens = {{640, 480, 24}, {320, 240, 24}};
    server = std::make_unique<Server>(o);
    ASSERT_TRUE(server->Ok());
    // If the two names were equal, no relay would stand in between and the comparisons in these
    // tests would prove nothing.
    ASSERT_NE(server->DisplayName(), server->DirectDisplayName());
  }
  std::unique_ptr<Server> server;
};

TEST_F(Relay, HidesShapeFromQueriesAndLists) {
  Client relayed(server->DisplayName()), direct(server->DirectDisplayName());
  ASSERT_TRUE(relayed.Ok() && direct.Ok());
  int ev, err;
  EXPECT_FALSE(XShapeQueryExtension(relayed.dpy(), &ev, &err));
  EXPECT_TRUE(XShapeQueryExtension(direct.dpy(), &ev, &err));

  // Copies the names into strings before Xlib's list is freed, and sorts them so that the
  // comparison does not depend on the order in which the server lists them.
  auto names = [](Display* dpy) {
    int n = 0;
    char** list = XListExtensions(dpy, &n);
    std::vector<std::string> v(list, list + n);
    XFreeExtensionList(list);
    std::sort(v.begin(), v.end());
    return v;
  };
  std::vector<std::string> expected = names(direct.dpy());
  // The direct list must contain SHAPE, both to show that there is something to hide and because
  // erasing the end iterator on the next line would be undefined.
  ASSERT_NE(std::find(expected.begin(), expected.end(), "SHAPE"), expected.end());
  expected.erase(std::find(expected.begin(), expected.end(), "SHAPE"));
  EXPECT_EQ(names(relayed.dpy()), expected);

  int op;
  EXPECT_TRUE(XQueryExtension(relayed.dpy(), "XTEST", &op, &ev, &err)) << "others stay visible";
}

TEST_F(Relay, OrdinaryTrafficPassesBothWays) {
  Client a(server->DisplayName()), b(server->DisplayName());
  ASSERT_TRUE(a.Ok() && b.Ok());
  EXPECT_EQ(ScreenCount(a.dpy()), 2);
  // The screen number travels in the display name, so this shows that a name with a screen suffix
  // also works through the relay.
  Client screen1(server->ScreenName(1));
  ASSERT_TRUE(screen1.Ok());
  EXPECT_EQ(DefaultScreen(screen1.dpy()), 1);

  // A property larger than a plain request can carry, read back by another connection.
  const std::string big(3 << 20, 'x');
  const Window w = a.CreateWindow({.name = "relayed"});
  // 3 << 20 is 3145728 bytes. A plain request gives its length in 16 bits as four-byte units, at
  // most 65535 * 4 = 262140 bytes, so the relay has to cope with far more than one ordinary
  // request.
  a.SetText(w, "ORVTEST_BIG", big);
  // The server promises no order between two connections. Only after this round trip is it certain
  // that the property is there for b to read, and a zero result also means that no request failed.
  ASSERT_EQ(a.Sync(), 0);
  EXPECT_EQ(b.GetText(w, "ORVTEST_BIG"), big);
  XEvent ev;
  EXPECT_TRUE(a.WaitForEvent(w, MapNotify, &ev));
}

TEST_F(Relay, RequestsOfAClosingClientStillArrive) {
  Client reader(server->DisplayName());
  for (int i = 0; i < 20; i++) {
    Display* dpy = XOpenDisplay(server->DisplayName().c_str());
    ASSERT_NE(dpy, nullptr);
    const std::string v = "value " + std::to_string(i);
    XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "ORVTEST_LAST", False), XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(v.data()), static_cast<int>(v.size()));
    XCloseDisplay(dpy);  // no round trip: the relay alone must deliver it
    // The reader has its own connection, so the change may become visible a little later and has
    // to be polled for. The value differs in each round, so the one left by the round before
    // cannot satisfy the wait.
    ORV_ASSERT_WAIT(reader.GetText(reader.Root(), "ORVTEST_LAST") == v, 2000);
  }
}

TEST_F(Relay, StopsPromptlyAndCleansUp) {
  const auto start = std::chrono::steady_clock::now();
  // Builds a second relay in front of the fixture's real server, so that it can be destroyed here
  // without touching the fixture's own. The display name without its colon gives the number: ":12"
  // becomes 12.
  auto relay = std::make_unique<orvtest::ShapeHidingRelay>(std::stoi(server->DirectDisplayName().substr(1)));
  ASSERT_TRUE(relay->Ok());
  // These are the usual places for an X display's socket and lock: display 7 has /tmp/.X11-unix/X7
  // and /tmp/.X7-lock. Both names are built now because the relay object is gone when they are
  // checked again.
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(relay->DisplayNumber());
  const std::string lock = "/tmp/.X" + std::to_string(relay->DisplayNumber()) + "-lock";
  ASSERT_TRUE(std::filesystem::exists(lock));
  // A connection in the middle of its set-up when the relay goes away.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copies the path without its terminating zero; the zero-initialised structure supplies it.
  memcpy(a.sun_path, path.c_str(), path.size());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // An X client opens with a 12-byte prefix whose first byte gives its byte order, "l" for
  // little-endian. Sending that byte alone leaves the relay with a set-up it cannot complete.
  ASSERT_EQ(write(fd, "l", 1), 1);
  relay.reset();
  // The time is counted from the top of the test, so the limit covers starting the relay and
  // connecting as well as its destructor.
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(1000));
  pollfd pfd{fd, POLLIN, 0};
  ASSERT_EQ(poll(&pfd, 1, 2000), 1) << "the client sees the end instead of hanging";
  char b;
  // Zero is an orderly end and -1 a reset connection. Either tells the client that the relay has
  // gone; only a byte of data would be wrong.
  EXPECT_LE(read(fd, &b, 1), 0);
  close(fd);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(lock));
}

// Each test gets a new fixture object and with it a fresh server. Keep c declared after server:
// members are destroyed in reverse order, so the client disconnects before its server ends.
class Clients : public ::testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<Server>();
    ASSERT_TRUE(server->Ok());
    c = std::make_unique<Client>(server->DisplayName());
    ASSERT_TRUE(c->Ok());
  }
  std::unique_ptr<Server> server;
  std::unique_ptr<Client> c;
};

TEST_F(Clients, PropertiesAreWhatOtherClientsRead) {
  XSizeHints sh{};
  // Readers of these hints heed only the fields whose bit is set in flags, so a further field set
  // here needs its flag as well.
  sh.flags = PMinSize | PResizeInc;
  sh.min_width = 50, sh.min_height = 40, sh.width_inc = 7, sh.height_inc = 9;
  XWMHints wh{};
  wh.flags = InputHint | StateHint;
  wh.input = True;
  wh.initial_state = IconicState;
  // Never mapped; it is there to lend its window id to transient_for and client_leader.
  const Window leader = c->CreateWindow({.map = false});
  const Window w = c->CreateWindow({.x = 30, .y = 40, .width = 300, .height = 200,
                                    .name = "main window", .icon_name = "main",
                                    .wm_class = std::make_pair(std::string("term"), std::string("Term")),
                                    .normal_hints = sh, .wm_hints = wh, .transient_for = leader,
                                    .protocols = {"WM_DELETE_WINDOW", "WM_TAKE_FOCUS"},
                                    .command = {"xterm", "-e", "top"}, .client_leader = leader});
  // The values are read back over a second connection, so they come from the server and not from
  // anything the creating client remembers. The Sync on c has to come before the first read.
  Client other(server->DisplayName());
  Display* d = other.dpy();
  ASSERT_EQ(c->Sync(), 0);

  EXPECT_EQ(other.WMName(w), "main window");
  EXPECT_EQ(other.GetText(w, "WM_ICON_NAME"), "main");
  XClassHint ch;
  ASSERT_TRUE(XGetClassHint(d, w, &ch));
  EXPECT_STREQ(ch.res_name, "term");
  EXPECT_STREQ(ch.res_class, "Term");
  XFree(ch.res_name), XFree(ch.res_class);
  XSizeHints got{};
  long supplied;
  ASSERT_TRUE(XGetWMNormalHints(d, w, &got, &supplied));
  // Masked to the two bits under test, so other flags in the property do not matter.
  EXPECT_EQ(got.flags & (PMinSize | PResizeInc), PMinSize | PResizeInc);
  EXPECT_EQ(got.min_width, 50);
  EXPECT_EQ(got.height_inc, 9);
  XWMHints* gh = XGetWMHints(d, w);
  ASSERT_NE(gh, nullptr);
  EXPECT_EQ(gh->initial_state, IconicState);
  XFree(gh);
  Window tf = None;
  ASSERT_TRUE(XGetTransientForHint(d, w, &tf));
  EXPECT_EQ(tf, leader);
  Atom* protos;
  int n = 0;
  ASSERT_TRUE(XGetWMProtocols(d, w, &protos, &n));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(other.AtomName(protos[1]), "WM_TAKE_FOCUS");
  XFree(protos);
  char** argv;
  int argc = 0;
  ASSERT_TRUE(XGetCommand(d, w, &argv, &argc));
  ASSERT_EQ(argc, 3);
  EXPECT_STREQ(argv[2], "top");
  XFreeStringList(argv);
  EXPECT_EQ(other.GetLongs(w, "WM_CLIENT_LEADER"), std::vector<long>{static_cast<long>(leader)});
  EXPECT_FALSE(other.WMState(w)) << "no window manager has set it";
  EXPECT_FALSE(other.GetProperty(w, "NO_SUCH_PROPERTY"));
}

TEST_F(Clients, TreeGeometryAndAttributes) {
  const Window top = c->CreateWindow({.x = 100, .y = 50, .width = 400, .height = 300, .name = "top"});
  const Window inner = c->CreateWindow({.parent = top, .x = 20, .y = 30, .width = 50, .height = 60, .name = "inner"});
  const Window menu = c->CreateWindow({.x = 5, .y = 5, .override_redirect = true, .name = "menu"});
  // The counterpart of menu: also override-redirect but unmapped, so it must appear only in the
  // second of the two lists compared below.
  const Window hidden_menu = c->CreateWindow({.override_redirect = true, .map = false});
  ASSERT_EQ(c->Sync(), 0);

  // The position on the root adds up the offsets: 100 + 20 = 120 and 50 + 30 = 80. Geometry,
  // checked next, stays relative to the parent.
  EXPECT_EQ(c->RootGeometry(inner), (orvtest::Rect{120, 80, 50, 60}));
  EXPECT_EQ(c->Geometry(inner), (orvtest::Rect{20, 30, 50, 60}));
  EXPECT_EQ(c->Parent(inner), top);
  EXPECT_EQ(c->TopLevel(inner), top);
  EXPECT_EQ(c->FindByName("inner"), inner);
  EXPECT_EQ(c->FindByName("nobody"), static_cast<Window>(None));
  const auto kids = c->RootChildren();
  EXPECT_NE(std::find(kids.begin(), kids.end(), top), kids.end());
  EXPECT_EQ(c->OverrideRedirectWindows(), std::vector<Window>{menu});
  EXPECT_EQ(c->OverrideRedirectWindows(-1, true), (std::vector<Window>{menu, hidden_menu}));
  EXPECT_TRUE(c->Viewable(inner));
  EXPECT_FALSE(c->IsMapped(hidden_menu));

  c->Unmap(top);
  ORV_EXPECT_WAIT(!c->Viewable(inner), 2000);
  EXPECT_TRUE(c->IsMapped(inner)) << "mapped but not viewable under an unmapped parent";
  c->MoveResize(top, 10, 20, 30, 40);
  ORV_EXPECT_WAIT(c->RootGeometry(top) == (orvtest::Rect{10, 20, 30, 40}), 2000);
  // Destroying a window destroys its subwindows too, so inner disappears without being named. The
  // checks that follow use its stale id on purpose.
  c->Destroy(top);
  ORV_EXPECT_WAIT(!c->Exists(inner), 2000);
  EXPECT_FALSE(c->RootGeometry(inner));
  EXPECT_EQ(c->Parent(inner), static_cast<Window>(None));
  EXPECT_EQ(c->Sync(), 0) << "queries on a gone window report no stray error";
}

TEST_F(Clients, ErrorsAreRecordedNotFatal) {
  // The request has no reply, so its failure only comes to light at the next round trip. Sync
  // returns the recorded code and resets it, which the second call shows.
  XMapWindow(c->dpy(), 0x1234567);
  EXPECT_EQ(c->Sync(), BadWindow);
  EXPECT_EQ(c->Sync(), 0) << "cleared once read";
}

TEST_F(Clients, RootOwnerIsDetected) {
  EXPECT_FALSE(orvtest::RootIsOwned(c->dpy()));
  {
    // Hides the namespace's fake_wm constant. The inner block limits this client's life: when it
    // ends, the connection closes and the root becomes free again.
    Client fake_wm(server->DisplayName());
    fake_wm.SelectInput(fake_wm.Root(), SubstructureRedirectMask);
    ASSERT_EQ(fake_wm.Sync(), 0);
    EXPECT_TRUE(orvtest::RootIsOwned(c->dpy()));
    c->SelectInput(c->Root(), SubstructureRedirectMask);
    EXPECT_EQ(c->Sync(), BadAccess) << "the probe agrees with the server";
  }
  // The server releases the root only when it has noticed the closed connection, hence a wait and
  // not a single check.
  ORV_EXPECT_WAIT(!orvtest::RootIsOwned(c->dpy()), 2000);
}

TEST_F(Clients, PointerInputReachesTheWindow) {
  const Window w = c->CreateWindow({.x = 100, .y = 100, .width = 200, .height = 200,
                                    .event_mask = ButtonPressMask | ButtonReleaseMask | Button1MotionMask |
                                                  StructureNotifyMask});
  ASSERT_TRUE(c->WaitForEvent(w, MapNotify));
  XEvent ev;
  c->ClickAt(150, 160, 3);
  ASSERT_TRUE(c->WaitForEvent(w, ButtonPress, &ev));
  EXPECT_EQ(ev.xbutton.button, 3u);
  // Event positions are relative to the window: 150 - 100 = 50 and 160 - 100 = 60.
  EXPECT_EQ(ev.xbutton.x, 50);
  EXPECT_EQ(ev.xbutton.y, 60);
  ASSERT_TRUE(c->WaitForEvent(w, ButtonRelease, &ev));

  for (Ms interval : {Ms(0), Ms(300)}) {
    c->DoubleClick(1, interval);
    XEvent first, second;
    ASSERT_TRUE(c->WaitForEvent(w, ButtonPress, &first));
    ASSERT_TRUE(c->WaitForEvent(w, ButtonPress, &second));
    // Measured with the server's own timestamps, so delays in fetching the events do not count.
    // For an interval of 300 the gap must lie between 300 and 449 ms.
    const long gap = static_cast<long>(second.xbutton.time - first.xbutton.time);
    EXPECT_GE(gap, interval.count());
    EXPECT_LT(gap, interval.count() + 150);
    // Whatever is left of this double click must not satisfy the waits of the next round or of the
    // drag.
    c->DrainEvents();
  }

  // The window covers 100 to 299 in both directions, so the drag starts and ends inside it. Only
  // Button1MotionMask is selected for motion, so a MotionNotify also proves that the button was
  // down during the move.
  c->Drag(110, 110, 250, 190, 1, 5);
  ASSERT_TRUE(c->WaitForEvent(w, ButtonPress, &ev));
  ASSERT_TRUE(c->WaitForEvent(w, MotionNotify, &ev));
  ASSERT_TRUE(c->WaitForEvent(w, ButtonRelease, &ev));
  EXPECT_EQ(ev.xbutton.x_root, 250);
  EXPECT_EQ(ev.xbutton.y_root, 190);
  EXPECT_FALSE(c->WaitForEvent(w, ButtonPress, nullptr, Ms(100))) << "nothing left over";
}

TEST_F(Clients, KeysReachTheFocusedWindow) {
  const Window w = c->CreateWindow({.event_mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask});
  // Setting the focus to a window that is not viewable fails with BadMatch, so the mapping has to
  // be complete first.
  ASSERT_TRUE(c->WaitForEvent(w, MapNotify));
  XSetInputFocus(c->dpy(), w, RevertToParent, CurrentTime);
  ASSERT_EQ(c->Sync(), 0);
  XEvent ev;
  ASSERT_TRUE(c->Key(XK_a));
  ASSERT_TRUE(c->WaitForEvent(w, KeyPress, &ev));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_a));
  ASSERT_TRUE(c->WaitForEvent(w, KeyRelease, &ev));

  // The keys go down in the order given and come up in reverse: Control down, Tab down, Tab up,
  // Control up. The state of a key event shows the modifiers held just before it, so ControlMask
  // on the Tab press proves that Control was already down.
  ASSERT_TRUE(c->KeyCombo({XK_Control_L, XK_Tab}));
  ASSERT_TRUE(c->WaitForEvent(w, KeyPress, &ev));  // Control
  ASSERT_TRUE(c->WaitForEvent(w, KeyPress, &ev));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_Tab));
  EXPECT_TRUE(ev.xkey.state & ControlMask);
  ASSERT_TRUE(c->WaitForEvent(w, KeyRelease, &ev));
  EXPECT_EQ(XLookupKeysym(&ev.xkey, 0), static_cast<KeySym>(XK_Tab)) << "released in reverse";
}

TEST(Screenshot, PngOfTheRootWithItsColours) {
  for (int depth : {24, 8}) {
    SCOPED_TRACE(depth);
    ServerOptions o;
    o.screens = {{320, 200, depth}};
    Server server(o);
    ASSERT_TRUE(server.Ok());
    Client c(server.DisplayName());
    XColor red{};
    red.red = 0xffff, red.green = 0x1111, red.blue = 0x2222;
    // XAllocColor writes the colour actually allocated back into red. The expected pixel below is
    // computed from that, so it also holds where the server can only approximate the request.
    ASSERT_TRUE(XAllocColor(c.dpy(), DefaultColormap(c.dpy(), 0), &red));
    const Window w = c.CreateWindow({.x = 10, .y = 20, .width = 30, .height = 40, .background = red.pixel});
    ASSERT_TRUE(c.WaitForEvent(w, MapNotify));
    // Paints the background again and waits for the server to have done it, so the screenshot
    // cannot be taken too early.
    XClearWindow(c.dpy(), w);
    c.Sync();

    orvtest::Home home;
    const std::string path = home.File("shot.png");
    ASSERT_TRUE(orvtest::Screenshot(c.dpy(), 0, path));
    const auto img = orvtest::ReadPng(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 320);
    EXPECT_EQ(img->height, 200);
    // Takes the high byte of each 16-bit component and packs them as RRGGBB: ffff, 1111 and 2222
    // give ff1122.
    const uint32_t want = (red.red >> 8) << 16 | (red.green >> 8) << 8 | red.blue >> 8;
    // The window covers x 10 to 39 and y 20 to 59. These are its first and last pixels, and (40,
    // 60) is just outside; the count of 30 * 40 = 1200 rules out the colour anywhere else.
    EXPECT_EQ(img->At(10, 20), want);
    EXPECT_EQ(img->At(39, 59), want);
    EXPECT_NE(img->At(40, 60), want);
    EXPECT_EQ(img->Count(want), 30u * 40u);
  }
}

TEST(Resources, LandOnTheRoots) {
  ServerOptions o;
  o.screens = {{320, 200, 24}, {320, 200, 24}};
  Server server(o);
  ASSERT_TRUE(server.Ok());
  {
    // The loader disconnects before the next client connects, so the strings have to outlive the
    // connection that set them. A server that reset itself when its last client left would lose
    // them.
    Client loader(server.DisplayName());
    orvtest::LoadResources(loader.dpy(), "ORV.HintEnable: False\nORV.Test: 1\n");
    orvtest::LoadScreenResources(loader.dpy(), 1, "ORV.Screen: one\n");
  }
  Client c(server.DisplayName());  // reads them when it opens the display
  ASSERT_NE(XResourceManagerString(c.dpy()), nullptr);
  EXPECT_STREQ(XResourceManagerString(c.dpy()), "ORV.HintEnable: False\nORV.Test: 1\n");
  // This string is allocated for the caller and must be freed, unlike the one from
  // XResourceManagerString, which belongs to the display.
  char* one = XScreenResourceString(ScreenOfDisplay(c.dpy(), 1));
  EXPECT_STREQ(one, "ORV.Screen: one\n");
  XFree(one);
  EXPECT_EQ(XScreenResourceString(ScreenOfDisplay(c.dpy(), 0)), nullptr);
}

TEST(Home, FilesAndErrorLog) {
  // Declared outside the block so that the directory can still be looked for after the Home object
  // is gone.
  std::string path;
  {
    orvtest::Home home;
    path = home.Path();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(home.ErrorLog().empty());
    ASSERT_TRUE(home.Write("a/b/c.txt", "x"));
    EXPECT_EQ(home.Read("a/b/c.txt"), "x");
    EXPECT_FALSE(home.Read("missing"));
    ASSERT_TRUE(home.Write(".Orvane-errors", "ORV_ERROR one : first\nORV_ERROR two : second\n"));
    // The log comes back as one entry for each line, without the line ends.
    EXPECT_EQ(home.ErrorLog(), (std::vector<std::string>{"ORV_ERROR one : first", "ORV_ERROR two : second"}));
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "removed after a passing test";
}

TEST(WMProcess, BadOptionEndsWithStatusOne) {
  Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Home home;
  orvtest::WMOptions o;
  o.args = {"-bogus"};
  orvtest::WMProcess wm(server.DisplayName(), home, o);
  const auto st = wm.WaitExit(Ms(10000));
  ASSERT_TRUE(st);
  // Compares the whole status: an ordinary exit with code 1 and no signal, so a crash cannot pass
  // for the expected failure.
  EXPECT_EQ(*st, (orvtest::ExitStatus{true, 1, 0})) << orvtest::Describe(*st);
  EXPECT_FALSE(wm.Alive());
  EXPECT_FALSE(wm.WaitUntilOwnsRoot(Ms(100)));
  EXPECT_NE(wm.Stdout().find("* ORV - Orvane Version"), std::string::npos) << wm.Stdout();
  const auto log = home.ErrorLog();
  // The log must not be empty, because log[0] is read next.
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("Unknown option -bogus"), std::string::npos) << log[0];
}

TEST(WMProcess, StartsTakesTheRootAndStops) {
  ServerOptions so;
  so.shape = false;
  Server server(so);
  ASSERT_TRUE(server.Ok());
  orvtest::Home home;
  orvtest::WMOptions o = FakeWM();
  o.theme_dir = ORV_SOURCE_DIR "/themes";
  orvtest::WMProcess wm(server.DisplayName(), home, o);
  ASSERT_TRUE(wm.WaitUntilOwnsRoot(Ms(10000)));
  EXPECT_TRUE(wm.Alive());
  ORV_ASSERT_WAIT(wm.Stdout().find("display=") != std::string::npos, 5000);
  const std::string out = wm.Stdout();
  // getcwd gives a path without symbolic links, so the expected directory has to be made canonical
  // before the two are compared.
  EXPECT_NE(out.find("cwd=" + std::filesystem::canonical(ORV_SOURCE_DIR "/themes").string() + "\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("home=" + home.Path() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("display=" + server.DisplayName() + "\n"), std::string::npos) << out;
  const orvtest::ExitStatus st = wm.Stop();
  EXPECT_EQ(st.signal, SIGTERM) << orvtest::Describe(st);
  EXPECT_FALSE(wm.Alive());
  Client c(server.DisplayName());
  ORV_EXPECT_WAIT(!orvtest::RootIsOwned(c.dpy()), 2000);
}

// The fixture's whole cycle, with the stand-in in place of the real binary;
// the suite shares one server, so the second test also shows the reset.
class Fixture : public orvtest::WMTest {
 protected:
  orvtest::ServerOptions GetServerOptions() const override {
    orvtest::ServerOptions o;
    o.screens = {{640, 480, 24}};
    return o;
  }
  orvtest::WMOptions GetWMOptions() const override { return FakeWM(); }
  // Puts a line into the error log before the window manager starts. AllowedErrors below accepts
  // it by a part of its text, so teardown does not count it as a failure.
  void PrepareHome(orvtest::Home& h) override { h.Write(".Orvane-errors", "ORV_ERROR x : before\n"); }
  std::vector<std::string> AllowedErrors() const override { return {": before"}; }
  std::string GetScreenResources(int screen) const override { return screen == 0 ? "ORV.S: 0\n" : ""; }
  bool ShareServer() const override { return true; }

  // Either test may run first; the second finds the first's server, bare.
  void SameServerAndClean() {
    // Static, so it outlives the fixture object, which is new for each test. The first test to run
    // stores the server's name and a later one in the same process must find the same name.
    static std::string first;
    if (first.empty()) first = server->DisplayName();
    EXPECT_EQ(server->DisplayName(), first);
    // The window created at the end of this method by an earlier test must be gone by now. When
    // only one test runs, this holds trivially.
    EXPECT_EQ(client->FindByName("left over"), static_cast<Window>(None));
    EXPECT_EQ(client->GetText(client->Root(), "SCREEN_RESOURCES"), "ORV.S: 0\n");
    client->CreateWindow({.name = "left over"});
  }
};

TEST_F(Fixture, RunsAWindowManagerAndHandsBackTheLog) {
  EXPECT_TRUE(wm->Alive());
  EXPECT_TRUE(orvtest::RootIsOwned(client->dpy()));
  Client late(server->DisplayName());
  // The default resources, with the drawn transitions asked for.
  EXPECT_STREQ(XResourceManagerString(late.dpy()), "ORV.HintEnable: False\nORV.GLEnable: False\n");
  const std::string shot = SaveScreenshot("look");
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(orvtest::ReadPng(shot)->width, 640);
  RestartWM();
  EXPECT_TRUE(wm->Alive());
  // The line written by PrepareHome is still the whole log after a restart and a stop, so neither
  // added an entry or lost the old one.
  EXPECT_EQ(StopWM(), std::vector<std::string>{"ORV_ERROR x : before"});
  SameServerAndClean();
}

// Teardown fails a test on every log line it was not told to expect.
TEST_F(Fixture, OnlyAllowedErrorsPass) {
  EXPECT_EQ(UnexpectedErrors(), std::vector<std::string>{});
  ASSERT_TRUE(home->Write(".Orvane-errors", "ORV_ERROR x : before\nORV_ERROR y : later\nORV_ERROR z : last\n"));
  // Part of a line is enough: "z : la" matches "ORV_ERROR z : last" but not the y line, which
  // therefore stays unexpected.
  AllowError("z : la");
  EXPECT_EQ(UnexpectedErrors(), std::vector<std::string>{"ORV_ERROR y : later"});
  // Needed for more than the next check: without it the y line would still be unexpected at
  // teardown and fail the test.
  AllowError("later");
  EXPECT_EQ(UnexpectedErrors(), std::vector<std::string>{});
}

TEST_F(Fixture, SharedServerStartsClean) {
  EXPECT_TRUE(wm->Alive());
  SameServerAndClean();
}

}  // namespace
