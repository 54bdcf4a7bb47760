// The pictures in the overview's cells: the refresh threads (at most one per
// workspace; a newer refresh stops the older), the outline and sampling
// passes, the cached miniatures, and the periodic refresh.
//
// A pass works from a snapshot of the windows (ORV_MiniatureJob) and makes
// no round trip: window pixels are copied to the cell picture on the server,
// one sample at a time, and miniatures are kept as server pixmaps. What a
// pass draws goes through x_lock, so that the errors of a client window
// destroyed meanwhile never land in another thread's capture section.
#include "workspaces/ORV_Screen.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Window.hpp"

namespace {

// Pause after each sampled row: a refresh takes a bounded share of the
// server, and a stop is seen between rows.
constexpr auto kRowPause = std::chrono::milliseconds(20);
constexpr auto kCyclePeriod = std::chrono::seconds(10);
// A full pass starts once the changes asking for it have settled: a burst
// (a client mapping or closing many windows) makes one pass, where each of
// its changes would otherwise start one and sample windows already gone.
constexpr auto kSettle = std::chrono::milliseconds(100);


bool has_cell(const ORV_ScreenState& s, int workspace) {
  return workspace >= 0 && workspace < static_cast<int>(s.workspaces.size()) &&
         s.workspaces[workspace].cell != None;
}

// What a cell shows: framed, normal, not on the bar, on the workspace (or
// on all of them), and not the overview itself.
bool shown_in_cell(ORV_Display* d, const ORV_Window* w, int workspace) {
  return w->framed && (w->workspace == workspace || w->all_workspaces) &&
         w->wm_state == ORV_STATE_NORMAL && !w->on_bar && !ORV_IsOverviewWindow(d, w) &&
         w->geom_valid;
}

ORV_MiniatureJob make_job(ORV_Display* d, int workspace, bool quick) {
  const ORV_ScreenState& s = d->screens;
  ORV_MiniatureJob job;
  job.workspace = workspace;
  job.on_show = workspace == s.current_workspace;
  job.sample = d->threads_enabled != 0;
  job.quick = quick && job.sample;
  job.cell = s.workspaces[workspace].cell;
  job.background = job.on_show ? s.selected_cell : s.idle_cell;
  job.depth = DefaultDepth(d->display, DefaultScreen(d->display));
  job.screen_width = d->screen_width;
  job.screen_height = d->screen_height;
  job.geometry = s.geometry;
  job.black = d->black_pixel;
  job.white = d->white_pixel;
  for (ORV_Window* w = d->bottom_window; w; w = w->above) {
    if (!shown_in_cell(d, w, workspace)) continue;
    job.windows.push_back({w->window, w->geom, w->all_workspaces != 0,
                           w->workspace == s.current_workspace, w->miniature_valid != 0,
                           w->miniature});
  }
  return job;
}

// One pass over one cell.
class Pass {
 public:
  Pass(ORV_Display* d, const ORV_MiniatureJob& job, bool in_thread)
      : d_(d), dpy_(d->display), job_(job), in_thread_(in_thread), g_(job.geometry) {}
  ~Pass() {
    ORV_XLock hold(d_);
    if (picture_) XFreePixmap(dpy_, picture_);
    if (gc_) XFreeGC(dpy_, gc_);
  }
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  bool Outline() {
    if (!Begin(job_.cell)) return true;
    for (const ORV_MiniatureSource& w : job_.windows) {
      if (Stopped()) return false;
      Box(job_.cell, ORV_MiniatureBox(g_, w.geom), true);
      Flush();
    }
    if (Stopped()) return false;
    Bevel(job_.cell);
    Flush();
    return true;
  }

  bool Full() {
    // A job without the outline pass was taken once its changes had settled;
    // after the outline, they settle here.
    if (job_.quick && Pause(kSettle)) return false;
    if (!Begin(job_.cell)) return true;
    {
      ORV_XLock hold(d_);
      picture_ = XCreatePixmap(dpy_, job_.cell, g_.panel_width, g_.cell_height, job_.depth);
      if (job_.background) {
        XCopyArea(dpy_, job_.background, picture_, gc_, 0, 0, g_.panel_width, g_.cell_height, 0, 0);
      } else {
        XSetForeground(dpy_, gc_, job_.white);
        XFillRectangle(dpy_, picture_, gc_, 0, 0, g_.panel_width, g_.cell_height);
      }
    }
    for (const ORV_MiniatureSource& w : job_.windows) {
      if (Stopped()) return false;
      const ORV_Rect box = ORV_MiniatureBox(g_, w.geom);
      int rows = 0;
      if (job_.sample) {
        if (!DisplayVirtualWin(w, box, &rows)) return false;
        ORV_XLock hold(d_);
        XSetForeground(dpy_, gc_, job_.black);
        XDrawRectangle(dpy_, picture_, gc_, box.x, box.y, box.w, box.h);
      } else {
        Box(picture_, box, true);
      }
      Flush();
      // The pause of every sampled row, taken at once: a flush and a wake-up
      // per window instead of per row, and the pass lasts as long as before.
      if (rows > 0 && Pause(rows * kRowPause)) return false;
    }
    if (Stopped()) return false;
    Bevel(picture_);
    {
      // The finished picture becomes the cell's background: an exposure is
      // repainted by the server from it, and the cell never shows a
      // half-drawn picture.
      ORV_XLock hold(d_);
      XSetWindowBackgroundPixmap(dpy_, job_.cell, picture_);
      XClearWindow(dpy_, job_.cell);
    }
    Flush();
    return true;
  }

 private:
  bool Begin(Window target) {
    if (target == None || g_.panel_width <= 0 || g_.cell_height <= 0) return false;
    XGCValues v{};
    v.graphics_exposures = False;
    // A client's sub-windows are part of its picture.
    v.subwindow_mode = IncludeInferiors;
    ORV_XLock hold(d_);
    gc_ = XCreateGC(dpy_, target, GCGraphicsExposures | GCSubwindowMode, &v);
    return true;
  }

  bool Stopped() {
    if (!in_thread_) return false;
    ORV_OverviewThreads& t = d_->screens.threads;
    std::lock_guard<std::mutex> hold(t.lock);
    return !t.slots[job_.workspace].running;
  }

  // The pause after sampling; true when a stop came meanwhile.
  bool Pause(std::chrono::milliseconds length) {
    if (!in_thread_) return false;
    ORV_OverviewThreads& t = d_->screens.threads;
    std::unique_lock<std::mutex> hold(t.lock);
    return t.wake.wait_for(hold, length, [&] { return !t.slots[job_.workspace].running; });
  }

  void Flush() {
    XFlush(dpy_);
    // A flush may read events into Xlib's queue, which the loop's poll cannot see.
    if (in_thread_) ORV_WakeMainLoop(d_);
  }

  // A white box with a black outline.
  void Box(Drawable target, const ORV_Rect& box, bool fill) {
    ORV_XLock hold(d_);
    if (fill) {
      XSetForeground(dpy_, gc_, job_.white);
      XFillRectangle(dpy_, target, gc_, box.x, box.y, box.w, box.h);
    }
    XSetForeground(dpy_, gc_, job_.black);
    XDrawRectangle(dpy_, target, gc_, box.x, box.y, box.w, box.h);
  }

  // The raised two-pixel bevel of the cell, taken from its background.
  void Bevel(Drawable target) {
    if (!job_.background) return;
    const int w = g_.panel_width, h = g_.cell_height;
    const int edge = std::min({2, w, h});
    ORV_XLock hold(d_);
    XCopyArea(dpy_, job_.background, target, gc_, 0, 0, w, edge, 0, 0);
    XCopyArea(dpy_, job_.background, target, gc_, 0, h - edge, w, edge, 0, h - edge);
    XCopyArea(dpy_, job_.background, target, gc_, 0, 0, edge, h, 0, 0);
    XCopyArea(dpy_, job_.background, target, gc_, w - edge, 0, edge, h, w - edge, 0);
  }

  // A cached miniature at its place in the box; what it does not cover
  // (the window grew since) stays white.
  void PutCached(const ORV_Miniature& m, const ORV_Rect& box) {
    ORV_XLock hold(d_);
    XSetForeground(dpy_, gc_, job_.white);
    XFillRectangle(dpy_, picture_, gc_, box.x, box.y, box.w, box.h);
    const int w = std::min(m.width, box.w - m.dx), h = std::min(m.height, box.h - m.dy);
    if (w > 0 && h > 0 && m.pixmap)
      XCopyArea(dpy_, m.pixmap.get(), picture_, gc_, 0, 0, w, h, box.x + m.dx, box.y + m.dy);
  }

  void Report(Window window, ORV_MiniaturePtr miniature) {
    if (!in_thread_) return;
    ORV_OverviewThreads& t = d_->screens.threads;
    std::lock_guard<std::mutex> hold(t.lock);
    t.results.push_back({window, std::move(miniature)});
  }

  // One window's miniature; false when the pass was stopped. *rows: the
  // rows sampled, each owed its pause.
  bool DisplayVirtualWin(const ORV_MiniatureSource& w, const ORV_Rect& box, int* rows) {
    if (w.all_workspaces && w.cached_valid && w.cached) {
      PutCached(*w.cached, box);
      return true;
    }
    if (!w.on_show) {
      // Its pixels cannot be read: what was cut out the last time it was
      // on show, or a white box.
      if (w.cached) {
        PutCached(*w.cached, box);
        Report(w.window, nullptr);
      } else {
        Box(picture_, box, true);
      }
      return true;
    }
    // What the server cannot give (obscured, or the window is gone) keeps
    // what was there before.
    if (w.cached) PutCached(*w.cached, box);
    else Box(picture_, box, true);
    const ORV_SampleRange r = ORV_SampleArea(w.geom, job_.screen_width, job_.screen_height);
    const double sx = 1.0 / g_.scale_x, sy = 1.0 / g_.scale_y;
    for (int row = r.first_y; row < r.end_y; row += g_.step_y) {
      if (Stopped()) return false;
      {
        ORV_XLock hold(d_);
        const int py = static_cast<int>(sy * row + box.y);
        for (int col = r.first_x; col < r.end_x; col += g_.step_x)
          XCopyArea(dpy_, w.window, picture_, gc_, col, row, 1, 1,
                    static_cast<int>(sx * col + box.x), py);
      }
      ++*rows;
    }
    const ORV_Rect clip = ORV_ClipToCell(box, g_.panel_width, g_.cell_height);
    if (clip.w > 0 && clip.h > 0) {
      auto m = std::make_shared<ORV_Miniature>();
      {
        ORV_XLock hold(d_);
        m->pixmap = ORV_PixmapOwner(
            dpy_, XCreatePixmap(dpy_, job_.cell, clip.w, clip.h, job_.depth));
        XCopyArea(dpy_, picture_, m->pixmap.get(), gc_, clip.x, clip.y, clip.w, clip.h, 0, 0);
      }
      m->dx = clip.x - box.x;
      m->dy = clip.y - box.y;
      m->width = clip.w;
      m->height = clip.h;
      Report(w.window, std::move(m));
    }
    return true;
  }

  ORV_Display* d_;
  Display* dpy_;
  const ORV_MiniatureJob& job_;
  bool in_thread_;
  const ORV_OverviewGeometry& g_;
  GC gc_ = nullptr;
  Pixmap picture_ = None;
};

// One job of a worker.
void run_job(ORV_Display* d, const ORV_MiniatureJob& job) {
  bool go_on = true;
  if (job.quick) go_on = ORV_UpdateScreenDescrF(d, job, false, true);
  if (go_on) ORV_UpdateScreenDescrF(d, job, true, true);
}

// Body of a workspace's refresh worker: runs the jobs handed to it until
// the workers end.
void ORV_UpdateScreenDescrThread(ORV_Display* d, int workspace) {
  ORV_OverviewThreads& t = d->screens.threads;
  std::unique_lock<std::mutex> hold(t.lock);
  for (;;) {
    t.wake.wait(hold, [&] { return t.quit || t.slots[workspace].pending; });
    if (t.quit) return;
    // A job starts once the changes asking for it have settled. Each newer
    // one only moves its time: no wake-up and no wait for the display thread.
    const auto when = t.slots[workspace].pending->not_before;
    if (std::chrono::steady_clock::now() < when) {
      t.slots[workspace].deadline_wait.Wait(hold, t.wake, when, [&] {
        const auto& p = t.slots[workspace].pending;
        return t.quit || !p || p->not_before != when;
      });
      continue;
    }
    std::unique_ptr<ORV_MiniatureJob> job = std::move(t.slots[workspace].pending);
    hold.unlock();
    run_job(d, *job);
    job.reset();  // the cached miniatures it held go now, not under the lock
    hold.lock();
    ORV_OverviewThreads::Slot& slot = t.slots[workspace];
    slot.busy = slot.running = false;
    t.idle.notify_all();
    // The display thread takes in the miniatures once the queue is empty.
    hold.unlock();
    ORV_WakeMainLoop(d);
    hold.lock();
  }
}

// Body of the periodic thread: every 10 seconds, a refresh of the workspace
// on show, unless a record is being added or removed or that workspace's
// refresh still runs. The display thread starts it (ORV_ScreenIdle).
void ORV_CycleUpdateScreenDescrThread(ORV_Display* d) {
  ORV_OverviewThreads& t = d->screens.threads;
  std::unique_lock<std::mutex> hold(t.lock);
  for (;;) {
    if (t.wake.wait_for(hold, kCyclePeriod, [&] { return t.cycle_quit; })) return;
    const int shown = t.shown_workspace;
    const bool busy = shown >= 0 && shown < static_cast<int>(t.slots.size()) && t.slots[shown].busy;
    if (t.list_stable && !busy && !t.periodic_due) {
      t.periodic_due = true;
      hold.unlock();
      ORV_WakeMainLoop(d);
      hold.lock();
    }
  }
}

// A refresh stopped before its end (display thread).
void mark_stopped(ORV_ScreenState& s, int workspace) {
  if (workspace >= static_cast<int>(s.refresh_stopped.size())) return;
  s.refresh_stopped[workspace] = 1;
  s.any_refresh_stopped = true;
}

}  // namespace

ORV_OverviewThreads::~ORV_OverviewThreads() {
  {
    std::lock_guard<std::mutex> hold(lock);
    for (Slot& s : slots) {
      s.running = false;
      s.pending.reset();
    }
    quit = true;
    cycle_quit = true;
  }
  wake.notify_all();
  for (Slot& s : slots)
    if (s.thread.joinable()) s.thread.join();
  if (cycle.joinable()) cycle.join();
}

void ORV_SetListStable(ORV_Display* d, unsigned char value) {
  ORV_OverviewThreads& t = d->screens.threads;
  std::lock_guard<std::mutex> hold(t.lock);
  d->screens.list_stable = value;
  t.list_stable = value;
}

bool ORV_UpdateScreenDescrF(ORV_Display* d, const ORV_MiniatureJob& job, bool full, bool in_thread) {
  Pass pass(d, job, in_thread);
  return full ? pass.Full() : pass.Outline();
}

void ORV_TakeMiniatures(ORV_Display* d) {
  ORV_OverviewThreads& t = d->screens.threads;
  std::vector<ORV_OverviewThreads::Result> results;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    results.swap(t.results);
  }
  for (ORV_OverviewThreads::Result& r : results) {
    ORV_Window* w = ORV_GetSWin(d, r.window);
    if (!w) continue;
    if (r.miniature) w->miniature = std::move(r.miniature);
    w->miniature_valid = 1;
  }
}

namespace {

// Asks the refresh of a workspace to stop, under the lock; true when its
// pass had begun and must be waited for.
bool ask_stop(ORV_ScreenState& s, int workspace) {
  ORV_OverviewThreads::Slot& slot = s.threads.slots[workspace];
  if (!slot.busy) return false;
  mark_stopped(s, workspace);
  slot.running = false;
  if (slot.pending) {
    // Never taken: nothing to wait for.
    slot.pending.reset();
    slot.busy = false;
    return false;
  }
  return true;
}

}  // namespace

void ORV_TerminateUpdateScreenDescrThread(ORV_Display* d, int workspace) {
  if (!d->threads_enabled) return;
  ORV_ScreenState& s = d->screens;
  ORV_OverviewThreads& t = s.threads;
  {
    std::unique_lock<std::mutex> hold(t.lock);
    if (workspace < 0 || workspace >= static_cast<int>(t.slots.size())) return;
    if (ask_stop(s, workspace)) {
      t.wake.notify_all();
      t.idle.wait(hold, [&] { return !t.slots[workspace].busy; });
    }
  }
  ORV_TakeMiniatures(d);
}

void ORV_TerminateUpdateScreenDescrThreads(ORV_Display* d) {
  if (!d->threads_enabled) return;
  ORV_ScreenState& s = d->screens;
  ORV_OverviewThreads& t = s.threads;
  {
    std::unique_lock<std::mutex> hold(t.lock);
    // Every stop is asked before the first wait: they all end together.
    bool wait = false;
    for (size_t i = 0; i < t.slots.size(); i++) wait = ask_stop(s, static_cast<int>(i)) || wait;
    if (wait) {
      t.wake.notify_all();
      t.idle.wait(hold, [&] {
        for (const ORV_OverviewThreads::Slot& slot : t.slots)
          if (slot.busy) return false;
        return true;
      });
    }
  }
  ORV_TakeMiniatures(d);
}

void ORV_UpdateScreenDescr(ORV_Display* d, int workspace, int skip_quick) {
  ORV_ScreenState& s = d->screens;
  if (!has_cell(s, workspace)) return;
  ORV_TerminateUpdateScreenDescrThread(d, workspace);
  if (workspace < static_cast<int>(s.refresh_stopped.size())) s.refresh_stopped[workspace] = 0;
  auto job = std::make_unique<ORV_MiniatureJob>(make_job(d, workspace, !skip_quick));
  if (!d->threads_enabled) {
    ORV_UpdateScreenDescrF(d, *job, true, false);
    return;
  }
  ORV_OverviewThreads& t = s.threads;
  std::lock_guard<std::mutex> hold(t.lock);
  if (workspace >= static_cast<int>(t.slots.size()) || t.quit) return;
  ORV_OverviewThreads::Slot& slot = t.slots[workspace];
  if (!slot.thread.joinable()) {
    try {
      slot.thread = std::thread(ORV_UpdateScreenDescrThread, d, workspace);
    } catch (const std::system_error&) {
      return;  // dropped silently
    }
  }
  // The outline pass shows at once; the full pass waits for the changes.
  job->not_before = std::chrono::steady_clock::now();
  if (!job->quick) job->not_before += kSettle;
  const bool wake = slot.deadline_wait.MustWake(job->not_before);
  slot.pending = std::move(job);
  slot.busy = slot.running = true;
  if (wake) t.wake.notify_all();
}

void ORV_UpdateScreenDescrAll(ORV_Display* d, int skip_quick) {
  ORV_TerminateUpdateScreenDescrThreads(d);
  for (ORV_Window* w = d->top_window; w; w = w->below) w->miniature_valid = 0;
  for (int i = 0; i < d->screens.workspace_count; i++) ORV_UpdateScreenDescr(d, i, skip_quick);
}

void ORV_StartCycleThread(ORV_Display* d) {
  ORV_OverviewThreads& t = d->screens.threads;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.cycle_started) return;
    t.cycle_started = true;
    t.cycle_quit = false;
    try {
      t.cycle = std::thread(ORV_CycleUpdateScreenDescrThread, d);
      return;
    } catch (const std::system_error&) {
    }
  }
  // The overview goes on without its periodic refresh.
  ORV_Error(nullptr, "Cannot ORV_CycleUpdateScreenDescrThread thread");
}

void ORV_StopCycleThread(ORV_Display* d) {
  ORV_OverviewThreads& t = d->screens.threads;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.cycle_quit = true;
  }
  t.wake.notify_all();
  if (t.cycle.joinable()) t.cycle.join();
  std::lock_guard<std::mutex> hold(t.lock);
  t.cycle_started = false;
  t.cycle_quit = false;
  t.periodic_due = false;
}

void ORV_EndOverviewThreads(ORV_Display* d) {
  ORV_StopCycleThread(d);
  ORV_OverviewThreads& t = d->screens.threads;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.quit = true;
    for (ORV_OverviewThreads::Slot& slot : t.slots) {
      slot.running = false;
      slot.pending.reset();
      if (slot.thread.joinable()) workers.push_back(std::move(slot.thread));
    }
  }
  t.wake.notify_all();
  for (std::thread& w : workers) w.join();
  {
    std::lock_guard<std::mutex> hold(t.lock);
    t.slots.clear();
    t.quit = false;
  }
  ORV_TakeMiniatures(d);
}

bool ORV_TakePeriodicRefresh(ORV_Display* d) {
  ORV_OverviewThreads& t = d->screens.threads;
  std::lock_guard<std::mutex> hold(t.lock);
  return std::exchange(t.periodic_due, false);
}
