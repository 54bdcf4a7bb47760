/*
 * Starts and ends child programs, and turns their /proc text into numbers. A child is forked into
 * its own process group, whose id goes into a fixed table that the signal handler walks, so a
 * group can be killed both from Stop and on an interrupt. Alive reaps the child and caches its
 * wait status, which Describe and Stop then rely on. The X server wrapper builds on this and
 * learns its display number through a pipe. The /proc readers fetch text with ReadSmallFile and
 * leave decoding to parsers that need no live process.
 */
#include "proc.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

extern char** environ;

namespace bench {

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

namespace {

// Process groups to kill on an interrupt; read from the signal handler.
std::array<std::atomic<pid_t>, 16> live_groups{};

// Claims the first slot that holds 0. The compare-exchange keeps the table consistent without a
// lock, which the signal handler could not take.
void Register(pid_t pgid) {
  for (auto& slot : live_groups) {
    pid_t expected = 0;
    if (slot.compare_exchange_strong(expected, pgid)) return;
  }
}

void Unregister(pid_t pgid) {
  for (auto& slot : live_groups) {
    pid_t expected = pgid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

// Uses only atomic loads and async-signal-safe calls, because it may interrupt the bench anywhere.
void OnInterrupt(int sig) {
  for (auto& slot : live_groups) {
    const pid_t g = slot.load();
    // An empty slot must be skipped: kill with 0 would signal the bench's own group.
    if (g > 0) kill(-g, SIGKILL);
  }
  // With the default action back, the raised signal ends the bench as that signal would, so its
  // parent sees the true cause.
  signal(sig, SIG_DFL);
  raise(sig);
}

std::string DescribeStatus(int st) {
  if (WIFEXITED(st)) return "exit " + std::to_string(WEXITSTATUS(st));
  if (WIFSIGNALED(st))
    return "signal " + std::to_string(WTERMSIG(st)) + " (" + strsignal(WTERMSIG(st)) + ")";
  return "ended";
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

std::string FindInPath(const std::string& name) {
  // A name with a slash is taken as a path and never searched for.
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = getenv("PATH");
  std::istringstream dirs(path && *path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    // Directories can pass the X_OK test too, hence the check for a regular file.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

// Returns early with pid_ still -1 when the program, its output files or the fork fail, so callers
// must check Started(). A failed chdir or exec happens after the fork and shows up only as exit
// 126 or 127.
Process::Process(const Options& o) {
  if (o.argv.empty()) return;
  const std::string binary = FindInPath(o.argv[0]);
  if (binary.empty()) return;

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; e++) {
    const char* eq = strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  // Applied after the inherited variables, so the caller's value wins for the same name.
  for (const auto& [k, v] : o.env) env[k] = v;
  std::vector<std::string> env_text, args = o.argv;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
  // These arrays point into args and env_text, which must not change from here to the exec. They
  // are built before the fork because the child may not allocate memory.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  auto open_out = [](const std::string& p) {
    return open(p.empty() ? "/dev/null" : p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  };
  const int out_fd = open_out(o.out_path);
  const int err_fd = open_out(o.err_path);
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (out_fd < 0 || err_fd < 0 || null_fd < 0) {
    for (int fd : {out_fd, err_fd, null_fd})
      if (fd >= 0) close(fd);
    return;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls until exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the bench died before prctl took effect, no death signal would ever come; the changed
    // parent pid reveals that case.
    if (getppid() != parent) _exit(127);
    if (!o.cwd.empty() && chdir(o.cwd.c_str()) < 0) _exit(126);
    // The copies made by dup2 lack the close-on-exec flag, so they survive the exec while the
    // originals close. Descriptor 3 comes last, since one of the files opened above may itself be
    // number 3.
    dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (o.pass_fd == 3) {
      // dup2 of 3 onto itself would change nothing and leave close-on-exec set, so the flag is
      // cleared directly.
      fcntl(3, F_SETFD, 0);
    } else if (o.pass_fd >= 0) {
      dup2(o.pass_fd, 3);
    }
    execve(binary.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  close(null_fd);
  if (pid_ < 0) return;
  setpgid(pid_, pid_);  // from here too, so a kill of the group never races the child
  Register(pid_);
}

Process::~Process() { Stop(); }

// A cached status stops further waitpid calls, which matters because a reaped pid can be reused by
// another process.
bool Process::Alive() {
  if (pid_ <= 0 || status_) return false;
  int st = 0;
  const pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == pid_) status_ = st;
  else if (r < 0 && errno == ECHILD) status_ = 0;
  return !status_;
}

std::string Process::Describe() {
  if (pid_ <= 0) return "not started";
  if (Alive()) return "running";
  return DescribeStatus(*status_);
}

// Resets pid_ at the end, so a second call, such as the destructor's, does nothing. Describe must
// be called before it, as it says "not started" afterwards.
void Process::Stop(Ms grace) {
  if (pid_ <= 0) return;
  if (Alive()) {
    kill(-pid_, SIGTERM);
    const auto deadline = Clock::now() + grace;
    Ms pause(1);
    while (Alive() && Clock::now() < deadline) {
      std::this_thread::sleep_for(pause);
      // The pauses run 1, 2, 4, 8, 16 and then 32 ms, so a quick exit is noticed quickly.
      if (pause < Ms(20)) pause *= 2;
    }
    if (Alive()) {
      kill(-pid_, SIGKILL);
      int st = 0;
      while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
      }
      status_ = st;
    }
  }
  // Whatever it started goes with it.
  kill(-pid_, SIGKILL);
  Unregister(pid_);
  pid_ = -1;
}

Xvfb::Xvfb(const std::string& screen, const std::string& log_path, Ms timeout) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) < 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  Process::Options o;
  o.argv = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", screen};
  o.out_path = o.err_path = log_path;
  o.pass_fd = p[1];
  proc_ = std::make_unique<Process>(o);
  // With the bench's write end closed, a server that dies makes read return 0 at once instead of
  // leaving the loop to wait for the timeout.
  close(p[1]);
  if (!proc_->Started()) {
    close(p[0]);
    error_ = "cannot start Xvfb (is it installed?)";
    return;
  }
  // It writes its display number once it accepts connections.
  std::string number;
  bool done = false;
  const auto deadline = Clock::now() + timeout;
  // One read may bring only part of the number, so digits gather until the newline: "9" and then
  // "9\n" give display ":99".
  while (!done) {
    const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{p[0], POLLIN, 0};
    const int r = poll(&pfd, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[32];
    const ssize_t n = read(p[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t i = 0; i < n && !done; i++) {
      if (buf[i] == '\n') done = true;
      else if (number.size() < 8) number.push_back(buf[i]);
    }
  }
  close(p[0]);
  if (!done || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    error_ = "Xvfb did not start (" + proc_->Describe() + "): " +
             ReadSmallFile(log_path, 4096).value_or("");
    proc_->Stop();
    return;
  }
  display_ = ":" + number;
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the file type check then rejects.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) < 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  std::string text;
  char buf[4096];
  // Reads to the end instead of trusting st_size, which is 0 for /proc files. Longer text is cut
  // at the limit without notice.
  while (text.size() < limit) {
    const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

namespace {
// A decimal field without sign; nullopt past 2^63 or on anything else.
std::optional<uint64_t> ParseCount(const std::string& s) {
  // Nineteen digits make at most 9999999999999999999, which fits in 64 bits, so stoull cannot
  // throw.
  if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoull(s);
}
}  // namespace

std::optional<ProcStat> ParseStat(const std::string& text) {
  // "pid (comm) state ppid ...": comm ends at the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream in(text.substr(close + 1));
  std::vector<std::string> fields;  // fields[0] is the state, field 3 of the file
  std::string f;
  while (fields.size() < 13 && in >> f) fields.push_back(f);
  if (fields.size() < 13) return std::nullopt;
  // Index 0 is field 3, so index 11 is field 14.
  const auto utime = ParseCount(fields[11]), stime = ParseCount(fields[12]);  // fields 14 and 15
  if (!utime || !stime) return std::nullopt;
  return ProcStat{*utime, *stime};
}

std::optional<ProcStatus> ParseStatus(const std::string& text) {
  ProcStatus s;
  bool rss = false, hwm = false, vol = false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    std::istringstream rest(line.substr(colon + 1));
    std::string number;
    rest >> number;
    const auto v = ParseCount(number);
    if (!v) continue;
    // Keys are compared whole, so nonvoluntary_ctxt_switches is not mistaken for the voluntary
    // count. For "VmRSS: 5120 kB" only 5120 is read.
    if (key == "VmRSS") s.vm_rss_kb = *v, rss = true;
    else if (key == "VmHWM") s.vm_hwm_kb = *v, hwm = true;
    else if (key == "voluntary_ctxt_switches") s.voluntary_switches = *v, vol = true;
  }
  // A process without memory lines, such as a kernel thread or a zombie, ends here.
  if (!rss || !hwm || !vol) return std::nullopt;
  return s;
}

std::optional<ProcStat> ReadStat(pid_t pid) {
  const auto text = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  return text ? ParseStat(*text) : std::nullopt;
}

std::optional<ProcStatus> ReadStatus(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  const auto text = ReadSmallFile(dir + "/status");
  if (!text) return std::nullopt;
  auto s = ParseStatus(*text);
  if (!s) return std::nullopt;
  std::error_code ec;
  uint64_t switches = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(dir + "/task", ec)) {
    const auto t = ReadSmallFile(task.path().string() + "/status");
    if (!t) continue;  // a thread that just ended
    if (const auto ts = ParseStatus(*t)) {
      switches += ts->voluntary_switches;
      any = true;
    }
  }
  // The task directory includes the main thread, so the sum replaces the process's count instead
  // of adding to it: threads with 40 and 15 switches give 55. If no thread could be read, the main
  // thread's count stays.
  if (any) s->voluntary_switches = switches;
  return s;
}

long TicksPerSecond() {
  const long t = sysconf(_SC_CLK_TCK);
  return t > 0 ? t : 100;
}

}  // namespace bench
