#include "core/ORV_Main.hpp"

#include <X11/Xlibint.h>
#undef min
#undef max
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/ORV_Core.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Init.hpp"
#include "core/ORV_Mutex.hpp"
#include "api/ORV_Api.hpp"
#include "notify/ORV_Hint.hpp"
#include "notify/ORV_Presentation.hpp"
#include "notify/ORV_Status.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Session.hpp"
#include "zoom/ORV_Pointer.hpp"

// Never destroyed: exit runs static destructors while display threads still
// read it.
ORV_Options& options = *new ORV_Options;

int ORV_ReadOptions(ORV_Options* o, int argc, char** argv) {
  bool have_display = false;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-display")) {
      if (have_display) {
        ORV_Error(nullptr, "Option -display : used twice !");
        return -1;
      }
      if (i + 1 >= argc) {
        ORV_Error(nullptr, "Option -display : no argument");
        return -1;
      }
      o->display_name = argv[++i];
      have_display = true;
    } else if (!strcmp(argv[i], "-onedisplay")) {
      o->one_display = 1;
    } else if (!strcmp(argv[i], "-norc")) {
      o->no_rc = 1;
    } else if (!strcmp(argv[i], "-replace")) {
      o->replace = 1;
    } else {
      ORV_ErrorF(nullptr, "Unknown option %s", argv[i]);
      return -1;
    }
  }
  if (!have_display) {
    const char* env = getenv("DISPLAY");
    o->display_name = env ? env : ":0.0";
  }
  return 0;
}

namespace {
bool CanOpen(const std::string& name) {
  Display* dpy = XOpenDisplay(name.c_str());
  if (!dpy) return false;
  XCloseDisplay(dpy);
  return true;
}

// Calls f with the name of every openable screen: those below the given
// screen, then from it upwards until the first that does not open.
template <typename F>
void ForEachScreen(const char* name, F f) {
  // For ":0.2", screens 0 and 1 are tried first, and one that does not open is just skipped. From
  // 2 on the first failure ends the search, since a server refuses numbers beyond its last screen.
  const ORV_DisplayParts parts = ORV_SplitDisplayName(name);
  for (int s = 0; s < parts.screen; s++) {
    const std::string screen_name = ORV_ScreenName(parts, s);
    if (CanOpen(screen_name)) f(screen_name);
  }
  for (int s = parts.screen;; s++) {
    const std::string screen_name = ORV_ScreenName(parts, s);
    if (!CanOpen(screen_name)) break;
    f(screen_name);
  }
}

constexpr size_t kMaxDisplayThreads = 128;
}  // namespace

int ORV_AreMultipleDisplays(const char* name) {
  int count = 0;
  ForEachScreen(name, [&](const std::string&) { count++; });
  return count;
}

void ORV_StartDisplay(std::string name) {
  // The thread owns this context, and name is its own copy. threads_enabled must be set before
  // ORV_ManageDisplay: it decides whether ORV_Init creates the lock and whether a failed start
  // returns or ends the process.
  auto d = std::make_unique<ORV_Display>();
  d->threads_enabled = 1;
  ORV_ManageDisplay(d.get(), name.c_str());
}

void ORV_StartMultipleDisplays(const char* name) {
  std::vector<std::thread> threads;
  ForEachScreen(name, [&](const std::string& screen_name) {
    if (threads.size() >= kMaxDisplayThreads) {
      ORV_Error(nullptr, "Cannot create thread");
      return;
    }
    try {
      threads.emplace_back(ORV_StartDisplay, screen_name);
    } catch (const std::system_error&) {
      ORV_Error(nullptr, "Cannot create thread");
    }
  });
  // Destroying a joinable std::thread would terminate the process, so each one is joined before
  // the vector goes.
  for (auto it = threads.rbegin(); it != threads.rend(); ++it) it->join();
}

namespace {
// A screen given up while the other screens go on: its connection may hold
// the root's redirect, and with nobody reading it that screen would freeze.
void CloseFailedScreen(ORV_Display* d) {
  ORV_UndisplayPres(d);  // its thread draws on this connection
  d->status.StopAndJoin();
  ORV_TerminateTitleThread(d);  // idle from here on: it makes no X call
  if (d->display) {
    ORV_ForgetScreenConnection(ConnectionNumber(d->display));
    ORV_ForgetXErrors(d->display);
    XCloseDisplay(d->display);
    d->display = nullptr;
  }
  if (d->wake_fd >= 0) {
    close(d->wake_fd);
    d->wake_fd = -1;
  }
}
}  // namespace

int ORV_ManageDisplay(ORV_Display* d, const char* name) {
  if (ORV_Init(d, name) == -1) {
    if (d->threads_enabled) {
      // Let go of the screen first: once the message is out, the screen is free.
      CloseFailedScreen(d);
      ORV_ErrorF(nullptr, "Cannot initialize display %s", name ? name : "");
      return 0;
    }
    ORV_Error(nullptr, "Error while initializing the window manager");
    exit(1);
  }
  ORV_StatusMessage(d, "Scanning current windows...");
  if (ORV_ScanRootWindows(d) == -1) {
    ORV_Error(nullptr, "Error while scanning windows");
    return -1;
  }
  ORV_StatusMessage(d, "Restoring session...");
  if (!options.no_rc) ORV_RestoreSession(d);
  ORV_StatusMessageTimed(d, "Initialization completed", 1);
  ORV_UndisplayPres(d);
  if (d->settings.hint_enable) {
    if (ORV_InitHint(d) == -1) ORV_Error(d, "Error while displaying hint window");
    else ORV_MapHint(d);
  }
  // The root still refers to the watch; undefining it is what takes it off.
  // Before the clock: its cursor would be undefined again.
  XUndefineCursor(d->display, d->root);
  XFreeCursor(d->display, d->watch_cursor);
  d->watch_cursor = None;
  ORV_PointerInit(d);
  ORV_SetMode(d, ORV_MODE_IDLE);
  XSync(d->display, False);
  ORV_MainLoop(d);
  return 0;
}

int ORV_IsDroppedEvent(int type) {
  switch (type) {
    case FocusIn: case FocusOut: case KeymapNotify: case GraphicsExpose: case NoExpose:
    case VisibilityNotify: case CreateNotify: case GravityNotify:
    case CirculateNotify: case SelectionNotify: case MappingNotify:
      return 1;
    default:
      return 0;
  }
}

namespace {
Bool NotQueued(Display*, XEvent*, xEvent*) { return False; }
}  // namespace

// While a client maps thousands of windows at once, the events Orvane's own
// decorations cause pile up behind the clients' requests: their CreateNotify
// events alone held megabytes in Xlib's queue before being dropped.
void ORV_DropAtTheWire(Display* dpy) {
  for (int type = KeyPress; type < LASTEvent; type++)
    if (ORV_IsDroppedEvent(type) && type != MappingNotify) XESetWireToEvent(dpy, type, NotQueued);
}

int ORV_MainLoopPass(ORV_Display* d, int timeout_ms, ORV_EventHandler handler,
                     void (*idle)(ORV_Display* d)) {
  Display* dpy = d->display;
  ORV_ApiState& api = d->api;
  // Events may already sit in Xlib's queue (read there by any round trip of
  // any thread); the connection's descriptor would not report them. XPending
  // also flushes what this thread wrote before it waits.
  int queued = XPending(dpy);
  if (queued == 0 && idle) {
    // What the handlers deferred is done once the queue is empty, and goes
    // out with the flush of the XPending after it.
    idle(d);
    queued = XPending(dpy);
  }

  pollfd fds[4];
  int n = 0;
  fds[n++] = {ConnectionNumber(dpy), POLLIN, 0};
  const int wake_at = d->wake_fd >= 0 ? n : -1;
  if (wake_at >= 0) fds[n++] = {d->wake_fd, POLLIN, 0};
  const int client_at = api.api_client_fd >= 0 ? n : -1;
  if (client_at >= 0) fds[n++] = {api.api_client_fd, POLLIN, 0};
  const int listen_at = api.api_client_fd < 0 && api.api_listen_fd >= 0 ? n : -1;
  if (listen_at >= 0) fds[n++] = {api.api_listen_fd, POLLIN, 0};

  const int ready = poll(fds, n, queued > 0 ? 0 : timeout_ms);
  if (ready < 0) return 0;
  int handled = 0;
  if (wake_at >= 0 && (fds[wake_at].revents & POLLIN)) {
    uint64_t count;
    (void)!read(d->wake_fd, &count, sizeof count);
    handled = 1;
  }
  if (client_at >= 0 && fds[client_at].revents) {
    if (ORV_ApiDispatch(d) == -1) {
      ORV_Error(d, "Error while dispatching api messages");
      ORV_CloseConnection(d);
    }
    return 1;
  }
  if (listen_at >= 0 && fds[listen_at].revents) {
    ORV_ApiAccept(d);
    handled = 1;
  }
  if (XPending(dpy) > 0) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (!ORV_IsDroppedEvent(ev.type)) handler(d, &ev);
    handled = 1;
  }
  return handled;
}

void ORV_MainLoop(ORV_Display* d) {
  signal(SIGPIPE, SIG_IGN);
  for (;;) ORV_MainLoopPass(d, -1, ORV_Dispatch, ORV_DispatchIdle);
}
