// The control panel's protocol side: discovery files, connections, the
// settings report and every request, each one a complete synchronous exchange.
#include "panel/api.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Every request and the settings report work on this one state, so one connection exists at a
// time. A button handler that runs inside a setter sees it too, which is why values are stored
// here before their setter is called.
PanelState g_state;
// Written by the signal handler and read in Write, hence the volatile sig_atomic_t.
volatile sig_atomic_t g_pipe_broken = 0;

// A window manager that stops answering must not freeze the window for
// good: a receive or send that waits this long fails (Read still tries once more).
constexpr int kSocketTimeoutSeconds = 10;

// Its semicolon is the first separator of a discovery file's name, the one fillentry looks for.
constexpr const char* kPrefix = ".Orvanesocket;";

void print(const std::string& text) {
  if (g_state.widgets) g_state.widgets->PrintMessage(text);
}

std::string home() {
  const char* h = getenv("HOME");
  return h ? h : "";
}

// Returns a reference, so `empty` must outlive the caller's use of the result. An index out of
// range and a slot never filled both give `empty`.
const std::string& slot(const std::array<std::optional<std::string>, kMaxWorkspaces>& a, int i,
                        const std::string& empty) {
  return i >= 0 && i < kMaxWorkspaces && a[i] ? *a[i] : empty;
}

// The highest index the Screens page can show.
int lastScreen() {
  // A count of 30 is cut to 25 and gives 24, 4 gives 3, and 0 or a negative count gives 0, so the
  // result is a valid slot index.
  int n = g_state.nbscreens;
  if (n > kMaxWorkspaces) n = kMaxWorkspaces;
  return n < 1 ? 0 : n - 1;
}

// An unset name or background is shown as an empty string.
void showCurrentScreen() {
  if (!g_state.widgets) return;
  static const std::string empty;
  g_state.widgets->setScreen(g_state.curscreen, slot(g_state.workspace, g_state.curscreen, empty),
                             slot(g_state.background, g_state.curscreen, empty));
}

// A message goes out in one send: a code and its fields in separate small
// segments would wait for the peer's delayed acknowledgement of the first.
class Outgoing {
 public:
  // The code comes first on the wire; the chained calls append its fields in the order they are
  // written.
  explicit Outgoing(int code) { i(code); }
  Outgoing& i(int v) {
    // Unsigned, so that shifting a negative value is well defined. The low byte goes first
    // whatever the machine's own order: 258 is sent as 02 01 00 00.
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; k++) bytes_.push_back(static_cast<char>(u >> (8 * k)));
    return *this;
  }
  Outgoing& s(const std::string& text) {
    // The cast can only lose bits for a text longer than INT_MAX, and the message is then too long
    // for send(), which refuses it.
    i(static_cast<int>(text.size()));
    bytes_ += text;
    return *this;
  }
  // True only when the whole message went out. A broken connection has been reported and closed by
  // the time Write returns here.
  bool send() const {
    if (bytes_.size() > static_cast<size_t>(INT_MAX)) return false;
    const int n = static_cast<int>(bytes_.size());
    return Write(g_state.sock, bytes_.data(), n) == n;
  }

 private:
  std::string bytes_;
};

// The acknowledgement's three outcomes: 1 accepted, 0 refused, -1 lost.
int readAck() {
  int ack = 0;
  // Any integer other than AckOk counts as a refusal; -1 is kept for an answer that could not be
  // read.
  if (!ReadInt(g_state.sock, ack)) return -1;
  return ack == AckOk ? 1 : 0;
}

void printOutcome(int outcome) {
  print(outcome == 1 ? "OK" : outcome == 0 ? "Orvane reported an error" : "Protocol error");
}

// Sends a code alone and reads the acknowledgement.
int simpleRequest(int code) {
  if (!Outgoing(code).send()) return -1;
  return readAck();
}

// A two-state setting: nothing is sent for the state already held, and a
// refused change puts the buttons back through the same setter the report
// uses, whose handler then finds nothing to send.
void twoState(int value, int& held, int on_code, int off_code, void (PanelWidgets::*setter)(int)) {
  // Anything but 1 means off, as in the widget setters, so the comparison with `held` is between 0
  // and 1.
  value = value == 1 ? 1 : 0;
  if (value == held) return;
  const int outcome = simpleRequest(value ? on_code : off_code);
  printOutcome(outcome);
  if (outcome == 1) {
    // The held value changes only once accepted. Otherwise the setter is given the old value, and
    // the handler it triggers calls back here with value == held and stops at the test above.
    held = value;
  } else if (g_state.widgets) {
    (g_state.widgets->*setter)(held);
  }
}

// The tag is consumed even when it is not the expected one, so after a false result the stream
// cannot be read on and the caller must give up the report.
bool readTag(int expected) {
  int tag = 0;
  return ReadInt(g_state.sock, tag) && tag == expected;
}

// A two-state item: the tag is `first` (state 1) or `first` + 1 (state 0).
bool readPair(int first, int& state) {
  int tag = 0;
  // Works only for settings whose two codes are consecutive, with the state-1 code first. `state`
  // is left alone on failure.
  if (!ReadInt(g_state.sock, tag) || (tag != first && tag != first + 1)) return false;
  state = tag == first ? 1 : 0;
  return true;
}

// A count and that many strings; the first 25 replace the slots.
bool readStrings(std::array<std::optional<std::string>, kMaxWorkspaces>& slots) {
  int count = 0;
  if (!ReadInt(g_state.sock, count) || count < 0) return false;
  // Cleared first, so that a shorter list leaves no names from an earlier report behind. A failure
  // further down leaves the slots partly filled.
  for (auto& s : slots) s.reset();
  for (int i = 0; i < count; i++) {
    std::string text;
    // Strings past the last slot must still be read, or the next tag would be looked for inside
    // them: with a count of 30 the last five are read and dropped.
    if (ReadString(g_state.sock, text) != 0) return false;
    if (i < kMaxWorkspaces) slots[i] = std::move(text);
  }
  return true;
}

// Reads the items in the fixed order the window manager sends them, storing and showing each as it
// arrives. A wrong tag or failed read returns 1 at once, and what was already stored stays.
int readReport() {
  const int s = g_state.sock;
  PanelWidgets* w = g_state.widgets;
  std::string dir;
  if (!readTag(ChangeResource) || ReadString(s, dir) != 0) return 1;
  if (w) w->setResourceText(dir);

  struct Pair {
    int first;
    int& held;
    void (PanelWidgets::*setter)(int);
  };
  // The order of the rows is the order on the wire; `held` refers straight into the state.
  const Pair first_pairs[] = {
      {OpenGLOn, g_state.openGLIsEnabled, &PanelWidgets::setOpenGL},
      {SoundOn, g_state.soundIsEnabled, &PanelWidgets::setSound},
      {LeftHanded, g_state.mouseIsLeft, &PanelWidgets::setLeftMouse},
      {FixedPanel, g_state.panelIsFixed, &PanelWidgets::setFixedPanel},
  };
  for (const Pair& p : first_pairs) {
    // The state is filled before the setter runs, so the button's handler finds the value already
    // held.
    if (!readPair(p.first, p.held)) return 1;
    if (w) (w->*p.setter)(p.held);
  }

  int n = 0;
  if (!readTag(NbScreens) || !ReadInt(s, n)) return 1;
  g_state.nbscreens = n;
  if (w) w->setScreensNumber(n);
  if (!readTag(WorkspaceName) || !readStrings(g_state.workspace)) return 1;
  if (!readTag(Background) || !readStrings(g_state.background)) return 1;
  // Back to the first screen before anything is drawn: the old index may lie beyond the new count.
  g_state.curscreen = 0;
  showCurrentScreen();

  int steps = 0;
  if (!readTag(TransitionSteps) || !ReadInt(s, steps)) return 1;
  if (w) w->setTransistionSteps(steps);
  int x = 0, y = 0;
  if (!readTag(GetPanelCoord) || !ReadInt(s, x) || !ReadInt(s, y)) return 1;
  if (w) w->setCoords(x, y);

  // An older window manager ends its report here.
  int next = 0;
  // This integer is either the final acknowledgement or the tag of the panel width, so it is read
  // without expecting one of them.
  if (!ReadInt(s, next)) return 1;
  if (next == AckOk) {
    print("Resources loaded");
    g_state.retrieve = 0;
    if (w) w->hideWidth();
    return 0;
  }
  if (w) w->showWidth();
  int width = 0;
  if (next != GetPanelWidth || !ReadInt(s, width)) return 1;
  if (w) w->setWidth(width);
  if (!readPair(UpperBarOn, g_state.upperBarIsEnabled)) return 1;
  if (w) w->setUpperBar(g_state.upperBarIsEnabled);
  int enter = 0;
  if (!readPair(RaiseOnEnter, enter)) return 1;
  // The report tells whether entering is enough, while the state records whether a click is
  // needed, hence the inversion: RaiseOnEnter gives enter = 1 and stores 0.
  g_state.PolicyRaiseClickIsEnabled = enter ? 0 : 1;
  if (w) w->setPolicy(enter ? RaiseOnEnter : RaiseOnClick);
  if (!readPair(SelectOnEnter, enter)) return 1;
  g_state.PolicySelectClickIsEnabled = enter ? 0 : 1;
  if (w) w->setPolicy(enter ? SelectOnEnter : SelectOnClick);
  if (!readPair(StartupHintOn, g_state.hintIsEnabled)) return 1;
  if (w) w->setHint(g_state.hintIsEnabled);

  // The longer report has its own acknowledgement at the end; until it is read the load does not
  // count as successful.
  const int outcome = readAck();
  if (outcome != 1) {
    printOutcome(outcome);
    return 1;
  }
  print("Resources loaded");
  g_state.retrieve = 0;
  return 0;
}

// Returns a connected socket that the caller owns, or -1 with the reason already printed and
// nothing left open.
int connectLoopback(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    perror("socket");
    print("Cannot open socket");
    return -1;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The cast to 16 bits above would turn 65537 into port 1, so the range is tested on the full
  // number before connecting. EINVAL gives perror something to say.
  if (port < 1 || port > 65535) {
    errno = EINVAL;
  } else if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    return s;
  }
  // Before close(), which may change errno.
  perror("connect");
  print("Cannot connect to Orvane");
  close(s);
  return -1;
}

int connectRemote(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // No service is passed, so the addresses come back without a port; it is filled in below. The
  // first address of the list is the one used.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
    fprintf(stderr, "%s : Unknown server name !!\n", host.c_str());
    print("Unknown server name");
    return -1;
  }
  const int s = socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    perror("socket");
    print("Cannot open socket");
    freeaddrinfo(res);
    return -1;
  }
  // Large enough for either address family, and a copy, because the list it comes from is freed
  // before connecting.
  sockaddr_storage a{};
  memcpy(&a, res->ai_addr, res->ai_addrlen);
  const socklen_t len = res->ai_addrlen;
  freeaddrinfo(res);
  // The port sits in a different structure for each family, and in network byte order in both.
  if (a.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&a)->sin_port = htons(static_cast<uint16_t>(port));
  if (a.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&a)->sin6_port = htons(static_cast<uint16_t>(port));
  if (port < 1 || port > 65535) {
    errno = EINVAL;
  } else if (connect(s, reinterpret_cast<sockaddr*>(&a), len) == 0) {
    return s;
  }
  perror("connect");
  print("Cannot connect to Orvane");
  close(s);
  return -1;
}

}  // namespace

PanelState& panelState() { return g_state; }

void resetPanelState(PanelWidgets* widgets) {
  // Must come before the state is replaced, which would lose the descriptor.
  if (g_state.sock >= 0) close(g_state.sock);
  g_state = PanelState{};
  g_state.widgets = widgets;
  g_pipe_broken = 0;
}

// ---------------------------------------------------------------------------
// Framing

int Read(int s, void* buf, int n) {
  char* p = static_cast<char*>(buf);
  int got = 0;
  bool retry = true;
  while (got < n) {
    const ssize_t r = recv(s, p + got, static_cast<size_t>(n - got), 0);
    if (r > 0) {
      got += static_cast<int>(r);
      // Any progress earns a new second chance, so only two fruitless receives in a row end the
      // read. With the 10 second timeout, a silent peer costs about 10 + 0.5 + 10 seconds.
      retry = true;
      continue;
    }
    // An interrupted call is repeated without using up the second chance.
    if (r < 0 && errno == EINTR) continue;
    if (!retry) return 0;
    retry = false;
    poll(nullptr, 0, 500);
  }
  return n > 0 ? n : 0;
}

int Write(int s, const void* buf, int n) {
  const char* p = static_cast<const char*>(buf);
  int sent = 0;
  while (sent < n) {
    // A send may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t r = send(s, p + sent, static_cast<size_t>(n - sent), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 1) {
      // GIO ignores the signal process-wide once it makes its first
      // socket (the file chooser does): then the error alone says it.
      if (g_pipe_broken || (r < 0 && errno == EPIPE)) brokenPipe();
      return 0;
    }
    sent += static_cast<int>(r);
  }
  return n > 0 ? n : 0;
}

// `v` is written only on success, so callers keep their initial value otherwise.
int ReadInt(int s, int& v) {
  unsigned char b[4];
  if (Read(s, b, 4) != 4) return 0;
  // Assembled unsigned so the top byte can be shifted without overflow; FF FF FF FF then becomes
  // -1 through the cast.
  const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  v = static_cast<int32_t>(u);
  return 1;
}

int WriteInt(int s, int v) {
  const uint32_t u = static_cast<uint32_t>(v);
  const unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                              static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
  return Write(s, b, 4) == 4 ? 1 : 0;
}

int ReadString(int s, std::string& out) {
  int len = 0;
  // The length is checked before any memory is asked for. After a refused length the string's
  // bytes are still unread, so the connection's framing is lost to the caller.
  if (!ReadInt(s, len) || len < 0 || len > kMaxStringLength) return 1;
  try {
    out.assign(static_cast<size_t>(len), '\0');
  } catch (const std::bad_alloc&) {
    fputs("FATAL : Cannot alloc memory\n", stderr);
    exit(0);
  }
  // A length of 0 is a valid empty string and needs no receive.
  if (len > 0 && Read(s, out.data(), len) != len) return 1;
  return 0;
}

int WriteString(int s, const std::string& str) {
  if (str.size() > static_cast<size_t>(INT_MAX)) return 1;
  const int len = static_cast<int>(str.size());
  if (!WriteInt(s, len)) return 1;
  if (len > 0 && Write(s, str.data(), len) != len) return 1;
  return 0;
}

// ---------------------------------------------------------------------------
// Discovery and connections

std::string thisHostName() {
  // Zeroed and filled to one byte less than its size, so the name is terminated even if it was
  // cut.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

int fillentry(ServerEntry& entry, const std::string& filename) {
  // For ".Orvanesocket;alpha;:0" the first semicolon ends the prefix and the second ends the host:
  // host "alpha", display ":0". Without a second one the rest is all host.
  const size_t first = filename.find(';');
  const std::string rest = first == std::string::npos ? "" : filename.substr(first + 1);
  const size_t second = rest.find(';');
  entry.host = second == std::string::npos ? rest : rest.substr(0, second);
  entry.display = second == std::string::npos ? "" : rest.substr(second + 1);
  // This exact comparison decides two things: whether connectToORV uses the loopback address, and
  // whether lookforORV may delete the file.
  entry.local = entry.host == thisHostName();

  // Not blocking on a fifo someone left in its place, and reading a few bytes only.
  const std::string path = home() + "/" + filename;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    perror("fopen");
    return 1;
  }
  // One byte more than is read, and zeroed, so the scan below meets a terminator.
  char text[15] = {};
  ssize_t r;
  do {
    r = read(fd, text, 14);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    perror("fread");
    close(fd);
    return 1;
  }
  close(fd);
  // Leading blanks allowed; the number ends at the first non-digit. An
  // empty file gives no port: the probe then finds it stale.
  const char* p = text;
  while (*p == ' ' || *p == '\t') p++;
  long port = 0;
  // Stops as soon as the value passes 65535, so a long run of digits cannot overflow. Such a value
  // stays out of range, and the connect functions refuse it.
  for (; *p >= '0' && *p <= '9' && port <= 65535; p++) port = port * 10 + (*p - '0');
  entry.port = static_cast<int>(port);
  return 0;
}

void freeServers(std::vector<ServerEntry>& servers) { servers.clear(); }

// Builds the list from the home directory, keeping a local entry only if a connection to it
// succeeds. One discovery file that cannot be read ends the search with an empty list and 1.
int lookforORV(std::vector<ServerEntry>& servers) {
  servers.clear();
  // The probes talk to standard output and error only.
  PanelWidgets* const widgets = g_state.widgets;
  // With no widgets print() drops its text, and a broken pipe during a probe hides nothing. The
  // Restore object puts the pointer back on every way out.
  g_state.widgets = nullptr;
  struct Restore {
    PanelWidgets* w;
    ~Restore() { g_state.widgets = w; }
  } restore{widgets};
  const std::string dir = home() + "/.";
  DIR* d = opendir(dir.c_str());
  if (!d) {
    perror("opendir()");
    return 1;
  }
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.compare(0, strlen(kPrefix), kPrefix) != 0) continue;
    servers.emplace_back();
    if (fillentry(servers.back(), name) != 0) {
      freeServers(servers);
      closedir(d);
      return 1;
    }
    // A file naming another machine may belong to a live Orvane there (the
    // home directory is shared): it is listed and never removed.
    if (!servers.back().local) continue;
    const int probe = connectToORV(servers.back());
    if (probe == 0) disconnectFromORV();
    // connectToORV left this pointing into the vector, whose elements move when it grows and
    // vanish with pop_back.
    g_state.curs = nullptr;
    if (probe == 0) continue;
    const std::string path = home() + "/" + name;
    printf("Removing %s\n", path.c_str());
    fflush(stdout);
    // The file and its entry go together: the connection failed, so neither leads to a running
    // window manager.
    unlink(path.c_str());
    servers.pop_back();
  }
  closedir(d);
  // No names from an earlier connection are carried over to the one chosen next.
  for (auto& s : g_state.workspace) s.reset();
  for (auto& s : g_state.background) s.reset();
  return 0;
}

// On success the state owns the socket and keeps a pointer to `entry`, so the caller must keep
// that entry alive and in place while connected.
int connectToORV(const ServerEntry& entry) {
  printf("Connecting to %s...\n", entry.host.c_str());
  fflush(stdout);
  // This machine's Orvane listens on the loopback address only.
  const int s = entry.local ? connectLoopback(entry.port) : connectRemote(entry.host, entry.port);
  if (s < 0) {
    g_state.sock = -1;
    return 1;
  }
  // Set on the socket after connecting, so they bound the sends and receives that follow.
  const timeval tv{kSocketTimeoutSeconds, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  g_state.sock = s;
  g_state.curs = &entry;
  return 0;
}

void disconnectFromORV() {
  if (g_state.sock == -1) return;
  printf("Disconnect\n");
  fflush(stdout);
  // If this send finds the pipe broken, brokenPipe has already closed the socket and set it to -1,
  // which is why the descriptor is tested again before closing.
  const bool sent = Outgoing(CloseRequest).send();
  if (sent) {
    // Leaves the peer a second to take the request before the connection closes.
    poll(nullptr, 0, 1000);
  } else {
    print("Protocol error");
  }
  // The connection is useless either way; keeping it would leak it at the next connect.
  if (g_state.sock >= 0) close(g_state.sock);
  g_state.sock = -1;
}

int retrieveAll() {
  if (!Outgoing(AskForInfos).send()) return 1;
  // Raised before the report is read, because its setters run the buttons' handlers; readReport
  // lowers it when the load succeeds.
  g_state.retrieve = 1;
  return readReport();
}

// ---------------------------------------------------------------------------
// Requests

void SendOpenGL(int on) {
  twoState(on, g_state.openGLIsEnabled, OpenGLOn, OpenGLOff, &PanelWidgets::setOpenGL);
}
void SendSound(int on) { twoState(on, g_state.soundIsEnabled, SoundOn, SoundOff, &PanelWidgets::setSound); }
void SendMouseLeft(int left) {
  twoState(left, g_state.mouseIsLeft, LeftHanded, RightHanded, &PanelWidgets::setLeftMouse);
}
void SendFixedPanel(int fixed) {
  twoState(fixed, g_state.panelIsFixed, FixedPanel, UnfixedPanel, &PanelWidgets::setFixedPanel);
}
void SendUpperBar(int on) {
  twoState(on, g_state.upperBarIsEnabled, UpperBarOn, UpperBarOff, &PanelWidgets::setUpperBar);
}
void SendHint(int on) { twoState(on, g_state.hintIsEnabled, StartupHintOn, StartupHintOff, &PanelWidgets::setHint); }

void SendPolicy(int code) {
  const bool raise = code == RaiseOnEnter || code == RaiseOnClick;
  if (!raise && code != SelectOnEnter && code != SelectOnClick) return;
  int& click = raise ? g_state.PolicyRaiseClickIsEnabled : g_state.PolicySelectClickIsEnabled;
  const int click_code = raise ? RaiseOnClick : SelectOnClick;
  const int enter_code = raise ? RaiseOnEnter : SelectOnEnter;
  // Nothing is sent for the policy already in force: with click = 1, RaiseOnClick returns here and
  // RaiseOnEnter goes on.
  if (code == (click ? click_code : enter_code)) return;
  const int outcome = simpleRequest(code);
  printOutcome(outcome);
  if (outcome == 1) {
    click = code == click_code ? 1 : 0;
  } else if (g_state.widgets) {
    // There are only two choices and the refused one was not in force, so the opposite code
    // restores the buttons.
    g_state.widgets->setPolicy(code == click_code ? enter_code : click_code);
  }
}

void SendTransitionSteps() {
  const int steps = g_state.widgets ? g_state.widgets->readTransitionSteps() : 1;
  // Starts as lost, so a message that could not be sent is reported without waiting for an answer.
  int outcome = -1;
  if (Outgoing(TransitionSteps).i(steps).send()) outcome = readAck();
  printOutcome(outcome);
}

void SendNScreens() {
  const int v = g_state.widgets ? g_state.widgets->readNScreens() : 1;
  int outcome = -1;
  // The new count must be accepted first, since the names sent below are for workspaces it
  // creates.
  if (Outgoing(NbScreens).i(v).send()) outcome = readAck();
  if (outcome != 1) {
    printOutcome(outcome);
    return;
  }
  // The window manager gives returning workspaces its default names; the
  // panel still remembers what they were called.
  for (int i = g_state.nbscreens < 0 ? 0 : g_state.nbscreens; i < v && i < kMaxWorkspaces; i++) {
    // Going from 4 to 6 sends indexes 4 and 5. value_or makes a copy, so the call can store into
    // the same slot it came from. Each call is a full exchange that prints its own outcome.
    sendNewWorkspaceName(i, g_state.workspace[i].value_or("New Workspace"));
    sendNewBackground(i, g_state.background[i].value_or("None"));
  }
  // Only now, because the loop starts from the old count, and before lastScreen(), which uses the
  // new one: shrinking from 6 to 3 with screen 5 shown moves to screen 2.
  g_state.nbscreens = v;
  if (g_state.curscreen > lastScreen()) {
    g_state.curscreen = lastScreen();
    showCurrentScreen();
  }
  print("OK");
}

void GetCoords() {
  int x = 0, y = 0, outcome = -1;
  // The coordinates precede the acknowledgement, and both must be read before it. They are shown
  // only if it accepts.
  if (Outgoing(GetPanelCoord).send() && ReadInt(g_state.sock, x) && ReadInt(g_state.sock, y))
    outcome = readAck();
  if (outcome == 1 && g_state.widgets) g_state.widgets->setCoords(x, y);
  printOutcome(outcome);
}

void SetCoords() {
  int x = 0, y = 0, outcome = -1;
  if (g_state.widgets) g_state.widgets->readCoords(x, y);
  if (Outgoing(SetPanelCoord).i(x).i(y).send())
    outcome = readAck();
  // Writes the values back as they were sent, so the entries show the numbers the window manager
  // accepted.
  if (outcome == 1 && g_state.widgets) g_state.widgets->setCoords(x, y);
  printOutcome(outcome);
}

void GetWidth() {
  int width = 0, outcome = -1;
  if (Outgoing(GetPanelWidth).send() && ReadInt(g_state.sock, width)) outcome = readAck();
  if (outcome == 1 && g_state.widgets) g_state.widgets->setWidth(width);
  printOutcome(outcome);
}

void SetWidth() {
  const int width = g_state.widgets ? g_state.widgets->readWidth() : 0;
  int outcome = -1;
  if (Outgoing(SetPanelWidth).i(width).send()) outcome = readAck();
  // The entry then shows the number that was read from it and accepted, not the text as typed.
  if (outcome == 1 && g_state.widgets) g_state.widgets->setWidth(width);
  printOutcome(outcome);
}

void sendNewWorkspaceName(int index, std::string name) {
  // The panel's copy is set before the exchange and whatever its outcome; SendNScreens sends it
  // again when the workspace returns. An index outside the slots is sent but not remembered.
  if (index >= 0 && index < kMaxWorkspaces) g_state.workspace[index] = name;
  int outcome = -1;
  if (Outgoing(WorkspaceName).i(index).s(name).send()) outcome = readAck();
  printOutcome(outcome);
}

void sendNewBackground(int index, std::string file) {
  // Kept like the workspace name, and likewise sent again by SendNScreens.
  if (index >= 0 && index < kMaxWorkspaces) g_state.background[index] = file;
  int outcome = -1;
  if (Outgoing(Background).i(index).s(file).send()) outcome = readAck();
  printOutcome(outcome);
}

int sendRestart() {
  const std::string dir = g_state.widgets ? g_state.widgets->getResourceText() : "";
  // No acknowledgement is read: after this message the only thing left is to disconnect. If it
  // cannot be sent, the result 1 keeps the program running.
  if (!Outgoing(ChangeResource).s(dir).send()) {
    print("Protocol error");
    return 1;
  }
  disconnectFromORV();
  printf("Exiting; relaunch the control panel when Orvane is\n\trestarted\n");
  fflush(stdout);
  return 0;
}

void changeScreenName() {
  // The index is the screen shown at the time of the call, so the name goes to the one the user is
  // looking at.
  if (g_state.widgets) sendNewWorkspaceName(g_state.curscreen, g_state.widgets->getWorkspaceName());
}

void changeBackground() {
  if (g_state.widgets) sendNewBackground(g_state.curscreen, g_state.widgets->getBackground());
}

void dspScreenPlus() {
  // Stops at the last screen instead of wrapping round; the redraw happens even when the index did
  // not move.
  if (g_state.curscreen < lastScreen()) g_state.curscreen++;
  showCurrentScreen();
}

void dspScreenMinus() {
  if (g_state.curscreen > 0) g_state.curscreen--;
  showCurrentScreen();
}

void setSelectionMode(int mode) { g_state.SelectionMode = mode; }
int getSelectionMode() { return g_state.SelectionMode; }

void sigpipe(int) { g_pipe_broken = 1; }

void brokenPipe() {
  // Cleared so that a failed send on a later connection is not taken for a broken pipe because of
  // this one.
  g_pipe_broken = 0;
  print("Control panel disconnected");
  if (g_state.widgets) g_state.widgets->hideSelections();
  if (g_state.sock >= 0) close(g_state.sock);
  // Makes a later disconnectFromORV return at once instead of sending on a closed descriptor.
  g_state.sock = -1;
}

int parseDecimal(const std::string& text, int fallback) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') p++;
  if (!*p) return fallback;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a range error.
  errno = 0;
  char* end = nullptr;
  const long v = strtol(p, &end, 10);
  // end == p means there were no digits. The INT limits matter where long is wider than int:
  // 3000000000 then fits a long but gives the fallback.
  if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return fallback;
  while (*end == ' ' || *end == '\t') end++;
  // "12 " gives 12, while "12a" leaves a character over and gives the fallback.
  return *end ? fallback : static_cast<int>(v);
}
