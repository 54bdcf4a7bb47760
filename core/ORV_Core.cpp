#include "core/ORV_Core.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

#include "core/ORV_Error.hpp"

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace {
long open_max = 1024;  // fixed at installation: sysconf is not signal-safe

// The restarted instance must not inherit the crashed one's X connections:
// an open connection would keep the root's redirect selected, and the new
// instance would find "another window manager".
void CloseOnExecAll() {
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  for (int fd = 3; fd < open_max; fd++) fcntl(fd, F_SETFD, FD_CLOEXEC);
}
}  // namespace

// The fault usually comes from inside malloc with its arena locked, so
// nothing here may allocate or take a lock: only async-signal-safe calls, and
// _Fork, which unlike fork runs no atfork handlers (malloc's take its locks).
void ORV_SignalHandler(int signal_number) {
  ORV_CrashLog(signal_number == SIGBUS ? "Orvane aborted due to SIGBUS"
                                       : "Orvane aborted due to SIGSEGV");
  ORV_CrashLog("Now restarting Orvane in 5 secs...");
  const pid_t child = _Fork();
  if (child == 0) {
    signal(SIGABRT, SIG_DFL);
    (void)!chdir("/tmp");  // the core image goes there, or stays here
    abort();
  }
  struct timespec delay = {5, 0};
  while (nanosleep(&delay, &delay) == -1) {
  }
  CloseOnExecAll();
  // The handler runs with every signal blocked, and exec keeps the mask: the
  // new instance would never see SIGTERM nor its own crash.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execl("/bin/sh", "sh", "-c", "Orvane -norc", static_cast<char*>(nullptr));
  ORV_CrashLog("Cannot restart Orvane, aborting");
  signal(SIGABRT, SIG_DFL);
  abort();
}

void ORV_InitSigCore() {
  ORV_PrepareCrashLog();
  const long max = sysconf(_SC_OPEN_MAX);
  if (max > 0) open_max = max;
  struct sigaction sa = {};
  sa.sa_handler = ORV_SignalHandler;
  sigfillset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}
