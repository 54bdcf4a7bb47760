/*
 * Runs a window manager against a private Xvfb server and plays its user through synthetic input
 * on a separate X connection. The fixture sets the order: server, temporary home, client
 * connection, resources on the root windows, then the window manager as a child process; tear-down
 * ends the window manager before judging its log and drops the home last. The processes run side
 * by side, so results are awaited by polling a condition up to a deadline. X errors land in one
 * mutex-guarded table keyed by connection, which lets a query on a vanished window come back
 * empty.
 */
#include "orvtest.hpp"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace orvtest {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Waiting

bool WaitFor(const std::function<bool()>& pred, Ms timeout) {
  // The steady clock keeps the deadline right when the system time is changed during a test.
  const auto deadline = Clock::now() + timeout;
  Ms pause(1);
  while (Clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(pause);
    // The pause runs 1, 2, 4, 8, 16, 32 ms and then stays at 32, the first value not below 20.
    // Quick conditions are noticed early, and slow ones cost little processor time.
    if (pause < Ms(20)) pause *= 2;
  }
  // One more look after the deadline: a condition that came true during the last sleep still
  // counts, and a zero timeout still evaluates the predicate once.
  return pred();
}

// Adds up the voluntary context switches of the process's threads except the caller's, whose own
// sleeps would blur the count. The sum is cumulative, so it is the difference between two readings
// that tells whether other threads ran and blocked in between.
long OtherThreadsSwitches() {
  long sum = 0;
  const std::string self = std::to_string(gettid());
  // With an error code given, a directory that can't be opened yields an empty range instead of an
  // exception, and the sum stays 0.
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    if (task.path().filename() == self) continue;
    // A thread may end between the listing and this open. The stream then fails, the loop below
    // reads no line, and the thread adds nothing.
    std::ifstream status(task.path() / "status");
    // The prefix test at position 0 keeps "nonvoluntary_ctxt_switches:" out. The label is 24
    // characters long, so the number starts after it, and stol skips the blank in between.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) sum += std::stol(line.substr(24));
  }
  return sum;
}

::testing::AssertionResult Eventually(const std::function<bool()>& pred, Ms timeout,
                                      const char* what) {
  if (WaitFor(pred, timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "still false after " << timeout.count() << " ms: " << what;
}

namespace {

// A file that can't be opened reads as an empty string; use Home::Read where a missing file must
// be told from an empty one.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A status that is neither an exit nor a death by signal leaves the result at its defaults, which
// Describe words as "unknown end".
ExitStatus FromWaitStatus(int st) {
  ExitStatus e;
  if (WIFEXITED(st)) {
    e.exited = true;
    e.code = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    e.signal = WTERMSIG(st);
  }
  return e;
}

// Reaps `pid` if it has ended.
std::optional<ExitStatus> TryReap(pid_t pid) {
  int st = 0;
  // WNOHANG makes this return 0 at once while the child runs, which ends in nullopt below. The
  // kernel hands out a status a single time, so the caller has to keep what it gets here.
  const pid_t r = waitpid(pid, &st, WNOHANG);
  if (r == pid) return FromWaitStatus(st);
  if (r < 0 && errno == ECHILD) return ExitStatus{};  // already reaped elsewhere
  return std::nullopt;
}

// SIGTERM, a grace period, then SIGKILL; always reaps.
ExitStatus Terminate(pid_t pid, Ms grace) {
  std::optional<ExitStatus> st = TryReap(pid);
  if (st) return *st;
  kill(pid, SIGTERM);
  // The predicate stores the status as it reaps. Dropping it and asking again would meet ECHILD
  // and lose how the process ended.
  WaitFor([&] { return (st = TryReap(pid)).has_value(); }, grace);
  if (st) return *st;
  kill(pid, SIGKILL);
  int raw = 0;
  // SIGKILL can't be caught or ignored, so this wait may block; it is repeated when a signal
  // interrupts it.
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return FromWaitStatus(raw);
}

// Asks the narrowest scope that is active: the running test, else its suite during suite-level
// set-up or tear-down, else the whole run.
bool CurrentTestFailed() {
  const auto* ut = ::testing::UnitTest::GetInstance();
  if (const auto* info = ut->current_test_info()) return info->result()->Failed();
  if (const auto* suite = ut->current_test_suite()) return suite->Failed();
  return ut->Failed();
}

// Used in file names. Parameterised tests have slashes in their names, which a path would take for
// directories: "Rows/SoundSettingsTest.WhatIsHeardAndLogged/Off" becomes
// "Rows_SoundSettingsTest.WhatIsHeardAndLogged_Off".
std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "suite";
  std::string n = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : n)
    if (c == '/') c = '_';
  return n;
}

// A TMPDIR that is set but empty counts as unset; otherwise the templates built from it would
// point into the root directory.
std::string TempBase() {
  const char* t = getenv("TMPDIR");
  return (t && *t) ? t : "/tmp";
}

// ---------------------------------------------------------------------------
// X errors: recorded per connection instead of Xlib's default exit.

struct ErrState {
  int first = 0;               // first recorded error code since the last Sync
  bool ignoring = false;       // inside a Trap
  // Serial of the first request made inside the Trap; errors of earlier requests are still
  // recorded.
  unsigned long ignore_from = 0;
};
// Guards err_states. Xlib calls RecordError from inside calls that read from the server, so no
// such call may be made with this mutex held: the handler would lock it a second time in the same
// thread.
std::mutex err_mutex;
std::map<Display*, ErrState> err_states;

int RecordError(Display* dpy, XErrorEvent* ev) {
  std::lock_guard<std::mutex> lock(err_mutex);
  auto it = err_states.find(dpy);
  if (it == err_states.end()) return 0;  // not ours; nothing sensible to do
  ErrState& s = it->second;
  // Xlib delivers errors late, so the serial decides and not the moment. With a Trap opened at
  // request 120, an error of request 118 that arrives now is recorded, while those of 120 and
  // later are dropped.
  if (s.ignoring && ev->serial >= s.ignore_from) return 0;
  // The first error is kept until Client::Sync clears it, since later ones are often just its
  // consequences.
  if (!s.first) s.first = ev->error_code;
  return 0;
}

// The handler belongs to the whole process, not to one connection. Installing it once also means
// that making another Client does not push out a handler a test has set since.
void InstallErrorHandler() {
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(RecordError); });
}

// Errors of the requests made while it lives are dropped: queries on windows
// that may be gone are expected to fail and say so through their result.
class Trap {
 public:
  // NextRequest is the serial the next request will carry, so the range starts exactly with the
  // first request made under this Trap.
  explicit Trap(Display* dpy) : dpy_(dpy) {
    std::lock_guard<std::mutex> lock(err_mutex);
    ErrState& s = err_states[dpy_];
    s.ignoring = true;
    s.ignore_from = NextRequest(dpy_);
  }
  // Nothing is synchronised here, so a Trap suits requests that wait for a reply: their error has
  // been read by the time the call returns. An error of a one-way request could come in after this
  // point and be recorded. Traps on one connection don't nest either, because the end of the inner
  // one switches the outer one off.
  ~Trap() {
    std::lock_guard<std::mutex> lock(err_mutex);
    err_states[dpy_].ignoring = false;
  }

 private:
  Display* dpy_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Server

Server::Server(const ServerOptions& options) : options_(options) {
  if (options_.screens.empty()) options_.screens.push_back(ScreenSpec{});
  char log_tmpl[4096];
  snprintf(log_tmpl, sizeof log_tmpl, "%s/orvtest-xvfb-XXXXXX", TempBase().c_str());
  const int log_fd = mkstemp(log_tmpl);
  if (log_fd < 0) {
    ADD_FAILURE() << "cannot create the server log: " << strerror(errno);
    return;
  }
  // Set once the file exists, so the destructor has nothing to unlink after a failed mkstemp.
  log_path_ = log_tmpl;

  int p[2];
  // Close-on-exec keeps both ends out of unrelated programs. A stray copy of the write end would
  // hide the end of file that tells the server has gone.
  if (pipe2(p, O_CLOEXEC) < 0) {
    close(log_fd);
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return;
  }
  // The child receives the write end as descriptor 3.
  std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset"};
  // Each screen becomes three arguments; a screen 0 of 1024 by 768 with depth 24 gives "-screen",
  // "0", "1024x768x24".
  for (size_t i = 0; i < options_.screens.size(); i++) {
    const ScreenSpec& s = options_.screens[i];
    args.push_back("-screen");
    args.push_back(std::to_string(i));
    args.push_back(std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                   std::to_string(s.depth));
  }
  if (!options_.glx) {
    args.push_back("-extension");
    args.push_back("GLX");
  }
  if (!options_.backing_store) args.push_back("-bs");
  for (const std::string& a : options_.extra_args) args.push_back(a);
  // The pointers refer to the strings in args, so args must be complete by now: a later push_back
  // could move them. It is also built before the fork because the child must not allocate memory.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. The log goes to
    // 1 and 2 before 3 is taken, as the log itself may be descriptor 3.
    dup2(log_fd, 1);
    dup2(log_fd, 2);
    // Duplicating a descriptor onto itself does nothing and would leave close-on-exec set, closing
    // 3 at the exec. So the flag is cleared by hand here, while the dup2 in the other branch
    // yields a copy without it.
    if (p[1] == 3) {
      fcntl(3, F_SETFD, 0);
    } else {
      dup2(p[1], 3);
    }
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    // A test program that dies without its destructors takes the server along.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect, and then no signal would come. A parent
    // id that differs from the one taken before the fork shows it.
    if (getppid() != parent) _exit(127);
    execvp("Xvfb", argv.data());
    _exit(127);
  }
  // With the parent's copy closed, the child holds the last write end. If the server exits early,
  // the read below returns 0 at once instead of the loop waiting out its 30 seconds.
  close(p[1]);
  close(log_fd);
  if (pid_ < 0) {
    close(p[0]);
    ADD_FAILURE() << "fork: " << strerror(errno);
    return;
  }

  // The server writes its display number once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + Ms(30000);
  bool done = false;
  // The number may come in pieces, such as "1" and then "2\n", so digits are gathered until the
  // newline. Each poll gets just the time left, which keeps interruptions and partial reads from
  // extending the deadline.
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
    if (n <= 0) break;  // the server went away
    for (ssize_t i = 0; i < n; i++) {
      if (buf[i] == '\n') done = true;
      else if (!done) number.push_back(buf[i]);
    }
  }
  close(p[0]);
  // Only a complete line of digits is accepted, as std::stoi further down relies on it. After a
  // failure here pid_ stays set, and the destructor still ends the child.
  if (!done || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    ADD_FAILURE() << "Xvfb did not start:\n" << Log();
    return;
  }
  direct_name_ = ":" + number;
  display_name_ = direct_name_;
  if (!options_.shape) {
    relay_ = std::make_unique<ShapeHidingRelay>(std::stoi(number));
    if (!relay_->Ok()) {
      ADD_FAILURE() << "the SHAPE-hiding relay could not start";
      return;
    }
    display_name_ = ":" + std::to_string(relay_->DisplayNumber());
  }
  wm_name_ = display_name_;
  // This relay is given the number of the real server, not that of the first relay, so whether
  // SHAPE is off has to be passed to it again. The test's own clients keep using display_name_.
  if (options_.count_wm_round_trips) {
    wm_relay_ = std::make_unique<ShapeHidingRelay>(std::stoi(number), options_.shape == false);
    if (!wm_relay_->Ok()) {
      ADD_FAILURE() << "the counting relay could not start";
      return;
    }
    wm_name_ = ":" + std::to_string(wm_relay_->DisplayNumber());
  }
  ok_ = true;
}

// Reads 0 when the server was made without count_wm_round_trips, so a test that compares counts
// has to ask for that option.
uint64_t Server::WMRoundTrips() const { return wm_relay_ ? wm_relay_->RoundTrips() : 0; }
uint64_t Server::WMReplies() const { return wm_relay_ ? wm_relay_->Replies() : 0; }
std::string Server::WMLastRoundTrips(size_t n) const {
  return wm_relay_ ? wm_relay_->LastRoundTrips(n) : "";
}

Server::~Server() {
  // The relays go before the server they were started for.
  wm_relay_.reset();
  relay_.reset();
  if (pid_ > 0) Terminate(pid_, Ms(5000));
  if (!log_path_.empty()) unlink(log_path_.c_str());
}

std::string Server::ScreenName(int screen) const {
  return display_name_ + "." + std::to_string(screen);
}

bool Server::Alive() {
  if (pid_ <= 0) return false;
  if (!TryReap(pid_)) return true;
  // The child has been reaped and the system may reuse its number. Forgetting it keeps the
  // destructor from signalling a stranger.
  pid_ = -1;
  return false;
}

std::string Server::Log() const { return log_path_.empty() ? "" : ReadWholeFile(log_path_); }

// ---------------------------------------------------------------------------
// Home

Home::Home() {
  std::string tmpl = TempBase() + "/orvtest-home-XXXXXX";
  // mkdtemp writes the final name over the X's in place, hence the mutable data(). On failure
  // path_ stays empty, which the fixture checks.
  if (!mkdtemp(tmpl.data())) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return;
  }
  path_ = tmpl;
}

Home::~Home() {
  if (path_.empty()) return;
  // A failed test leaves its home behind with the logs and screenshot in it. The question is asked
  // at destruction, so the object has to go while the test is still the current one.
  if (keep_ || CurrentTestFailed()) {
    fprintf(stderr, "orvtest: home kept in %s\n", path_.c_str());
    return;
  }
  std::error_code ec;
  fs::remove_all(path_, ec);
}

bool Home::Write(const std::string& relative, const std::string& content) const {
  const fs::path p = File(relative);
  std::error_code ec;
  // The error is not looked at: if the directory can't be made, opening the file fails and is
  // reported below.
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  // Closed before the check because buffered data may reach the disk only now; a full disk would
  // otherwise go unnoticed.
  out.close();
  if (!out) {
    ADD_FAILURE() << "cannot write " << p;
    return false;
  }
  return true;
}

std::optional<std::string> Home::Read(const std::string& relative) const {
  std::ifstream in(File(relative), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Home::Exists(const std::string& relative) const {
  std::error_code ec;
  return fs::exists(File(relative), ec);
}

// Counts messages, including those the log has folded into a repeat line. For the lines "A", "last
// message repeated 3", "B", "last message repeated 2", asking for "A" gives 1 + 3 = 4 and asking
// for "B" gives 1 + 2 = 3.
size_t Home::Logged(const std::string& what) const {
  size_t n = 0;
  bool last = false;  // the last message written holds `what`
  static const std::string repeated = "last message repeated ";
  for (const std::string& line : ErrorLog()) {
    const size_t at = line.find(repeated);
    if (at != std::string::npos) {
      // A repeat line refers to the message before it and leaves `last` as it is, so several
      // repeat lines in a row add up. stoul stops at the first character that is no digit.
      if (last) n += std::stoul(line.substr(at + repeated.size()));
      continue;
    }
    last = line.find(what) != std::string::npos;
    n += last;
  }
  return n;
}

// No log file means no errors. The file is read afresh on each call, so polling this sees the log
// grow.
std::vector<std::string> Home::ErrorLog() const {
  std::vector<std::string> lines;
  const auto text = Read(".Orvane-errors");
  if (!text) return lines;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// Resources

namespace {
void SetRootString(Display* dpy, int screen, const char* property, const std::string& text) {
  XChangeProperty(dpy, RootWindow(dpy, screen), XInternAtom(dpy, property, False), XA_STRING, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
  // The reader is another process on another connection. Without the round trip the request could
  // still sit in this client's buffer when that process looks.
  XSync(dpy, False);
}
}  // namespace

// By Xlib's convention RESOURCE_MANAGER lives on the root of screen 0 and serves every screen. A
// connection takes it over when it opens, so this must run before the program that should see it
// starts.
void LoadResources(Display* dpy, const std::string& text) {
  SetRootString(dpy, 0, "RESOURCE_MANAGER", text);
}

void LoadScreenResources(Display* dpy, int screen, const std::string& text) {
  SetRootString(dpy, screen, "SCREEN_RESOURCES", text);
}

// ---------------------------------------------------------------------------
// Window manager process

std::string Describe(const ExitStatus& s) {
  if (s.exited) return "exit " + std::to_string(s.code);
  if (s.signal) return std::string("signal ") + std::to_string(s.signal) + " (" + strsignal(s.signal) + ")";
  return "unknown end";
}

// Arguments, environment and output files are prepared before the fork, leaving the child with
// plain system calls. A failure is reported to the test and leaves no process running.
WMProcess::WMProcess(const std::string& display, const Home& home, const WMOptions& options)
    : display_(display),
      out_path_(home.File("wm-stdout.txt")),
      err_path_(home.File("wm-stderr.txt")) {
  std::vector<std::string> args = {options.binary};
  if (options.norc) args.push_back("-norc");
  for (const std::string& a : options.args) args.push_back(a);

  // A map holds one value per name, and later writes win: the inherited environment, then display
  // and home, then PATH, and last the test's own settings, which can override all of these.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; e++) {
    const char* eq = strchr(*e, '=');
    if (eq) env[std::string(*e, static_cast<size_t>(eq - *e))] = eq + 1;
  }
  env["DISPLAY"] = display;
  env["HOME"] = home.Path();
  const std::string path = env.count("PATH") ? env["PATH"] : "/usr/bin:/bin";
  // Put in front, so programs from this directory are found before others of the same name on the
  // path.
  env["PATH"] = std::string(ORV_BIN_DIR) + ":" + path;
  for (const auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> env_text;
  for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);

  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Close-on-exec applies to these descriptors; the copies that dup2 makes as 1 and 2 survive the
  // exec.
  const int out_fd = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err_fd = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out_fd < 0 || err_fd < 0) {
    ADD_FAILURE() << "cannot create the output files in " << home.Path();
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
    return;
  }
  const std::string cwd = options.theme_dir;
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // A process group of its own lets Stop reach whatever the window manager has started as well.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // 126 means the theme directory could not be entered; 127 means the parent was gone or the
    // program could not be run. execve does not search PATH, so the binary has to be given as a
    // path.
    if (chdir(cwd.c_str()) < 0) _exit(126);
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) dup2(null_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out_fd);
  close(err_fd);
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    return;
  }
  setpgid(pid_, pid_);  // also from here, so Stop never races the child's own call
}

WMProcess::~WMProcess() { Stop(); }

bool WMProcess::Alive() {
  if (status_) return false;
  if (pid_ <= 0) return false;
  // The status is kept on the first sight of the end, because it can't be fetched again; Ended,
  // WaitExit and Stop depend on it.
  status_ = TryReap(pid_);
  return !status_;
}

// True once each listed screen has a client redirecting its root and the process still runs. The
// predicate also returns true on a death, just to end the wait, and the closing Alive call turns
// that into false. A screen number the server lacks keeps it false until the timeout.
bool WMProcess::WaitUntilOwnsRoot(Ms timeout, std::vector<int> screens) {
  if (!Alive()) return false;
  Client probe(display_);
  if (!probe.Ok()) return false;
  return WaitFor(
             [&] {
               if (!Alive()) return true;  // give up at once
               for (int s : screens)
                 if (s >= ScreenCount(probe.dpy()) || !RootIsOwned(probe.dpy(), s)) return false;
               return true;
             },
             timeout) &&
         Alive();
}

// Gives nullopt if the process is still running when the time is up; it sends no signal.
std::optional<ExitStatus> WMProcess::WaitExit(Ms timeout) {
  WaitFor([&] { return !Alive(); }, timeout);
  return status_;
}

// May be called repeatedly: after the first time pid_ is -1 and the stored status is returned. A
// process already reaped gets no SIGTERM, but its group is still cleared.
ExitStatus WMProcess::Stop(Ms grace) {
  if (pid_ <= 0) return status_.value_or(ExitStatus{});
  if (!status_) status_ = Terminate(pid_, grace);
  // Players and shell commands it started would otherwise outlive the test.
  kill(-pid_, SIGKILL);
  pid_ = -1;
  return *status_;
}

std::string WMProcess::Stdout() const { return ReadWholeFile(out_path_); }
std::string WMProcess::Stderr() const { return ReadWholeFile(err_path_); }

// The server grants SubstructureRedirect on a window to one client at a time, and all_event_masks
// joins the selections of all clients. The bit therefore tells that some window manager holds the
// root, not which one.
bool RootIsOwned(Display* dpy, int screen) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, RootWindow(dpy, screen), &a)) return false;
  return (a.all_event_masks & SubstructureRedirectMask) != 0;
}

// ---------------------------------------------------------------------------
// Client

Client::Client(const std::string& display_name) {
  InstallErrorHandler();
  dpy_ = XOpenDisplay(display_name.c_str());
  if (!dpy_) {
    ADD_FAILURE() << "cannot open display " << display_name;
    return;
  }
  // RecordError ignores connections missing from the table, so errors count from this entry on.
  std::lock_guard<std::mutex> lock(err_mutex);
  err_states[dpy_] = ErrState{};
}

Client::~Client() {
  if (!dpy_) return;
  // Closing synchronises and may still deliver errors, so it happens before the lock is taken. The
  // entry goes afterwards, as a later connection may get the same address and must start with a
  // clean record.
  XCloseDisplay(dpy_);
  std::lock_guard<std::mutex> lock(err_mutex);
  err_states.erase(dpy_);
}

int Client::ScreenNumber() const { return DefaultScreen(dpy_); }

Window Client::Root(int screen) const {
  return RootWindow(dpy_, screen < 0 ? DefaultScreen(dpy_) : screen);
}

Atom Client::Intern(const std::string& name) const { return XInternAtom(dpy_, name.c_str(), False); }

std::string Client::AtomName(Atom atom) const {
  Trap trap(dpy_);
  char* n = XGetAtomName(dpy_, atom);
  if (!n) return "";
  std::string s = n;
  XFree(n);
  return s;
}

// Returns the code of the first error since the last call, 0 if there was none, and clears it.
// XSync has to come before the lock, since it may run RecordError, which takes the same mutex.
int Client::Sync() {
  XSync(dpy_, False);
  std::lock_guard<std::mutex> lock(err_mutex);
  ErrState& s = err_states[dpy_];
  const int e = s.first;
  s.first = 0;
  return e;
}

Window Client::CreateWindow(const WindowSpec& ws) {
  const int screen = ws.screen < 0 ? DefaultScreen(dpy_) : ws.screen;
  const Window parent = ws.parent != None ? ws.parent : RootWindow(dpy_, screen);
  XSetWindowAttributes a{};
  a.background_pixel = ws.background;
  a.border_pixel = 0;
  a.override_redirect = ws.override_redirect ? True : False;
  a.event_mask = ws.event_mask;
  // The id is chosen on the client's side, so it is returned even if the server refuses the
  // window; Sync would then report the error. The properties below are set before the map request,
  // so a window manager finds them when it handles it.
  const Window w = XCreateWindow(dpy_, parent, ws.x, ws.y, ws.width, ws.height, ws.border,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWBorderPixel | CWOverrideRedirect | CWEventMask, &a);
  if (ws.name) SetText(w, "WM_NAME", *ws.name);
  if (ws.icon_name) SetText(w, "WM_ICON_NAME", *ws.icon_name);
  if (ws.wm_class) {
    XClassHint ch;
    // XClassHint takes writable pointers, so the names are copied into strings that live until the
    // call is done.
    std::string res_name = ws.wm_class->first, res_class = ws.wm_class->second;
    ch.res_name = res_name.data();
    ch.res_class = res_class.data();
    XSetClassHint(dpy_, w, &ch);
  }
  if (ws.normal_hints) SetNormalHints(w, *ws.normal_hints);
  if (ws.wm_hints) SetWMHints(w, *ws.wm_hints);
  if (ws.transient_for != None) XSetTransientForHint(dpy_, w, ws.transient_for);
  if (!ws.protocols.empty()) SetProtocols(w, ws.protocols);
  if (!ws.command.empty()) {
    std::vector<std::string> copy = ws.command;
    std::vector<char*> argv;
    for (std::string& s : copy) argv.push_back(s.data());
    XSetCommand(dpy_, w, argv.data(), static_cast<int>(argv.size()));
  }
  if (ws.client_leader != None) {
    // Xlib expects format 32 data as an array of long, even where long has 64 bits; a 32-bit
    // variable would be read past its end.
    const long leader = static_cast<long>(ws.client_leader);
    XChangeProperty(dpy_, w, Intern("WM_CLIENT_LEADER"), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&leader), 1);
  }
  if (ws.map) XMapWindow(dpy_, w);
  XFlush(dpy_);
  return w;
}

// These calls flush but do not wait: the request leaves the buffer for other processes to see,
// while its effect has to be awaited and its error fetched with Sync.
void Client::Map(Window w) { XMapWindow(dpy_, w), XFlush(dpy_); }
void Client::Unmap(Window w) { XUnmapWindow(dpy_, w), XFlush(dpy_); }
void Client::Destroy(Window w) { XDestroyWindow(dpy_, w), XFlush(dpy_); }
void Client::Move(Window w, int x, int y) { XMoveWindow(dpy_, w, x, y), XFlush(dpy_); }
void Client::Resize(Window w, unsigned width, unsigned height) {
  XResizeWindow(dpy_, w, width, height), XFlush(dpy_);
}
void Client::MoveResize(Window w, int x, int y, unsigned width, unsigned height) {
  XMoveResizeWindow(dpy_, w, x, y, width, height), XFlush(dpy_);
}
void Client::Raise(Window w) { XRaiseWindow(dpy_, w), XFlush(dpy_); }
void Client::Configure(Window w, unsigned mask, const XWindowChanges& changes) {
  XWindowChanges c = changes;
  XConfigureWindow(dpy_, w, mask, &c);
  XFlush(dpy_);
}
void Client::SelectInput(Window w, long mask) { XSelectInput(dpy_, w, mask), XFlush(dpy_); }

void Client::SetText(Window w, const std::string& property, const std::string& value) {
  XChangeProperty(dpy_, w, Intern(property), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
  XFlush(dpy_);
}

void Client::SetName(Window w, const std::string& name) { SetText(w, "WM_NAME", name); }

void Client::SetNormalHints(Window w, const XSizeHints& hints) {
  XSizeHints h = hints;
  XSetWMNormalHints(dpy_, w, &h);
  XFlush(dpy_);
}

void Client::SetWMHints(Window w, const XWMHints& hints) {
  XWMHints h = hints;
  XSetWMHints(dpy_, w, &h);
  XFlush(dpy_);
}

void Client::SetProtocols(Window w, const std::vector<std::string>& atoms) {
  std::vector<Atom> list;
  for (const std::string& a : atoms) list.push_back(Intern(a));
  XSetWMProtocols(dpy_, w, list.data(), static_cast<int>(list.size()));
  XFlush(dpy_);
}

void Client::SendClientMessage(Window w, const std::string& type, std::initializer_list<long> data,
                               Window about) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = about != None ? about : w;
  ev.xclient.message_type = Intern(type);
  ev.xclient.format = 32;
  // A client message carries five longs: further values are dropped, and missing ones stay 0 from
  // the initialisation of ev.
  int i = 0;
  for (long v : data)
    if (i < 5) ev.xclient.data.l[i++] = v;
  // A message to a root has to reach the window manager, and these masks select the client that
  // listens there. For other windows an empty mask delivers to the client that created the window.
  // `about` lets a message sent to the root name the window it concerns.
  bool to_root = false;
  for (int s = 0; s < ScreenCount(dpy_); s++) to_root |= (w == RootWindow(dpy_, s));
  XSendEvent(dpy_, w, False, to_root ? (SubstructureRedirectMask | SubstructureNotifyMask) : NoEventMask,
             &ev);
  XFlush(dpy_);
}

std::optional<Client::Property> Client::GetProperty(Window w, const std::string& name) const {
  Trap trap(dpy_);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is in 32-bit units, so up to 64 MiB are read in one go. Success with type None
  // means that the window exists but lacks the property.
  if (XGetWindowProperty(dpy_, w, Intern(name), 0, 1 << 24, False, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success)
    return std::nullopt;
  if (type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  Property p;
  p.type = type;
  p.format = format;
  p.count = count;
  // Xlib hands out format 32 items as longs, so three of them fill 24 bytes where long has 8;
  // counting 4 per item would lose half the data.
  const size_t item = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
  if (data) {
    p.data.assign(data, data + count * item);
    XFree(data);
  }
  return p;
}

// A property of another format gives nullopt, while one that exists but is empty gives an empty
// string.
std::optional<std::string> Client::GetText(Window w, const std::string& name) const {
  const auto p = GetProperty(w, name);
  if (!p || p->format != 8) return std::nullopt;
  return std::string(p->data.begin(), p->data.end());
}

std::vector<long> Client::GetLongs(Window w, const std::string& name) const {
  std::vector<long> v;
  const auto p = GetProperty(w, name);
  if (!p || p->format != 32 || p->count == 0) return v;  // an empty list has no data
  v.resize(p->count);
  memcpy(v.data(), p->data.data(), p->count * sizeof(long));
  return v;
}

// The first item of WM_STATE is the state: 0 withdrawn, 1 normal, 3 iconic. A window without the
// property gives nullopt, which is different from withdrawn.
std::optional<long> Client::WMState(Window w) const {
  const std::vector<long> v = GetLongs(w, "WM_STATE");
  if (v.empty()) return std::nullopt;
  return v[0];
}

std::optional<std::string> Client::WMName(Window w) const { return GetText(w, "WM_NAME"); }

namespace {
// Geometry relative to the parent, and the window's root.
std::optional<std::pair<Rect, Window>> QueryGeometry(Display* dpy, Window w) {
  // Sets no Trap of its own, since its callers hold one already and a second would end the first.
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  if (!XGetGeometry(dpy, w, &root, &x, &y, &width, &height, &border, &depth)) return std::nullopt;
  return std::make_pair(Rect{x, y, static_cast<int>(width), static_cast<int>(height)}, root);
}
}  // namespace

std::optional<Rect> Client::Geometry(Window w) const {
  Trap trap(dpy_);
  const auto g = QueryGeometry(dpy_, w);
  if (!g) return std::nullopt;
  return g->first;
}

std::optional<Rect> Client::RootGeometry(Window w) const {
  Trap trap(dpy_);
  auto g = QueryGeometry(dpy_, w);
  if (!g) return std::nullopt;
  Window child;
  // The origin translated is the corner inside the border, while Geometry reports the one outside
  // it. For a child of the root at 10, 10 with a border of 2, Geometry says 10, 10 and this says
  // 12, 12.
  if (!XTranslateCoordinates(dpy_, w, g->second, 0, 0, &g->first.x, &g->first.y, &child))
    return std::nullopt;
  return g->first;
}

std::optional<XWindowAttributes> Client::Attributes(Window w) const {
  Trap trap(dpy_);
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy_, w, &a)) return std::nullopt;
  return a;
}

bool Client::Exists(Window w) const { return Attributes(w).has_value(); }

bool Client::Viewable(Window w) const {
  const auto a = Attributes(w);
  return a && a->map_state == IsViewable;
}

// Also true for a mapped window inside an unmapped parent, for which Viewable is false.
bool Client::IsMapped(Window w) const {
  const auto a = Attributes(w);
  return a && a->map_state != IsUnmapped;
}

bool Client::IsOverrideRedirect(Window w) const {
  const auto a = Attributes(w);
  return a && a->override_redirect;
}

Window Client::Parent(Window w) const {
  Trap trap(dpy_);
  Window root, parent;
  Window* kids = nullptr;
  unsigned n = 0;
  if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) return None;
  if (kids) XFree(kids);
  return parent;
}

Window Client::TopLevel(Window w) const {
  for (;;) {
    // A new Trap for each step, ended before the next begins. Each step is its own query, so the
    // tree may change in between; a window that vanishes meanwhile gives None.
    Trap trap(dpy_);
    Window root, parent;
    Window* kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) return None;
    if (kids) XFree(kids);
    if (parent == root || parent == None) return w;
    w = parent;
  }
}

std::vector<Window> Client::Children(Window w) const {
  Trap trap(dpy_);
  Window root, parent;
  Window* kids = nullptr;
  unsigned n = 0;
  std::vector<Window> v;
  if (!XQueryTree(dpy_, w, &root, &parent, &kids, &n)) return v;
  // XQueryTree lists from the bottom of the stack to the top, so back() of the result is the
  // topmost child.
  v.assign(kids, kids + n);
  if (kids) XFree(kids);
  return v;
}

std::vector<Window> Client::RootChildren(int screen) const { return Children(Root(screen)); }

std::vector<Window> Client::OverrideRedirectWindows(int screen, bool all) const {
  std::vector<Window> v;
  for (Window w : RootChildren(screen)) {
    const auto a = Attributes(w);
    if (a && a->override_redirect && (all || a->map_state == IsViewable)) v.push_back(w);
  }
  return v;
}

Window Client::FindByName(const std::string& name, int screen) const {
  std::vector<Window> stack = {Root(screen)};
  while (!stack.empty()) {
    const Window w = stack.back();
    stack.pop_back();
    if (const auto n = WMName(w); n && *n == name) return w;
    const std::vector<Window> kids = Children(w);
    // Topmost first, so a stacked duplicate is found before the hidden one.
    stack.insert(stack.end(), kids.begin(), kids.end());
  }
  return None;
}

Window Client::Focus() const {
  Window w = None;
  int revert = 0;
  // The answer need not be a window: the server may also report None or PointerRoot.
  XGetInputFocus(dpy_, &w, &revert);
  return w;
}

bool Client::WaitForEvent(Window w, int type, XEvent* out, Ms timeout) {
  XEvent ev;
  const auto deadline = Clock::now() + timeout;
  XFlush(dpy_);
  for (;;) {
    // Takes the first match out of the queue and leaves other events for later calls. The queue is
    // checked before polling because events Xlib has already read would not wake a poll on the
    // socket.
    const Bool got = w == None ? XCheckTypedEvent(dpy_, type, &ev) : XCheckTypedWindowEvent(dpy_, w, type, &ev);
    if (got) {
      if (out) *out = ev;
      return true;
    }
    const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd pfd{ConnectionNumber(dpy_), POLLIN, 0};
    poll(&pfd, 1, static_cast<int>(left));
    // Moves what has arrived into Xlib's queue. Events of other types wake the poll too, so the
    // loop checks again with the time that is left.
    XEventsQueued(dpy_, QueuedAfterReading);
  }
}

void Client::DrainEvents() {
  // The round trip brings in the events caused by earlier requests, so the loop discards those as
  // well.
  XSync(dpy_, False);
  XEvent ev;
  while (XPending(dpy_)) XNextEvent(dpy_, &ev);
}

// On return the server has processed the faked input. How the window manager reacts to it is still
// open, so tests wait for the effect.
void Client::InputSync() { XSync(dpy_, False); }

void Client::MovePointer(int x, int y, int screen) {
  XTestFakeMotionEvent(dpy_, screen < 0 ? DefaultScreen(dpy_) : screen, x, y, CurrentTime);
  InputSync();
}

void Client::Press(unsigned button) {
  XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
  InputSync();
}

void Client::Release(unsigned button) {
  XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
  InputSync();
}

void Client::Click(unsigned button) {
  XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
  InputSync();
}

void Client::ClickAt(int x, int y, unsigned button) {
  MovePointer(x, y);
  Click(button);
}

void Client::DoubleClick(unsigned button, Ms interval) {
  XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
  XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
  // The last argument is a delay in milliseconds that the server itself observes, and CurrentTime
  // is 0, no delay. The gap between the clicks thus does not depend on how this process is
  // scheduled.
  XTestFakeButtonEvent(dpy_, button, True, static_cast<unsigned long>(interval.count()));
  XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
  InputSync();
}

void Client::Drag(int x0, int y0, int x1, int y1, unsigned button, int steps) {
  // Avoids a division by zero below. From 100 to 108 in 4 steps the pointer visits 102, 104, 106
  // and 108; multiplying before dividing makes the last step land exactly on the target.
  if (steps < 1) steps = 1;
  MovePointer(x0, y0);
  Press(button);
  for (int i = 1; i <= steps; i++)
    MovePointer(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  Release(button);
}

namespace {
// Finds the key but not the modifiers it needs: a symbol that sits on a shifted level requires
// Shift to be pressed as well.
KeyCode CodeOf(Display* dpy, KeySym sym) {
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  if (!code) {
    const char* n = XKeysymToString(sym);
    ADD_FAILURE() << "no key produces " << (n ? n : "?");
  }
  return code;
}
}  // namespace

// The key stays down in the server until KeyUp, and on a shared server even into the next test.
bool Client::KeyDown(KeySym sym) {
  const KeyCode code = CodeOf(dpy_, sym);
  if (!code) return false;
  XTestFakeKeyEvent(dpy_, code, True, CurrentTime);
  InputSync();
  return true;
}

bool Client::KeyUp(KeySym sym) {
  const KeyCode code = CodeOf(dpy_, sym);
  if (!code) return false;
  XTestFakeKeyEvent(dpy_, code, False, CurrentTime);
  InputSync();
  return true;
}

bool Client::Key(KeySym sym) { return KeyCombo({sym}); }

bool Client::KeyCombo(std::initializer_list<KeySym> syms) {
  // All symbols are looked up before the first press, so an unknown one leaves no key held down.
  // For Alt_L and Right the order is Alt down, Right down, Right up, Alt up.
  std::vector<KeyCode> codes;
  for (KeySym s : syms) {
    const KeyCode c = CodeOf(dpy_, s);
    if (!c) return false;
    codes.push_back(c);
  }
  for (KeyCode c : codes) XTestFakeKeyEvent(dpy_, c, True, CurrentTime);
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) XTestFakeKeyEvent(dpy_, *it, False, CurrentTime);
  InputSync();
  return true;
}

// ---------------------------------------------------------------------------
// Fixture

std::string WMTest::GetResources() const { return "ORV.HintEnable: False\n"; }

std::vector<std::string> WMTest::AllowedErrors() const {
  return {"Backing store cannot be enabled", "Can't open ORV_Sounds/SoundMapping"};
}

// A log line passes if it contains any of the allowed texts, either from the overridable list or
// added by the test itself.
std::vector<std::string> WMTest::UnexpectedErrors() const {
  std::vector<std::string> allowed = AllowedErrors();
  allowed.insert(allowed.end(), allowed_errors_.begin(), allowed_errors_.end());
  std::vector<std::string> unexpected;
  if (!home) return unexpected;
  for (const std::string& line : home->ErrorLog()) {
    bool ok = false;
    for (const std::string& a : allowed) ok = ok || line.find(a) != std::string::npos;
    if (!ok) unexpected.push_back(line);
  }
  return unexpected;
}

std::unique_ptr<Server> WMTest::shared_server_;

// The next suite may want other server options, so the shared server ends with its suite.
void WMTest::TearDownTestSuite() { shared_server_.reset(); }

void WMTest::SetUp() {
  if (ShareServer()) {
    // A server that died in an earlier test is replaced. Otherwise the one from the suite's first
    // test stays, so differing options of later tests have no effect.
    if (!shared_server_ || !shared_server_->Alive()) shared_server_ = std::make_unique<Server>(GetServerOptions());
    ASSERT_TRUE(shared_server_->Ok());
    server = shared_server_.get();
  } else {
    own_server_ = std::make_unique<Server>(GetServerOptions());
    ASSERT_TRUE(own_server_->Ok());
    server = own_server_.get();
  }
  home = std::make_unique<Home>();
  ASSERT_FALSE(home->Path().empty());
  client = std::make_unique<Client>(server->DisplayName());
  ASSERT_TRUE(client->Ok());
  // The suites were written for the drawn transitions, which OpenGL (on by
  // default, and Xvfb has GLX) would replace: a suite asks for it by name.
  std::string resources = GetResources();
  // Any mention of the resource counts as a choice by the suite and is left alone.
  if (resources.find("ORV.GLEnable") == std::string::npos) resources += "ORV.GLEnable: False\n";
  LoadResources(client->dpy(), resources);
  for (int s = 0; s < server->NumScreens(); s++) {
    const std::string text = GetScreenResources(s);
    if (!text.empty()) LoadScreenResources(client->dpy(), s, text);
  }
  PrepareHome(*home);
  if (StartWMInSetUp()) {
    ASSERT_NO_FATAL_FAILURE(StartWM());
  }
}

void WMTest::StartWM() {
  // Set before the start is known to succeed and not cleared by StopWM, so TearDown judges the log
  // after a failed start and after a test that stopped the program itself.
  started_wm_ = true;
  wm = std::make_unique<WMProcess>(server->WMDisplayName(), *home, GetWMOptions());
  std::vector<int> screens;
  for (int s = 0; s < server->NumScreens(); s++) screens.push_back(s);
  ASSERT_TRUE(wm->WaitUntilOwnsRoot(Ms(15000), screens))
      << "the window manager did not take the root"
      << (wm->Ended() ? " (" + Describe(*wm->Ended()) + ")" : std::string())
      << "\nstderr:\n" << wm->Stderr() << "\nerror log:\n" << home->Read(".Orvane-errors").value_or("");
}

// The log is read after the process has ended and so holds its last messages. With wm empty,
// TearDown skips its check that the program is alive.
std::vector<std::string> WMTest::StopWM() {
  if (wm) {
    wm->Stop();
    wm.reset();
  }
  return home->ErrorLog();
}

void WMTest::RestartWM() {
  StopWM();
  // The old instance's redirect must be gone before the new one asks for it.
  ORV_ASSERT_WAIT(!RootIsOwned(client->dpy(), 0), 5000);
  StartWM();
}

std::string WMTest::SaveScreenshot(const std::string& name) {
  if (!client || !client->Ok() || !home) return "";
  const std::string path = home->File(name + ".png");
  return Screenshot(client->dpy(), 0, path) ? path : "";
}

void WMTest::TearDown() {
  // The picture is taken first, while the window manager and its windows are still there.
  if (HasFailure()) {
    const std::string path = SaveScreenshot("failure-" + CurrentTestName());
    if (!path.empty()) fprintf(stderr, "orvtest: screenshot %s\n", path.c_str());
    if (home) {
      for (const std::string& line : home->ErrorLog()) fprintf(stderr, "orvtest: error log: %s\n", line.c_str());
    }
  }
  if (wm && check_alive) {
    const bool alive = wm->Alive();
    EXPECT_TRUE(alive) << "the window manager died: "
                       << (wm->Ended() ? Describe(*wm->Ended()) : std::string("?"))
                       << "\nstderr:\n" << wm->Stderr();
    // A crash restarts the program in the same process, so only the log shows it.
    if (home) {
      for (const std::string& line : home->ErrorLog())
        EXPECT_EQ(line.find("aborted due to"), std::string::npos) << "the window manager crashed: " << line;
    }
    if (alive) {
      // Both a clean exit and death by the SIGTERM itself are accepted. A program that ignores the
      // signal is killed after the grace period and shows up here as signal 9.
      const ExitStatus st = wm->Stop();
      EXPECT_TRUE((st.exited && st.code == 0) || st.signal == SIGTERM)
          << "the window manager did not end on SIGTERM: " << Describe(st);
    }
  }
  // If the checks above were skipped, the destructor stops the process here.
  wm.reset();
  // Read once it has ended, so messages of its shutdown count too.
  if (started_wm_) {
    for (const std::string& line : UnexpectedErrors()) ADD_FAILURE() << "unexpected in the error log: " << line;
    // A sanitizer tree's report that did not end the program (a data race
    // goes on by default) shows only on its stderr.
    const std::string err = home ? home->Read("wm-stderr.txt").value_or("") : "";
    for (const char* mark : {"WARNING: ThreadSanitizer", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:"})
      if (err.find(mark) != std::string::npos) {
        ADD_FAILURE() << "the window manager reported on stderr:\n" << err.substr(0, 8192);
        break;
      }
  }
  if (client && ShareServer()) {
    // The next test starts from a bare root: resources and properties go.
    XDeleteProperty(client->dpy(), client->Root(0), client->Intern("RESOURCE_MANAGER"));
    for (int s = 0; s < server->NumScreens(); s++)
      XDeleteProperty(client->dpy(), client->Root(s), client->Intern("SCREEN_RESOURCES"));
    // Makes sure the deletions have been carried out before the connection closes.
    client->Sync();
  }
  // Connections close before the server ends; Xlib's default answer to a lost server is to exit
  // the whole test program.
  client.reset();
  own_server_.reset();
  server = nullptr;
  home.reset();  // last, so it sees whether the test failed
}

// Counts, by type, the resources held by the client that owns the given window. The map is empty
// if the extension is missing or no client matches.
std::map<std::string, int> ClientResources(Display* dpy, Window owned) {
  std::map<std::string, int> out;
  int event_base, error_base;
  if (!XResQueryExtension(dpy, &event_base, &error_base)) return out;
  int count = 0;
  XResClient* clients = nullptr;
  if (!XResQueryClients(dpy, &count, &clients)) return out;
  // Zero stands for no match. A resource id is the client's base plus low bits covered by its
  // mask: with mask 0x1fffff, window 0x40000a leaves 0x400000, which is the base to look for.
  XID base = 0;
  for (int i = 0; i < count; i++)
    if ((owned & ~clients[i].resource_mask) == clients[i].resource_base) base = clients[i].resource_base;
  XFree(clients);
  if (!base) return out;
  int types = 0;
  XResType* list = nullptr;
  if (!XResQueryClientResources(dpy, base, &types, &list)) return out;
  for (int i = 0; i < types; i++) {
    char* name = XGetAtomName(dpy, list[i].resource_type);
    out[name ? name : "?"] = static_cast<int>(list[i].count);
    if (name) XFree(name);
  }
  XFree(list);
  return out;
}

// The port in the zeroed address is 0, so the kernel picks a free one and getsockname reads it
// back; tests running side by side don't collide. `flags` adds socket type flags such as
// SOCK_NONBLOCK. The caller closes the descriptor; on failure the result is -1 and *port is
// untouched.
int ListenLoopback(int* port, int flags) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
  if (fd < 0) return -1;
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 5) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(a.sin_port);
  return fd;
}

// Blocks until the connection is made or refused. The descriptor belongs to the caller, and -1
// reports a failure.
int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace orvtest
