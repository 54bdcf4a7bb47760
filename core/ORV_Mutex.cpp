#include "core/ORV_Mutex.hpp"

#include <mutex>
#include <vector>

#include "core/ORV_Display.hpp"

namespace {
struct Capture {
  Display* display;
  unsigned char X_ERROR;
  int num_error;
};

// One entry per connection. Screens run on their own connections, so keying
// by connection keeps one screen's failed request out of another's capture.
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
  for (Capture& c : captures)
    if (c.display == display) return c;
  captures.push_back({display, ORV_XERR_IDLE, 0});
  return captures.back();
}
}  // namespace

int gest_err(Display* display, XErrorEvent* event) {
  XErrorHandler chain = nullptr;
  {
    std::lock_guard<std::mutex> lock(capture_mutex);
    if (Capture* c = FindLocked(display); c || !previous_handler) {
      Capture& e = c ? *c : EntryLocked(display);
      e.X_ERROR = ORV_XERR_CAUGHT;
      e.num_error = event->error_code;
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

void ORV_ArmXError(ORV_Display* d) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  EntryLocked(d->display).X_ERROR = ORV_XERR_ARMED;
}

int ORV_XErrorCaught(ORV_Display* d, int* code) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  Capture& c = EntryLocked(d->display);
  if (code) *code = c.num_error;
  return c.X_ERROR == ORV_XERR_CAUGHT;
}

void ORV_ClearXError(ORV_Display* d) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  EntryLocked(d->display).X_ERROR = ORV_XERR_IDLE;
}

void ORV_ForgetXErrors(Display* display) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  for (size_t i = 0; i < captures.size(); i++)
    if (captures[i].display == display) {
      captures.erase(captures.begin() + i);
      return;
    }
}

void ORV_XErrorBegin(ORV_Display* d) {
  ORV_pthread_mutex_lock(d, &d->x_lock);
  XSync(d->display, False);
  ORV_ArmXError(d);
}

int ORV_XErrorEnd(ORV_Display* d, int* code) {
  XSync(d->display, False);
  const int failed = ORV_XErrorCaught(d, code);
  ORV_ClearXError(d);
  ORV_pthread_mutex_unlock(d, &d->x_lock);
  return failed;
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
