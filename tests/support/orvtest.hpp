// Test support: private X servers, the real binary, X clients and XTest input.
//
// Every X test gets its own Xvfb (found through -displayfd, so test programs
// run in parallel), its own HOME, its own resources and, when it needs one, the
// real window manager started from a theme directory. Tests synchronise only
// through WaitFor / WaitForEvent / round trips, never through bare sleeps.
//
//   TEST_F(MyWM, MapsAWindow) {          // class MyWM : public orvtest::WMTest {};
//     Window w = client->CreateWindow({.name = "hello"});
//     ORV_ASSERT_WAIT(client->Parent(w) != client->Root(), 5000);
//   }
#pragma once

// gtest first: the X headers define None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef ORV_BIN_DIR
#error "orvtest needs ORV_BIN_DIR"
#endif
#ifndef ORV_SOURCE_DIR
#error "orvtest needs ORV_SOURCE_DIR"
#endif

namespace orvtest {

using Ms = std::chrono::milliseconds;

// ---------------------------------------------------------------------------
// Waiting

// Polls `pred` with short growing sleeps (1 ms .. 20 ms) until it returns true
// or `timeout` has passed. Returns the last value of `pred` (it is evaluated
// once more at the deadline). The only place in the suite that sleeps.
bool WaitFor(const std::function<bool()>& pred, Ms timeout = Ms(5000));

// Voluntary context switches of this process's threads other than the
// caller, so far: how often the background threads were woken.
long OtherThreadsSwitches();

// gtest form: success, or a failure naming `what` and the time-out.
::testing::AssertionResult Eventually(const std::function<bool()>& pred, Ms timeout,
                                      const char* what);

// ORV_ASSERT_WAIT(client->Viewable(w), 3000); the expression is re-evaluated.
#define ORV_ASSERT_WAIT(expr, timeout_ms) \
  ASSERT_TRUE(::orvtest::Eventually([&]() -> bool { return (expr); }, ::orvtest::Ms(timeout_ms), #expr))
#define ORV_EXPECT_WAIT(expr, timeout_ms) \
  EXPECT_TRUE(::orvtest::Eventually([&]() -> bool { return (expr); }, ::orvtest::Ms(timeout_ms), #expr))

// ---------------------------------------------------------------------------
// X server

struct ScreenSpec {
  int width = 1024;
  int height = 768;
  int depth = 24;  // 8 gives a PseudoColor default visual
};

struct ServerOptions {
  std::vector<ScreenSpec> screens{ScreenSpec{}};  // one "-screen N WxHxD" each
  bool shape = true;  // false: clients talk through a relay that hides SHAPE
  bool glx = true;    // false: "-extension GLX"
  // Xvfb offers backing store WhenMapped at most (never Always); false: "-bs", none.
  bool backing_store = true;
  std::vector<std::string> extra_args;  // appended to Xvfb's command line
  // The window manager reaches the server through a relay that counts the
  // replies it waits for (see Server::WMRoundTrips); clients do not.
  bool count_wm_round_trips = false;
};

class ShapeHidingRelay;

// A private Xvfb ("-nolisten tcp -noreset -displayfd"). The constructor
// returns once the server accepts connections; on failure it reports a gtest
// failure and Ok() is false. Destruction stops the relay, then the server.
class Server {
 public:
  explicit Server(const ServerOptions& options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Ok() const { return ok_; }
  // What clients use, e.g. ":37" (the relay's display when shape is false).
  const std::string& DisplayName() const { return display_name_; }
  // ":37.2": the name of one screen of DisplayName().
  std::string ScreenName(int screen) const;
  // The real server, bypassing any relay.
  const std::string& DirectDisplayName() const { return direct_name_; }
  // Where the window manager connects: a relay of its own counting its round
  // trips when ServerOptions::count_wm_round_trips is set, else DisplayName().
  const std::string& WMDisplayName() const { return wm_name_; }
  // Round trips the window manager's display thread has made so far, and
  // the replies of all its connections (0 without the relay).
  uint64_t WMRoundTrips() const;
  uint64_t WMReplies() const;
  std::string WMLastRoundTrips(size_t n) const;
  int NumScreens() const { return static_cast<int>(options_.screens.size()); }
  const ServerOptions& Options() const { return options_; }
  pid_t Pid() const { return pid_; }
  bool Alive();
  // Xvfb's own stderr (kept in a temp file), for diagnostics.
  std::string Log() const;

 private:
  ServerOptions options_;
  bool ok_ = false;
  pid_t pid_ = -1;
  std::string display_name_, direct_name_, log_path_;
  std::unique_ptr<ShapeHidingRelay> relay_;
  std::string wm_name_;
  std::unique_ptr<ShapeHidingRelay> wm_relay_;
};

// Forwards X connections from a display of its own to `real_display_number`
// byte for byte, except that QueryExtension("SHAPE") answers "not present" and
// ListExtensions omits SHAPE. One poll thread; the destructor stops it at once.
class ShapeHidingRelay {
 public:
  // hide_shape false: a relay that only counts the replies it forwards.
  explicit ShapeHidingRelay(int real_display_number, bool hide_shape = true);
  ~ShapeHidingRelay();
  ShapeHidingRelay(const ShapeHidingRelay&) = delete;
  ShapeHidingRelay& operator=(const ShapeHidingRelay&) = delete;

  bool Ok() const { return number_ >= 0; }
  int DisplayNumber() const { return number_; }  // -1 when no display could be taken
  // Replies forwarded to the clients so far.
  uint64_t Replies() const;
  // The round trips of the busiest connection so far, a client's main one
  // (not those of the connections its threads open): replies to requests
  // that went out together count once.
  uint64_t RoundTrips() const;
  // The major opcodes of the requests that made the last `n` of them, oldest
  // first: what a failed count shows.
  std::string LastRoundTrips(size_t n) const;

 private:
  struct Impl;
  int number_ = -1;
  std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Private home directory

// A fresh temp directory. Removed on destruction unless the current test (or,
// at suite scope, the suite) has failed or Keep() was called; a kept home's
// path is printed.
class Home {
 public:
  Home();
  ~Home();
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& relative) const { return path_ + "/" + relative; }
  // Creates missing parent directories. Returns false (and fails the test) on error.
  bool Write(const std::string& relative, const std::string& content) const;
  // Whole file, or nullopt when it cannot be read.
  std::optional<std::string> Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // Lines of ~/.Orvane-errors without their newlines; empty when there is no log.
  std::vector<std::string> ErrorLog() const;
  // How often a message holding `what` was logged: its lines, and the
  // count of "last message repeated N times" after one of them.
  size_t Logged(const std::string& what) const;
  void Keep() { keep_ = true; }

 private:
  std::string path_;
  bool keep_ = false;
};

// ---------------------------------------------------------------------------
// Resources

// Sets RESOURCE_MANAGER on the root of screen 0 to `text` (like "xrdb -load",
// without the preprocessor). Clients read it when they open the display, so
// load before starting the window manager.
void LoadResources(Display* dpy, const std::string& text);
// Sets SCREEN_RESOURCES on the root of `screen`.
void LoadScreenResources(Display* dpy, int screen, const std::string& text);

// ---------------------------------------------------------------------------
// The window manager process

struct WMOptions {
  bool norc = true;                     // pass "-norc" first
  std::vector<std::string> args;        // further arguments
  std::string theme_dir = ORV_SOURCE_DIR "/themes/default";  // working directory
  std::string binary = ORV_BIN_DIR "/Orvane";
  std::vector<std::pair<std::string, std::string>> env;  // extra or overriding variables
};

// How a process ended.
struct ExitStatus {
  bool exited = false;  // normal exit: `code` is valid
  int code = -1;
  int signal = 0;       // killed by this signal when !exited
  bool operator==(const ExitStatus&) const = default;
};
std::string Describe(const ExitStatus& s);  // "exit 1", "signal 11"

// Starts `binary` with DISPLAY=display, HOME=home.Path(), ORV_BIN_DIR first in
// PATH (its crash restart runs "Orvane -norc" through the shell), in its own
// process group, working directory theme_dir, stdout and stderr to
// <home>/wm-stdout.txt and <home>/wm-stderr.txt. Destruction calls Stop().
class WMProcess {
 public:
  WMProcess(const std::string& display, const Home& home, const WMOptions& options = {});
  ~WMProcess();
  WMProcess(const WMProcess&) = delete;
  WMProcess& operator=(const WMProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // True until the process has ended (reaps it when it has).
  bool Alive();
  // Waits until some client owns SubstructureRedirect on the root of every
  // screen in `screens` (default: screen 0). False on time-out or when the
  // process ended meanwhile.
  bool WaitUntilOwnsRoot(Ms timeout = Ms(10000), std::vector<int> screens = {0});
  // Waits for the process to end by itself.
  std::optional<ExitStatus> WaitExit(Ms timeout = Ms(10000));
  // SIGTERM, then SIGKILL after `grace`; reaps it and sends SIGKILL to what is
  // left of its process group. Returns how it ended (also when it had ended before).
  ExitStatus Stop(Ms grace = Ms(5000));
  std::optional<ExitStatus> Ended() const { return status_; }  // set once reaped
  std::string Stdout() const;
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::string display_, out_path_, err_path_;
  std::optional<ExitStatus> status_;
};

// True when some client has selected SubstructureRedirect on the root of
// `screen`. Read-only (the union of all clients' event masks), so it never
// disturbs a window manager that is just starting.
bool RootIsOwned(Display* dpy, int screen = 0);

// The server-side resources (windows, pixmaps, GCs, fonts, colormap
// entries...) of the client that created `owned`, by type name, from the
// X-Resource extension; empty when the server has none.
std::map<std::string, int> ClientResources(Display* dpy, Window owned);

// TCP on the loopback address, as the control port and its panels speak:
// a socket listening on a free port (its number in *port; `flags` adds
// SOCK_NONBLOCK and the like), and a connection to a port. Both give -1
// on failure.
int ListenLoopback(int* port, int flags = 0);
int ConnectLoopback(int port);

// ---------------------------------------------------------------------------
// Screenshots

// An RGB picture, 0xRRGGBB per pixel, row by row.
struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  size_t Count(uint32_t rgb) const;  // pixels of exactly this colour
};

// Reads an area of `w` (x, y relative to w). Handles TrueColor of any depth
// and colormapped visuals (through the window's colormap). A zero
// width/height means the whole window.
std::optional<Image> Capture(Display* dpy, Window w, int x = 0, int y = 0,
                             unsigned width = 0, unsigned height = 0);
bool WritePng(const Image& image, const std::string& path);
std::optional<Image> ReadPng(const std::string& path);
// Capture of the whole root of `screen`, written as PNG.
bool Screenshot(Display* dpy, int screen, const std::string& path);

// ---------------------------------------------------------------------------
// X client

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// Everything a top-level window can carry. Unset optionals and empty lists
// leave the property out. Designated initialisers keep call sites short:
// client->CreateWindow({.width = 300, .name = "xterm", .protocols = {"WM_DELETE_WINDOW"}}).
struct WindowSpec {
  int screen = -1;       // -1: the client's default screen
  Window parent = None;  // None: that screen's root
  int x = 100, y = 100;
  unsigned width = 200, height = 150;
  unsigned border = 0;
  bool override_redirect = false;
  unsigned long background = 0xffffff;  // pixel value
  long event_mask = StructureNotifyMask | ExposureMask | ButtonPressMask | ButtonReleaseMask |
                    KeyPressMask | KeyReleaseMask | FocusChangeMask | PropertyChangeMask |
                    EnterWindowMask | LeaveWindowMask;
  std::optional<std::string> name = "orvtest";  // WM_NAME
  std::optional<std::string> icon_name{};        // WM_ICON_NAME
  std::optional<std::pair<std::string, std::string>> wm_class =
      std::make_pair(std::string("orvtest"), std::string("OrvTest"));  // res_name, res_class
  std::optional<XSizeHints> normal_hints{};  // WM_NORMAL_HINTS
  std::optional<XWMHints> wm_hints{};        // WM_HINTS
  Window transient_for = None;             // WM_TRANSIENT_FOR
  std::vector<std::string> protocols{};      // WM_PROTOCOLS atom names
  std::vector<std::string> command{};        // WM_COMMAND
  Window client_leader = None;             // WM_CLIENT_LEADER
  bool map = true;                         // map after setting the properties
};

// One connection to the server. X errors on it are recorded instead of
// ending the program (see Sync; the handler is process-wide, so code under
// test that installs its own takes over); each call that changes something
// flushes, and the input calls also sync.
class Client {
 public:
  explicit Client(const std::string& display_name);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Ok() const { return dpy_ != nullptr; }
  Display* dpy() const { return dpy_; }
  int ScreenNumber() const;  // the default screen
  Window Root(int screen = -1) const;
  Atom Intern(const std::string& name) const;
  std::string AtomName(Atom atom) const;

  // Round trip. Returns the error code of the first X error since the
  // previous Sync/LastError (0 when none) and clears it.
  int Sync();
  int LastError() { return Sync(); }

  // Windows
  Window CreateWindow(const WindowSpec& ws = {});
  void Map(Window w);
  void Unmap(Window w);
  void Destroy(Window w);
  void Move(Window w, int x, int y);
  void Resize(Window w, unsigned width, unsigned height);
  void MoveResize(Window w, int x, int y, unsigned width, unsigned height);
  void Raise(Window w);
  void Configure(Window w, unsigned mask, const XWindowChanges& changes);  // XConfigureWindow
  void SelectInput(Window w, long mask);
  void SetText(Window w, const std::string& property, const std::string& value);  // STRING
  void SetName(Window w, const std::string& name);  // WM_NAME
  void SetNormalHints(Window w, const XSizeHints& hints);
  void SetWMHints(Window w, const XWMHints& hints);
  void SetProtocols(Window w, const std::vector<std::string>& atoms);
  // Sends a ClientMessage to `w` (or the root with Substructure masks when w is a root).
  void SendClientMessage(Window w, const std::string& type, std::initializer_list<long> data,
                         Window about = None);

  // Properties
  struct Property {
    Atom type = None;
    int format = 0;  // 8, 16 or 32
    unsigned long count = 0;  // items of `format` bits
    std::vector<unsigned char> data;  // format 32 items are longs, as Xlib returns them
  };
  std::optional<Property> GetProperty(Window w, const std::string& name) const;
  std::optional<std::string> GetText(Window w, const std::string& name) const;  // 8-bit data
  std::vector<long> GetLongs(Window w, const std::string& name) const;          // 32-bit data
  std::optional<long> WMState(Window w) const;  // WM_STATE's state field
  std::optional<std::string> WMName(Window w) const;

  // Geometry and attributes
  std::optional<Rect> Geometry(Window w) const;      // relative to the parent, no border
  std::optional<Rect> RootGeometry(Window w) const;  // x, y in root coordinates
  std::optional<XWindowAttributes> Attributes(Window w) const;
  bool Exists(Window w) const;
  bool Viewable(Window w) const;       // map_state == IsViewable
  bool IsMapped(Window w) const;       // map_state != IsUnmapped
  bool IsOverrideRedirect(Window w) const;
  Window Parent(Window w) const;       // None when w is gone
  Window TopLevel(Window w) const;     // the ancestor that is a child of the root (w itself if so)
  std::vector<Window> Children(Window w) const;    // bottom to top
  std::vector<Window> RootChildren(int screen = -1) const;
  // Override-redirect children of the root; only the viewable ones unless `all`.
  std::vector<Window> OverrideRedirectWindows(int screen = -1, bool all = false) const;
  // First window (depth first from the root) whose WM_NAME equals `name`.
  Window FindByName(const std::string& name, int screen = -1) const;
  Window Focus() const;  // XGetInputFocus

  // Events (from this connection's queue; event masks are the caller's).
  // Waits for an event of `type` on `w` (None: any window). Returns false on time-out.
  bool WaitForEvent(Window w, int type, XEvent* out = nullptr, Ms timeout = Ms(5000));
  void DrainEvents();

  // XTest input; each call flushes and syncs. Coordinates are root coordinates
  // of `screen` (-1: default screen).
  void MovePointer(int x, int y, int screen = -1);
  void Press(unsigned button = 1);
  void Release(unsigned button = 1);
  void Click(unsigned button = 1);
  void ClickAt(int x, int y, unsigned button = 1);
  // Two clicks, the second press `interval` after the first release (the
  // server applies the delay, so event times differ by about that much).
  void DoubleClick(unsigned button = 1, Ms interval = Ms(50));
  // Press at (x0,y0), move in `steps` steps to (x1,y1), release.
  void Drag(int x0, int y0, int x1, int y1, unsigned button = 1, int steps = 10);
  // The key that carries `sym`, without adding modifiers (XK_A types "a"
  // unless Shift is held: KeyCombo({XK_Shift_L, XK_a})).
  bool KeyDown(KeySym sym);  // false (and a test failure) when no key has it
  bool KeyUp(KeySym sym);
  bool Key(KeySym sym);      // press and release
  // Presses in order and releases in reverse: KeyCombo({XK_Alt_L, XK_Tab}).
  bool KeyCombo(std::initializer_list<KeySym> syms);

 private:
  Display* dpy_ = nullptr;
  void InputSync();
};

// ---------------------------------------------------------------------------
// Fixture

// One Xvfb, a home, resources, a client and the real window manager per test.
// Override the virtual hooks to change the set-up; they are called by SetUp.
// TearDown: saves <home>/failure-<test>.png when the test failed; unless
// check_alive is false it checks that the window manager is still running,
// that the error log shows no crash restart, and that it ends on SIGTERM.
// Once a window manager was started, every line of the error log must hold
// one of the allowed substrings (AllowedErrors, AllowError), and its stderr
// no sanitizer report.
class WMTest : public ::testing::Test {
 protected:
  virtual ServerOptions GetServerOptions() const { return {}; }
  // Default: "ORV.HintEnable: False\n". "ORV.GLEnable: False" is added
  // unless the text names ORV.GLEnable.
  virtual std::string GetResources() const;
  virtual WMOptions GetWMOptions() const { return {}; }
  // Runs after the home exists and before the window manager starts.
  virtual void PrepareHome(Home& /*home*/) {}
  // False: SetUp stops before starting the window manager (call StartWM).
  virtual bool StartWMInSetUp() const { return true; }
  // SCREEN_RESOURCES for one screen; empty: none.
  virtual std::string GetScreenResources(int /*screen*/) const { return ""; }
  // True: one server for all tests of the suite (same GetServerOptions);
  // each test still gets its own home, client, resources and window manager.
  virtual bool ShareServer() const { return false; }
  // Substrings of the log lines a fixture expects. Default: what every start
  // may log, as Xvfb offers no backing store and a theme without sounds has
  // no ORV_Sounds/SoundMapping. A single test adds to them with AllowError.
  virtual std::vector<std::string> AllowedErrors() const;

  void SetUp() override;
  void TearDown() override;
  static void TearDownTestSuite();

  // Starts the window manager and waits until it owns every screen's root.
  // Asserts on failure (use with ASSERT_NO_FATAL_FAILURE from a test body).
  void StartWM();
  // Stops it (SIGTERM); returns the error log lines so a test can check them.
  std::vector<std::string> StopWM();
  void RestartWM();
  std::vector<std::string> ErrorLog() const { return home->ErrorLog(); }
  // A message the current test expects (a substring of its log line).
  void AllowError(const std::string& substring) { allowed_errors_.push_back(substring); }
  // The log lines that no allowed substring covers.
  std::vector<std::string> UnexpectedErrors() const;
  // Screenshot of screen 0 into the home; returns the path ("" on failure).
  std::string SaveScreenshot(const std::string& name);

  Server* server = nullptr;  // this test's or the suite's
  std::unique_ptr<Home> home;
  std::unique_ptr<Client> client;  // connected to server->DisplayName()
  std::unique_ptr<WMProcess> wm;
  bool check_alive = true;

 private:
  std::unique_ptr<Server> own_server_;
  static std::unique_ptr<Server> shared_server_;
  std::vector<std::string> allowed_errors_;
  bool started_wm_ = false;
};

}  // namespace orvtest
