// Child processes of the bench and what /proc tells about them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

double MsSince(Clock::time_point t0);

// A program in a process group of its own, killed with its whole group when
// this object goes or the bench is interrupted.
class Process {
 public:
  struct Options {
    std::vector<std::string> argv;                 // argv[0] is looked up in PATH when it has no '/'
    std::map<std::string, std::string> env;       // set on top of the bench's environment
    std::string cwd;                               // empty: the bench's
    std::string out_path, err_path;                // empty: /dev/null
    int pass_fd = -1;                              // given to the child as descriptor 3
  };
  explicit Process(const Options& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // True until it has ended; reaps it when it has.
  bool Alive();
  // "running", "exit 1", "signal 11 (Segmentation fault)".
  std::string Describe();
  // SIGTERM to the group, SIGKILL after `grace`; always reaps.
  void Stop(Ms grace = Ms(3000));

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Xvfb on a display it picks itself (-displayfd), TCP off.
class Xvfb {
 public:
  // `log_path` receives the server's output. Check Ok() after construction.
  Xvfb(const std::string& screen, const std::string& log_path, Ms timeout);
  bool Ok() const { return !display_.empty(); }
  const std::string& Display() const { return display_; }
  const std::string& Error() const { return error_; }
  Process& Proc() { return *proc_; }

 private:
  std::unique_ptr<Process> proc_;
  std::string display_, error_;
};

// The fields of /proc/PID/stat and /proc/PID/status the bench reports.
struct ProcStat {
  uint64_t utime = 0, stime = 0;  // clock ticks, all threads
};
struct ProcStatus {
  uint64_t vm_rss_kb = 0, vm_hwm_kb = 0;
  uint64_t voluntary_switches = 0;
};
// Parsers of the file contents; nullopt when a field is missing or malformed.
// The command name in stat may itself hold spaces and parentheses.
std::optional<ProcStat> ParseStat(const std::string& text);
std::optional<ProcStatus> ParseStatus(const std::string& text);

std::optional<ProcStat> ReadStat(pid_t pid);
// VmRSS and VmHWM of the process; voluntary switches summed over its threads
// (the process's own status counts only its main thread).
std::optional<ProcStatus> ReadStatus(pid_t pid);
// At most `limit` bytes of a regular file (or a /proc file); nullopt when unreadable.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit = 1 << 16);

long TicksPerSecond();

// Finds `name` in PATH; empty when absent.
std::string FindInPath(const std::string& name);

// Kills every process group still registered when the bench gets SIGINT,
// SIGTERM or SIGHUP, then ends it.
void InstallInterruptHandler();

}  // namespace bench
