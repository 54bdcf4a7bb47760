#include "core/ORV_Init.hpp"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/ORV_Desktop.hpp"
#include "core/ORV_Core.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Main.hpp"
#include "core/ORV_Mutex.hpp"
#include "api/ORV_Api.hpp"
#include "bar/ORV_Bar.hpp"
#include "bar/ORV_Icons.hpp"
#include "menu/ORV_LaunchIcon.hpp"
#include "menu/ORV_Menu.hpp"
#include "notify/ORV_Presentation.hpp"
#include "notify/ORV_Status.hpp"
#include "notify/ORV_ToolTip.hpp"
#include "sound/ORV_Sound.hpp"
#include "notify/ORV_Hint.hpp"
#include "zoom/ORV_Zoom.hpp"
#include "theme/ORV_Draw.hpp"
#include "theme/ORV_Resources.hpp"
#include "theme/ORV_XpmUtils.hpp"
#include "transitions/ORV_OpenGL.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "wm/ORV_Gnome.hpp"
#include "workspaces/ORV_Screen.hpp"

// ---- Display names ----

ORV_DisplayParts ORV_SplitDisplayName(const char* name) {
  // Null keeps the defaults of ORV_DisplayParts. "alpha:1.2" gives host "alpha", display 1, screen
  // 2, and "alpha:1" gives screen 0. For ":0.0" the assignment empties the host, replacing the
  // default "localhost".
  ORV_DisplayParts p;
  if (!name) return p;
  const char* colon = strchr(name, ':');
  if (!colon) {
    p.host = name;
    return p;
  }
  p.host.assign(name, colon - name);
  p.display = atoi(colon + 1);
  // The search starts after the colon, so a dot inside the host name is not taken for the start of
  // the screen number.
  const char* dot = strchr(colon + 1, '.');
  p.screen = dot ? atoi(dot + 1) : 0;
  return p;
}

std::string ORV_ScreenName(const ORV_DisplayParts& parts, int screen) {
  return parts.host + ":" + std::to_string(parts.display) + "." + std::to_string(screen);
}

int ORV_IsLocalFor(const char* name, const char* host_name) {
  if (!name) return 1;
  const char* colon = strchr(name, ':');
  // ":0" leaves an empty host, which counts as local just like "localhost". The comparison below
  // is exact, so another spelling of this machine's name gives 0.
  const std::string host = colon ? std::string(name, colon - name) : std::string(name);
  if (host.empty() || host == "localhost") return 1;
  return host_name && host == host_name;
}

int ORV_IsLocal(const char* name) {
  char host[256];
  if (gethostname(host, sizeof host) != 0) return ORV_IsLocalFor(name, nullptr);
  host[sizeof host - 1] = '\0';
  return ORV_IsLocalFor(name, host);
}

// ---- Colour cells and fonts ----

void ORV_ReserveCells(ORV_Display* d) {
  // Cells taken here stay out of reach of the window manager's own colour allocations until
  // ORV_FreeReservedCells gives them back. Visuals outside these three classes have read-only
  // colormaps, where no private cells can be had.
  const int screen = DefaultScreen(d->display);
  const int c_class = DefaultVisual(d->display, screen)->c_class;
  if (c_class != GrayScale && c_class != PseudoColor && c_class != DirectColor) {
    d->reserved_count = 0;
    return;
  }
  d->reserved_count = d->settings.min_color_for_applications;
  if (d->reserved_count == 0) return;
  // 1 to 255 pass. Zero has already returned without a message, while 256 or -1 is logged here and
  // becomes zero.
  if (d->reserved_count >= 256 || d->reserved_count < 0) {
    ORV_ErrorF(nullptr, "Free cells to allocate too high : %d", d->reserved_count);
    d->reserved_count = 0;
    return;
  }
  // The request gets all its cells or none, so after a failure zero is the true count and
  // ORV_FreeReservedCells has nothing to do.
  if (!XAllocColorCells(d->display, DefaultColormap(d->display, screen), False, nullptr, 0,
                        d->reserved_pixels, d->reserved_count)) {
    ORV_ErrorF(nullptr, "%d free cells could not be allocated", d->reserved_count);
    d->reserved_count = 0;
  }
}

void ORV_FreeReservedCells(ORV_Display* d) {
  if (d->reserved_count == 0) return;
  XFreeColors(d->display, DefaultColormap(d->display, DefaultScreen(d->display)),
              d->reserved_pixels, d->reserved_count, 0);
  d->reserved_count = 0;
}

namespace {
// Asks for the root's redirect; 0, or -1 when another client holds it.
int ClaimRoot(ORV_Display* d) {
  ORV_XErrorBegin(d);
  XSelectInput(d->display, d->root,
               KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                   EnterWindowMask | ResizeRedirectMask | SubstructureNotifyMask |
                   SubstructureRedirectMask | PropertyChangeMask | OwnerGrabButtonMask);
  int code = 0;
  const int failed = ORV_XErrorEnd(d, &code);
  return failed && code == BadAccess ? -1 : 0;
}

// The same, for a while when taking over: the window manager replaced may
// let go of the root a moment after its selection window went.
int ClaimRootReplacing(ORV_Display* d, bool replace) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    if (ClaimRoot(d) == 0) return 0;
    if (!replace || std::chrono::steady_clock::now() >= until) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
}  // namespace

void ORV_ApplyHandedness(ORV_Display* d) {
  const bool left = d->settings.left_handed;
  d->primary_button = left ? 3 : 1;
  d->secondary_button = left ? 1 : 3;
  d->primary_mask = left ? Button3Mask : Button1Mask;
  d->secondary_mask = left ? Button1Mask : Button3Mask;
}

namespace {
// The one place the areas are wired together: what each hears of the
// window manager's clients, and in which order. The overview is refreshed
// before the bar lays out (a map request, a release, the end of the scan),
// and a record's icon is made before its bar cell. Idle work keeps its
// order: the bar's cells, the overview, the menus.
void Subscribe(ORV_Display* d) {
  d->hooks = ORV_HookState{};
  ORV_WorkspacesSubscribe(d);
  ORV_IconsSubscribe(d);
  ORV_BarSubscribe(d);
  ORV_MenuSubscribe(d);
  ORV_ZoomSubscribe(d);
  // After the icons: a picture read at adoption is theirs to take first.
  ORV_EwmhSubscribe(d);
  ORV_FilterEvents(d, ORV_DispatchHint);  // after the zoom
  ORV_WhenIdle(d, ORV_BarIdle);
  ORV_WhenIdle(d, ORV_ScreenIdle);
  ORV_WhenIdle(d, ORV_MenuIdle);
}
}  // namespace

int ORV_Init(ORV_Display* d, const char* name) {
  // A clean context.
  Subscribe(d);
  ORV_SetMode(d, ORV_MODE_INIT);
  d->top_window = d->bottom_window = nullptr;
  d->place_x = d->place_y = 50;
  if (d->threads_enabled) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    ORV_pthread_mutex_init(d, &d->x_lock, &attr);
    pthread_mutexattr_destroy(&attr);
  }
  if (d->wake_fd < 0) d->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

  // The connection.
  d->display = XOpenDisplay(name);
  if (!d->display) {
    ORV_ErrorF(nullptr, "Cannot open display '%s'", name ? name : "");
    return -1;
  }
  ORV_RegisterScreenConnection(ConnectionNumber(d->display));
  ORV_DropAtTheWire(d->display);
  d->has_display_name = name != nullptr;
  d->display_name = name ? name : "";
  d->is_local = static_cast<unsigned char>(ORV_IsLocal(name));
  const int screen = DefaultScreen(d->display);
  d->backing_store = DoesBackingStore(ScreenOfDisplay(d->display, screen)) == Always;

  // Shapes and the error handler.
  int shape_event, shape_error;
  if (XShapeQueryExtension(d->display, &shape_event, &shape_error)) {
    d->has_shape = 1;
  } else {
    ORV_Error(nullptr, "SHAPE EXTENSION NOT SUPPORTED");
    d->has_shape = 0;
  }
  ORV_RegisterXErrors(d->display);
  ORV_InstallErrorHandler();

  // The root shows the watch until start-up ends.
  d->root = RootWindow(d->display, screen);
  d->watch_cursor = ORV_FontCursor(d->display, XC_watch);
  XDefineCursor(d->display, d->root, d->watch_cursor);
  // Copies with these contexts never ask for exposure events: a NoExpose
  // for every copy would only flood the event queue.
  XGCValues gcv = {};
  gcv.graphics_exposures = False;
  d->plain_gc = XCreateGC(d->display, d->root, GCGraphicsExposures, &gcv);
  XFlush(d->display);

  ORV_GnomeInit(d);
  ORV_EwmhInit(d);
  d->screen_width = DisplayWidth(d->display, screen);
  d->screen_height = DisplayHeight(d->display, screen);
  d->black_pixel = BlackPixel(d->display, screen);
  d->white_pixel = WhitePixel(d->display, screen);
  ORV_SetupRGB(d);
  XSetWindowAttributes attr = {};
  attr.override_redirect = True;
  attr.background_pixel = d->black_pixel;
  attr.border_pixel = d->black_pixel;
  d->image_window = XCreateWindow(d->display, d->root, 0, 0, 10, 10, 0, CopyFromParent,
                                  InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attr);

  if (ORV_ReadResources(d) == -1) {
    ORV_Error(nullptr, "Error while reading the ressources");
    return -1;
  }
  const ORV_Settings& s = d->settings;
  if (!s.backing_store_enable || !d->backing_store) {
    if (s.backing_store_enable) ORV_Error(nullptr, "Backing store cannot be enabled");
    d->backing_store = 0;
  }
  ORV_InitSound(d);
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_SessionStart));
  ORV_ApplyHandedness(d);

  // The manager selection, then the root; a refusal means another window
  // manager holds them, and nothing more of the screen is touched. One
  // that is being replaced lets go of the root as it ends.
  const bool replace = options.replace;
  if (ORV_EwmhAcquire(d, replace) == -1 || ClaimRootReplacing(d, replace) == -1) {
    ORV_Error(nullptr, "Is another window manager running ?");
    return -1;
  }
  ORV_EwmhAnnounce(d);

  ORV_ReserveCells(d);
  ORV_SetupGL(d);
  ORV_DisplayPres(d);
  // From here on, progress shows on the status line.
  ORV_InitStatus(d, 100, 100);
  ORV_StatusMessage(d, "Reading button pixmaps...");
  if (ORV_ReadButtonBackgroundPixmaps(d, s.icon_path) == -1) {
    ORV_Error(nullptr, "Error while initializing graphics");
    return -1;
  }
  d->title_height = d->pixmaps.sizes.title_h;

  ORV_InitWorkspaces(d);
  d->atoms.wm_delete_window = XInternAtom(d->display, "WM_DELETE_WINDOW", False);
  d->atoms.wm_protocols = XInternAtom(d->display, "WM_PROTOCOLS", False);
  d->atoms.wm_state = XInternAtom(d->display, "WM_STATE", False);
  d->atoms.wm_change_state = XInternAtom(d->display, "WM_CHANGE_STATE", False);
  d->atoms.wm_take_focus = XInternAtom(d->display, "WM_TAKE_FOCUS", False);
  d->atoms.wm_client_leader = XInternAtom(d->display, "WM_CLIENT_LEADER", False);
  d->atoms.on_bar = XInternAtom(d->display, "_ORV_ON_BAR", False);

  ORV_InitFrames(d);
  d->focused = nullptr;
  // The smallest client size comes from the corner pixmap where the resize
  // checks need it (ORV_FrameSizes of the theme).

  ORV_StatusMessage(d, "Reading background pixmaps...");
  ORV_LoadBackgrounds(d);
  ORV_StatusMessage(d, "Initializing icons...");
  ORV_InitIconArea(d);
  ORV_InitToolTip(d);
  ORV_StatusMessage(d, "Initializing bar...");
  ORV_SetupBar(d);

  ORV_StatusMessage(d, "Initializing question window...");
  if (ORV_InitQuestion(d) == -1) {
    ORV_Error(d, "Error while initializing question window");
    return -1;
  }
  ORV_StatusMessage(d, "Initializing workspaces...");
  if (ORV_InitScreenWindow(d) == -1) {
    ORV_Error(d, "Error while initializing workspaces");
    return -1;
  }

  ORV_StatusMessage(d, "Initializing menu...");
  ORV_StartMenu(d);

  // Children are never waited for. A handler rather than SIG_IGN: an
  // ignored SIGCHLD survives exec, and every program started from here would
  // then lose its own children's exit statuses (make, shells, X servers).
  struct sigaction sa = {};
  sa.sa_handler = [](int) {};
  sa.sa_flags = SA_NOCLDWAIT | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGCHLD, &sa, nullptr);
  ORV_ReapOrvanerc();

  ORV_StatusMessage(d, "Reading launchicons...");
  if (ORV_InitLaunchIcons(d) == -1) ORV_Error(d, "Error while initializing launch icons");
  ORV_DisplayLaunchIcons(d);
  ORV_FreeReservedCells(d);
  ORV_StatusMessage(d, "Starting api server...");
  if (ORV_ApiInit(d) == -1) ORV_Error(d, "Error while starting api server");

  // Only a pointer already on this screen is moved: with several screens
  // starting at once, each would otherwise pull it off the others (and rapid
  // warps across screens have crashed servers).
  Window pointer_root, pointer_child;
  int root_x, root_y, win_x, win_y;
  unsigned int buttons;
  if (XQueryPointer(d->display, d->root, &pointer_root, &pointer_child, &root_x, &root_y,
                    &win_x, &win_y, &buttons))
    XWarpPointer(d->display, None, d->root, 0, 0, 0, 0, 0, 0);
  ORV_SetDragPoint(d, 0, 0);
  XFlush(d->display);
  return 0;
}
