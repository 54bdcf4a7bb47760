// X protocol error capture and the thread wrappers that vanish without
// thread support.
#pragma once

#include <X11/Xlib.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct ORV_Display;

// The process-wide X error handler: records the error in the capture of the
// connection it came from and never ends the program.
int gest_err(Display* display, XErrorEvent* event);
// Installs gest_err for the process.
void ORV_InstallErrorHandler();
// Gives a screen's connection its own capture entry.
void ORV_RegisterXErrors(Display* display);
// Forgets the connection's entry; called before the connection is closed.
void ORV_ForgetXErrors(Display* display);

// The capture protocol: take x_lock, synchronise, open a section ...
void ORV_XErrorBegin(ORV_Display* d);
// ... synchronise, close the section, release x_lock. Returns 1 when one of
// the requests in between failed (its code in *code). Sections nest: an
// inner one sees only its own requests' errors and leaves the outer's alone.
int ORV_XErrorEnd(ORV_Display* d, int* code = nullptr);
// Sections open on the context's connection (for tests and assertions).
int ORV_XErrorDepth(ORV_Display* d);

// A section bound to a scope; End reads the result early.
class ORV_XErrorScope {
 public:
  explicit ORV_XErrorScope(ORV_Display* d);
  ~ORV_XErrorScope();
  int End(int* code = nullptr);
  ORV_XErrorScope(const ORV_XErrorScope&) = delete;
  ORV_XErrorScope& operator=(const ORV_XErrorScope&) = delete;

 private:
  ORV_Display* d_;
};

// Wakes the main loop of the screen. Threads other than the display thread
// call it after their X calls: a round trip may have moved events into
// Xlib's queue, which the loop's wait on the connection would not see.
void ORV_WakeMainLoop(ORV_Display* d);

// Attribute queries and image grabs of every screen and thread go one at a
// time (wm/ORV_GetWinAttr, and the drawing that grabs pixels).
std::mutex& ORV_QueryLock();

// Xlib's resource databases share one table of every resource name, which
// it grows without a lock of its own: two screens building or reading
// databases at once corrupt it. Every database use (ours, and Xlib's own
// behind the cursor functions) happens under this process-wide lock, the
// last in the lock order.
std::mutex& ORV_XrmLock();
// XCreateFontCursor under that lock: it reads the resource database and
// builds it on a connection's first call.
Cursor ORV_FontCursor(Display* display, unsigned int shape);

// Thread wrappers: plain thread library calls when threads_enabled is set,
// nothing (result 0) otherwise.
int ORV_pthread_mutex_init(ORV_Display* d, pthread_mutex_t* m, const pthread_mutexattr_t* attr);
int ORV_pthread_mutex_lock(ORV_Display* d, pthread_mutex_t* m);
int ORV_pthread_mutex_unlock(ORV_Display* d, pthread_mutex_t* m);
int ORV_pthread_mutex_destroy(ORV_Display* d, pthread_mutex_t* m);
// Ends the calling thread; without thread support it returns to the caller.
void ORV_pthread_exit(ORV_Display* d, void* value);
int ORV_pthread_setcancelstate(ORV_Display* d, int state, int* old_state);

// A worker's wait for a deadline that each new request moves on. While the
// worker waits, the time it will look again is known, so a request whose
// deadline is no sooner need not wake it: a stream of events costs no thread
// switches. Used under the lock that guards the deadline.
class ORV_DeadlineWait {
 public:
  using Clock = std::chrono::steady_clock;
  // Until `when`, or any notification.
  void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
            Clock::time_point when) {
    until_ = when;
    cv.wait_until(lock, when);
    until_.reset();
  }
  // Until `when`, or a notification once `done` holds.
  template <typename Pred>
  void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
            Clock::time_point when, Pred done) {
    until_ = when;
    cv.wait_until(lock, when, done);
    until_.reset();
  }
  // Whether a request whose deadline is `due` must wake the worker.
  bool MustWake(Clock::time_point due) const { return !until_ || *until_ > due; }
  bool Waiting() const { return until_.has_value(); }

 private:
  std::optional<Clock::time_point> until_;
};

// x_lock of the screen (recursive; see the lock order in ORV_Display.hpp),
// and its holder for a scope.
void ORV_LockX(ORV_Display* d);
void ORV_UnlockX(ORV_Display* d);
class ORV_XLock {
 public:
  explicit ORV_XLock(ORV_Display* d) : d_(d) { ORV_LockX(d_); }
  ~ORV_XLock() { ORV_UnlockX(d_); }
  ORV_XLock(const ORV_XLock&) = delete;
  ORV_XLock& operator=(const ORV_XLock&) = delete;

 private:
  ORV_Display* d_;
};

// What every long-lived worker of a screen has: its lock, the condition it
// sleeps on, the stop request and the thread. A stop sets `quit` under the
// lock and wakes the worker at once; the state that holds a worker calls
// StopAndJoin in its own destructor, before its other members go.
struct ORV_Worker {
  std::mutex lock;
  std::condition_variable wake;
  bool quit = false;  // under lock
  std::thread thread;

  void StopAndJoin() {
    {
      std::lock_guard<std::mutex> hold(lock);
      quit = true;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

// The loop of a worker that acts once a deadline has passed: sleeps until
// `due(now)` says a deadline is set, then until it is due (a newer request
// moves or clears it and wakes the worker), then takes x_lock before its own
// lock again (the lock order) and calls `act`, which returns whether it
// did something with the X connection; after such an act the main loop is
// woken (a flush may have read events into Xlib's queue). Ends on quit.
template <typename Clock, typename Due, typename Act>
void ORV_RunDeadlines(ORV_Display* d, ORV_Worker& w, Due due, Act act) {
  std::unique_lock<std::mutex> hold(w.lock);
  while (!w.quit) {
    const std::optional<typename Clock::time_point> when = due();
    if (!when) {
      w.wake.wait(hold);
      continue;
    }
    if (Clock::now() < *when) {
      w.wake.wait_until(hold, *when);
      continue;
    }
    hold.unlock();
    ORV_LockX(d);
    hold.lock();
    const bool acted = !w.quit && act(hold, *when);
    if (hold.owns_lock()) hold.unlock();
    ORV_UnlockX(d);
    if (acted) ORV_WakeMainLoop(d);
    hold.lock();
  }
}
