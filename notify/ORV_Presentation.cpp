// The splash thread: reads the image, shows it, blinks the version text
// once a second, and takes everything away when start-up has ended.
//
// It draws on the display's connection under x_lock, so none of its
// requests fall into a capture section of the display thread; it waits
// between blinks under its own lock only.
#include "notify/ORV_Presentation.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "theme/ORV_Draw.hpp"
#include "theme/ORV_XpmUtils.hpp"

ORV_PresPlace ORV_PresPlaceFor(int screen_width, int screen_height, int width, int height) {
  return {screen_width / 2 - width / 2, screen_height / 2 - height / 2, 10, height - 5};
}

namespace {

constexpr char kSplashFont[] = "*times-bold*-i*";

// What the thread needs from the context, copied when it starts; the rest
// it reads (the connection, the image window, the colour channels, the
// plain drawing context) is set before and never changes.
struct PresJob {
  std::string path;
  int screen_width = 0, screen_height = 0;
  Window root = None;
  int backing_store = 0;
  unsigned long black = 0, white = 0;
};

Font LoadSplashFont(ORV_Display* d) {
  Font font = None;
  auto load = [&](const char* name) {
    ORV_XErrorBegin(d);
    font = XLoadFont(d->display, name);
    return !ORV_XErrorEnd(d);
  };
  // Logged without the context: the status line may not exist yet, and it
  // is the display thread's.
  if (!load(kSplashFont)) {
    ORV_ErrorF(nullptr, "Font not found : %s", "times-bolditalic");
    if (!load("fixed")) {
      ORV_Error(nullptr, "Font not found : fixed !");
      exit(0);
    }
  }
  return font;
}

struct Splash {
  ORV_Display* d;
  const PresJob& job;
  Window window = None;
  int width = 0, height = 0;
  GC gc = nullptr;
  ORV_PresPlace place{};

  // One blink: the version text in one colour.
  void Draw(unsigned long colour) {
    Display* dpy = d->display;
    ORV_pthread_mutex_lock(d, &d->x_lock);
    XSetForeground(dpy, gc, colour);
    // Without backing store nothing keeps what an overlapping window hid.
    if (!job.backing_store) XClearWindow(dpy, window);
    XDrawString(dpy, window, gc, place.text_x, place.text_y, ORV_VERSION_TEXT,
                sizeof(ORV_VERSION_TEXT) - 1);
    XRaiseWindow(dpy, window);
    if (!job.backing_store) ORV_WindowHighlight(d, window, 1, width, height);
    XFlush(dpy);
    ORV_pthread_mutex_unlock(d, &d->x_lock);
    ORV_WakeMainLoop(d);
  }
};

// Until the next whole second of the wall clock; true when the splash is
// to end. The wait itself runs on the steady clock.
bool WaitNextSecond(ORV_PresentationState& p) {
  using namespace std::chrono;
  std::unique_lock<std::mutex> lock(p.lock);
  const auto now = system_clock::now();
  const auto next = floor<seconds>(now) + seconds(1);
  return p.wake.wait_until(lock, steady_clock::now() + (next - now), [&] { return !p.pres_running; });
}

// Body of the splash thread.
void ORV_DisplayPresThread(ORV_Display* d, PresJob job) {
  Display* dpy = d->display;
  Pixmap image = None;
  int width = 0, height = 0;
  std::vector<unsigned long> cells;
  if (ORV_ReadPixmap(d, job.path, &image, nullptr, &width, &height, &cells) == -1) {
    ORV_Error(nullptr, "Ooops ! Error white reading the presentation pixmap !");
    return;
  }

  Splash s{d, job};
  s.width = width;
  s.height = height;
  s.place = ORV_PresPlaceFor(job.screen_width, job.screen_height, width, height);
  ORV_pthread_mutex_lock(d, &d->x_lock);
  XSetWindowAttributes attr = {};
  attr.override_redirect = True;
  attr.background_pixel = job.white;
  attr.border_pixel = job.black;
  unsigned long mask = CWOverrideRedirect | CWBackPixel | CWBorderPixel;
  if (job.backing_store) {
    attr.backing_store = Always;
    mask |= CWBackingStore;
  }
  s.window = XCreateWindow(dpy, job.root, s.place.x, s.place.y, width, height, 0, CopyFromParent,
                           InputOutput, CopyFromParent, mask, &attr);
  XSetWindowBackgroundPixmap(dpy, s.window, image);
  XClearWindow(dpy, s.window);
  XSync(dpy, False);
  ORV_pthread_mutex_unlock(d, &d->x_lock);
  ORV_WakeMainLoop(d);

  const Font font = LoadSplashFont(d);
  ORV_pthread_mutex_lock(d, &d->x_lock);
  XGCValues gcv = {};
  gcv.font = font;
  s.gc = XCreateGC(dpy, s.window, GCFont, &gcv);
  XMapRaised(dpy, s.window);
  if (job.backing_store) ORV_WindowHighlight(d, s.window, 1, width, height);
  ORV_pthread_mutex_unlock(d, &d->x_lock);

  // A stop that came early still shows the splash once.
  ORV_PresentationState& p = d->pres;
  for (;;) {
    s.Draw(job.black);
    if (WaitNextSecond(p)) break;
    s.Draw(job.white);
    if (WaitNextSecond(p)) break;
  }

  ORV_pthread_mutex_lock(d, &d->x_lock);
  XDestroyWindow(dpy, s.window);
  XFreePixmap(dpy, image);
  XFreeGC(dpy, s.gc);
  XUnloadFont(dpy, font);
  // Exactly the cells the image took: the colours stay for the applications.
  if (!cells.empty())
    XFreeColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), cells.data(),
                static_cast<int>(cells.size()), 0);
  XFlush(dpy);
  ORV_pthread_mutex_unlock(d, &d->x_lock);
  ORV_WakeMainLoop(d);
}

// Every splash of the process. A start-up that exits (a theme without its
// default icon, no "fixed" font) exits while the splash runs, and libX11's
// teardown at the end of exit() takes away the locks its requests need: the
// splash is stopped before that teardown. Never destroyed, as it serves
// exit itself; its lock also keeps two threads from joining one splash.
struct Splashes {
  std::mutex lock;
  std::vector<ORV_PresentationState*> states;
};
Splashes& AllSplashes() {
  static Splashes* splashes = new Splashes;
  return *splashes;
}

void StopSplash(ORV_PresentationState& p) {
  std::lock_guard<std::mutex> all(AllSplashes().lock);
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.pres_running = false;
  }
  p.wake.notify_all();
  // The splash's own exit (no font at all) must not wait for itself.
  if (p.pres_thread.joinable() && p.pres_thread.get_id() != std::this_thread::get_id())
    p.pres_thread.join();
}

void StopSplashesAtExit() {
  Splashes& s = AllSplashes();
  std::vector<ORV_PresentationState*> states;
  {
    std::lock_guard<std::mutex> all(s.lock);
    states = s.states;
  }
  for (ORV_PresentationState* p : states) StopSplash(*p);
}

}  // namespace

void ORV_DisplayPres(ORV_Display* d) {
  if (!d->threads_enabled) return;
  ORV_PresentationState& p = d->pres;
  if (p.pres_thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.pres_running = true;
  }
  PresJob job;
  job.path = d->settings.pres_pixmap;
  job.screen_width = d->screen_width;
  job.screen_height = d->screen_height;
  job.root = d->root;
  job.backing_store = d->backing_store;
  job.black = d->black_pixel;
  job.white = d->white_pixel;
  static std::once_flag once;
  std::call_once(once, [] { atexit(StopSplashesAtExit); });
  Splashes& all = AllSplashes();
  std::lock_guard<std::mutex> hold_all(all.lock);
  if (std::find(all.states.begin(), all.states.end(), &p) == all.states.end()) all.states.push_back(&p);
  try {
    p.pres_thread = std::thread(ORV_DisplayPresThread, d, std::move(job));
  } catch (const std::system_error&) {
    {
      std::lock_guard<std::mutex> hold(p.lock);
      p.pres_running = false;
    }
    ORV_Error(d, "Error while creating the presentation thread !");
  }
}

void ORV_UndisplayPres(ORV_Display* d) {
  if (!d->threads_enabled) return;
  StopSplash(d->pres);
}

ORV_PresentationState::~ORV_PresentationState() {
  StopSplash(*this);
  Splashes& all = AllSplashes();
  std::lock_guard<std::mutex> hold(all.lock);
  std::erase(all.states, this);
}
