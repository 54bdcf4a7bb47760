#include "core/ORV_Mutex.hpp"

#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "core/ORV_Display.hpp"

namespace {
// One capture section in progress: what the errors that arrived while it
// was the innermost one of its connection said.
struct Section {
  bool caught = false;
  int code = 0;
};

// One entry per connection. Screens run on their own connections, so keying
// by connection keeps one screen's failed request out of another's capture.
// Sections nest: an error belongs to the innermost open section, so a log
// inside a capture (status line, bevel) neither arms nor clears the outer one.
struct Capture {
  Display* display;
  std::vector<Section> open;
  int last_code = 0;  // of the last error outside any section
};

// Never destroyed: exit runs static destructors while other screens' threads
// still take errors.
std::mutex& capture_mutex = *new std::mutex;
std::vector<Capture>& captures = *new std::vector<Capture>;
// A handler that was installed before ours (never Xlib's default, which
// exits) keeps the errors of connections that no screen registered.
XErrorHandler previous_handler = nullptr;

Capture* FindLocked(Display* display) {
  for (Capture& c : captures)
    if (c.display == display) return &c;
  return nullptr;
}

Capture& EntryLocked(Display* display) {
  if (Capture* c = FindLocked(display)) return *c;
  captures.push_back({display, {}, 0});
  return captures.back();
}
}  // namespace

int gest_err(Display* display, XErrorEvent* event) {
  XErrorHandler chain = nullptr;
  {
    std::lock_guard<std::mutex> lock(capture_mutex);
    if (Capture* c = FindLocked(display); c || !previous_handler) {
      Capture& e = c ? *c : EntryLocked(display);
      if (e.open.empty()) {
        e.last_code = event->error_code;
      } else {
        e.open.back().caught = true;
        e.open.back().code = event->error_code;
      }
    } else {
      chain = previous_handler;
    }
  }
  if (chain) chain(display, event);
  return 0;
}

void ORV_InstallErrorHandler() {
  static XErrorHandler xlib_default = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    const XErrorHandler before = XSetErrorHandler(nullptr);
    xlib_default = XSetErrorHandler(before);
  });
  const XErrorHandler before = XSetErrorHandler(gest_err);
  if (before == gest_err) return;
  std::lock_guard<std::mutex> lock(capture_mutex);
  previous_handler = before == xlib_default ? nullptr : before;
}

void ORV_RegisterXErrors(Display* display) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  EntryLocked(display);
}

void ORV_ForgetXErrors(Display* display) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  for (size_t i = 0; i < captures.size(); i++)
    if (captures[i].display == display) {
      captures.erase(captures.begin() + static_cast<long>(i));
      return;
    }
}

void ORV_XErrorBegin(ORV_Display* d) {
  ORV_pthread_mutex_lock(d, &d->x_lock);
  // Errors of earlier requests arrive now and go to the enclosing section
  // (or none), never to this one.
  XSync(d->display, False);
  std::lock_guard<std::mutex> lock(capture_mutex);
  EntryLocked(d->display).open.push_back({});
}

int ORV_XErrorEnd(ORV_Display* d, int* code) {
  XSync(d->display, False);
  Section mine;
  {
    std::lock_guard<std::mutex> lock(capture_mutex);
    Capture& c = EntryLocked(d->display);
    if (!c.open.empty()) {
      mine = c.open.back();
      c.open.pop_back();
    }
  }
  ORV_pthread_mutex_unlock(d, &d->x_lock);
  if (code) *code = mine.code;
  return mine.caught ? 1 : 0;
}

int ORV_XErrorDepth(ORV_Display* d) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  Capture* c = FindLocked(d->display);
  return c ? static_cast<int>(c->open.size()) : 0;
}

ORV_XErrorScope::ORV_XErrorScope(ORV_Display* d) : d_(d) { ORV_XErrorBegin(d); }
ORV_XErrorScope::~ORV_XErrorScope() {
  if (d_) ORV_XErrorEnd(d_);
}
int ORV_XErrorScope::End(int* code) {
  ORV_Display* d = std::exchange(d_, nullptr);
  return d ? ORV_XErrorEnd(d, code) : 0;
}

std::mutex& ORV_QueryLock() {
  static std::mutex lock;  // created before its first use, by construction
  return lock;
}

std::mutex& ORV_XrmLock() {
  static std::mutex lock;
  return lock;
}

Cursor ORV_FontCursor(Display* display, unsigned int shape) {
  std::lock_guard<std::mutex> hold(ORV_XrmLock());
  return XCreateFontCursor(display, shape);
}

void ORV_WakeMainLoop(ORV_Display* d) {
  if (!d || d->wake_fd < 0) return;
  const uint64_t one = 1;
  // Fails only when the counter is full, and then the loop wakes anyway.
  (void)!write(d->wake_fd, &one, sizeof one);
}

int ORV_pthread_mutex_init(ORV_Display* d, pthread_mutex_t* m, const pthread_mutexattr_t* attr) {
  return d->threads_enabled ? pthread_mutex_init(m, attr) : 0;
}

int ORV_pthread_mutex_lock(ORV_Display* d, pthread_mutex_t* m) {
  return d->threads_enabled ? pthread_mutex_lock(m) : 0;
}

int ORV_pthread_mutex_unlock(ORV_Display* d, pthread_mutex_t* m) {
  return d->threads_enabled ? pthread_mutex_unlock(m) : 0;
}

int ORV_pthread_mutex_destroy(ORV_Display* d, pthread_mutex_t* m) {
  return d->threads_enabled ? pthread_mutex_destroy(m) : 0;
}

void ORV_pthread_exit(ORV_Display* d, void* value) {
  if (d->threads_enabled) pthread_exit(value);
}

int ORV_pthread_setcancelstate(ORV_Display* d, int state, int* old_state) {
  return d->threads_enabled ? pthread_setcancelstate(state, old_state) : 0;
}

void ORV_LockX(ORV_Display* d) { ORV_pthread_mutex_lock(d, &d->x_lock); }
void ORV_UnlockX(ORV_Display* d) { ORV_pthread_mutex_unlock(d, &d->x_lock); }
