#include "core/ORV_Core.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>
#include <X11/Xlib.h>

#include <algorithm>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "core/ORV_Error.hpp"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {
long open_max = 1024;  // fixed at installation: sysconf is not signal-safe

// The restart command, complete with its argv array, so the handler only
// reads it. Replaced only at start, before any other thread exists.
struct RestartPlan {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<char*> argv;  // into arguments, null-terminated
};
std::atomic<RestartPlan*> restart_plan{nullptr};

constexpr int kMaxScreens = 64;
std::atomic<int> screen_fds[kMaxScreens];
std::atomic<int> screen_fd_count{0};
std::atomic<bool> crashing{false};
XIOErrorHandler xlib_io_handler = nullptr;

// The redirect on each root goes with its connection: shutting the sockets
// down (not closing them, so no other thread's descriptor takes their
// numbers) makes the server drop them now, not when the restart execs.
void LetGoOfScreens() {
  const int n = std::min(screen_fd_count.load(std::memory_order_relaxed), kMaxScreens);
  for (int i = 0; i < n; i++) {
    const int fd = screen_fds[i].load(std::memory_order_relaxed);
    if (fd >= 0) syscall(SYS_shutdown, fd, SHUT_RDWR);
  }
}

int HoldOnIOError(Display* dpy) {
  // Another thread's connection went with the crash: it waits for the exec.
  if (crashing.load(std::memory_order_relaxed))
    for (;;) pause();
  return xlib_io_handler ? xlib_io_handler(dpy) : 0;
}

// The restarted instance must not inherit the crashed one's X connections:
// an open connection would keep the root's redirect selected, and the new
// instance would find "another window manager".
void CloseOnExecAll() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  for (long fd = 3; fd < open_max; fd++) syscall(SYS_fcntl, fd, F_SETFD, FD_CLOEXEC);
}

[[noreturn]] void RawAbort() {
  struct {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  } default_action = {SIG_DFL, 0, nullptr, 0};
  syscall(SYS_rt_sigaction, SIGABRT, &default_action, nullptr, sizeof default_action.mask);
  // The handler runs with every signal blocked.
  const unsigned long abort_bit = 1UL << (SIGABRT - 1);
  syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &abort_bit, nullptr, sizeof abort_bit);
  syscall(SYS_kill, syscall(SYS_getpid), SIGABRT);
  syscall(SYS_exit_group, 128 + SIGABRT);
  __builtin_unreachable();
}

// The forked copy that dumps the core. In a child forked from a threaded
// process, even a sanitizer's wrappers of signal(), chdir() or abort() may
// wait for a lock another thread held at the fork, and the copy would keep
// the crashed instance's X connection open, so the restarted one would find
// "another window manager".
[[noreturn]] void AbortCopy() {
  // The copy needs no descriptor to dump its memory; holding none, it cannot
  // keep the X connections open however long the dump takes.
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
    for (long fd = 3; fd < open_max; fd++) syscall(SYS_close, fd);
  syscall(SYS_chdir, "/tmp");  // the core image goes there, or stays here
  RawAbort();
}
}  // namespace

// The fault usually comes from inside malloc with its arena locked, so
// nothing here may allocate or take a lock: only system calls, made directly
// (a sanitizer's wrappers take the sanitizer's locks, which the interrupted
// thread may hold), and _Fork, which unlike fork runs no atfork handlers
// (malloc's take its locks).
void ORV_SignalHandler(int signal_number) {
  crashing.store(true, std::memory_order_relaxed);
  LetGoOfScreens();
  ORV_CrashLog(signal_number == SIGBUS ? "Orvane aborted due to SIGBUS"
                                       : "Orvane aborted due to SIGSEGV");
  ORV_CrashLog("Now restarting Orvane in 5 secs...");
  const pid_t child = _Fork();
  if (child == 0) AbortCopy();
  struct timespec delay = {5, 0};
  while (syscall(SYS_nanosleep, &delay, &delay) == -1 && errno == EINTR) {
  }
  // The new image inherits the children, so the aborted one must not stay
  // behind as its zombie; a core dump still being written is not waited for.
  if (child > 0) syscall(SYS_wait4, child, nullptr, WNOHANG, nullptr);
  CloseOnExecAll();
  // The handler runs with every signal blocked, and exec keeps the mask: the
  // new instance would never see SIGTERM nor its own crash.
  const unsigned long none = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
  // Relaxed: the plan was made before any other thread existed, and a
  // sanitizer locks for an ordered load.
  if (const RestartPlan* plan = restart_plan.load(std::memory_order_relaxed))
    syscall(SYS_execve, plan->program.c_str(), plan->argv.data(), environ);
  ORV_CrashLog("Cannot restart Orvane, aborting");
  RawAbort();
}

void ORV_RegisterScreenConnection(int fd) {
  const int at = screen_fd_count.fetch_add(1);
  if (at < kMaxScreens) screen_fds[at].store(fd);
}

void ORV_ForgetScreenConnection(int fd) {
  const int n = std::min(screen_fd_count.load(), kMaxScreens);
  for (int i = 0; i < n; i++) {
    int expected = fd;
    screen_fds[i].compare_exchange_strong(expected, -1);
  }
}

void ORV_InstallIOErrorHandler() { xlib_io_handler = XSetIOErrorHandler(HoldOnIOError); }

std::string ORV_RunningBinary(const std::string& fallback) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n > 0) return std::string(path, static_cast<size_t>(n));
  if (fallback.find('/') != std::string::npos) {
    if (char* real = realpath(fallback.c_str(), nullptr)) {
      std::string out(real);
      free(real);
      return out;
    }
  }
  return fallback;
}

std::vector<std::string> ORV_RestartArguments(const std::string& argv0,
                                              const std::string& display_name,
                                              bool one_display) {
  // The display is passed even when it came from DISPLAY: the name in use is
  // what must be managed again, whatever the environment says by then.
  std::vector<std::string> args = {argv0, "-display", display_name};
  if (one_display) args.push_back("-onedisplay");
  args.push_back("-norc");
  return args;
}

void ORV_PrepareRestart(const std::string& program, const std::vector<std::string>& arguments) {
  RestartPlan* plan = new RestartPlan{program, arguments, {}};
  for (std::string& a : plan->arguments) plan->argv.push_back(a.data());
  plan->argv.push_back(nullptr);
  delete restart_plan.exchange(plan);
}

void ORV_InitSigCore() {
  ORV_PrepareCrashLog();
  ORV_PrepareRestart(ORV_RunningBinary("Orvane"), {"Orvane", "-norc"});
  const long max = sysconf(_SC_OPEN_MAX);
  if (max > 0) open_max = max;
  struct sigaction sa = {};
  sa.sa_handler = ORV_SignalHandler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}
