/*
 * Talks to the X server for the bench through Xlib: it creates client windows, inspects the root
 * window and waits for events. Both waiting loops, Pump and PollUntil, consume the events they
 * see, so an event passed over in one wait is gone for the next. While they wait they also check
 * the watched process, and throw when it has ended.
 */
#include "xconn.hpp"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace bench {

namespace {
// Queries about windows that vanished meanwhile fail; their callers see it
// in the result.
int IgnoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

XConn::XConn(const std::string& display, Process* watched) : watched_(watched) {
  // Xlib's default handler would end the bench on the first such error. The setting holds for the
  // whole process, not just this connection.
  XSetErrorHandler(IgnoreError);
  dpy_ = XOpenDisplay(display.c_str());
  // If the open failed, root_ stays 0 and the other methods would use a null display, so Ok() must
  // be checked first.
  if (dpy_) root_ = DefaultRootWindow(dpy_);
}

XConn::~XConn() {
  if (dpy_) XCloseDisplay(dpy_);
}

void XConn::LoadResources(const std::string& text) {
  XChangeProperty(dpy_, root_, XInternAtom(dpy_, "RESOURCE_MANAGER", False), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  // Waits until the server has handled the request, so a program started afterwards finds the
  // property.
  XSync(dpy_, False);
}

bool XConn::RootOwned() {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy_, root_, &a)) return false;
  // all_event_masks joins the selections of all clients, not just this connection's.
  return (a.all_event_masks & SubstructureRedirectMask) != 0;
}

int XConn::RootChildCount() {
  Window r, parent, *kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, root_, &r, &parent, &kids, &n)) return -1;
  if (kids) XFree(kids);
  return static_cast<int>(n);
}

Window XConn::CreateClient(int x, int y, unsigned w, unsigned h, const std::string& name) {
  XSetWindowAttributes a{};
  a.background_pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
  // Selected at creation, so no event from a later map or configure is missed.
  a.event_mask = StructureNotifyMask;
  const Window win = XCreateWindow(dpy_, root_, x, y, w, h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                   CWBackPixel | CWEventMask, &a);
  XStoreName(dpy_, win, name.c_str());
  XClassHint cls;
  char res_name[] = "orvbench", res_class[] = "OrvBench";
  cls.res_name = res_name;
  cls.res_class = res_class;
  XSetClassHint(dpy_, win, &cls);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;  // placed where asked, without an interactive placement
  hints.x = x, hints.y = y;
  hints.width = static_cast<int>(w), hints.height = static_cast<int>(h);
  XSetWMNormalHints(dpy_, win, &hints);
  return win;
}

void XConn::CheckWatched() {
  if (watched_ && !watched_->Alive()) throw Failure("the window manager ended (" + watched_->Describe() + ")");
}

bool XConn::Pump(Clock::time_point deadline, const std::function<bool(const XEvent&)>& done) {
  const int fd = ConnectionNumber(dpy_);
  for (;;) {
    // Drained before polling, since events Xlib has already read no longer make the descriptor
    // readable. This also flushes pending requests, without which the awaited reply might never
    // come.
    while (XEventsQueued(dpy_, QueuedAfterFlush) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (done(ev)) return true;
    }
    const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Short enough slices to notice a window manager that died.
    pollfd pfd{fd, POLLIN, 0};
    // With 250 ms left the slices are 100, 100 and 50 ms.
    const int r = poll(&pfd, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (r < 0 && errno != EINTR) throw Failure("poll on the X connection failed");
    if (r == 0) CheckWatched();
  }
}

// Discards whatever arrives before the match, so waits must follow the order in which the events
// are expected.
bool XConn::WaitEvent(Window w, int type, Clock::time_point deadline, XEvent* out) {
  return Pump(deadline, [&](const XEvent& ev) {
    if (ev.type != type || ev.xany.window != w) return false;
    if (out) *out = ev;
    return true;
  });
}

bool XConn::PollUntil(Clock::time_point deadline, const std::function<bool()>& pred, Ms longest) {
  Ms pause(1);
  for (;;) {
    // Tested before the deadline, so a condition that already holds succeeds even when time is up.
    if (pred()) return true;
    CheckWatched();
    while (XPending(dpy_)) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
    }
    if (Clock::now() >= deadline) return false;
    // The last sleep is cut to end at the deadline.
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
    pause = std::min(pause * 2, longest);
  }
}

}  // namespace bench
