// The bench's own X connection: client windows as a plain application makes
// them, and waiting for their events without blocking past a deadline.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "proc.hpp"

namespace bench {

// A wait that timed out or a window manager that ended; the run of that
// window manager stops at the figure being measured.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class XConn {
 public:
  // `watched` is checked while waiting: when it ends, the wait throws.
  XConn(const std::string& display, Process* watched);
  ~XConn();
  XConn(const XConn&) = delete;
  XConn& operator=(const XConn&) = delete;

  bool Ok() const { return dpy_ != nullptr; }
  Display* dpy() const { return dpy_; }
  Window Root() const { return root_; }
  void Watch(Process* p) { watched_ = p; }

  // Sets RESOURCE_MANAGER on the root, as xrdb -load without the preprocessor.
  void LoadResources(const std::string& text);
  // Some client selected SubstructureRedirect on the root.
  bool RootOwned();
  int RootChildCount();

  // An unmapped top-level window with WM_NAME, WM_CLASS and a user-given
  // position and size, selecting StructureNotify.
  Window CreateClient(int x, int y, unsigned w, unsigned h, const std::string& name);

  // Hands every event to `done` until it returns true (true) or `deadline`
  // passes (false). Throws Failure when the watched process has ended.
  bool Pump(Clock::time_point deadline, const std::function<bool(const XEvent&)>& done);
  // Waits until `w` gets an event of `type`.
  bool WaitEvent(Window w, int type, Clock::time_point deadline, XEvent* out = nullptr);
  // Polls `pred` (1 ms growing to 20 ms between tries) until it holds or the
  // deadline passes; events that arrive meanwhile are dropped.
  bool PollUntil(Clock::time_point deadline, const std::function<bool()>& pred, Ms longest = Ms(20));
  void CheckWatched();

 private:
  Display* dpy_ = nullptr;
  Window root_ = 0;
  Process* watched_ = nullptr;
};

}  // namespace bench
