// A small stand-in for a window manager's control server: it listens on the
// loopback address, serves one connection at a time, keeps a model of the
// settings that the requests change, answers the report from it, and records
// every message it read. Codes listed in `refuse` are answered 104.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "api/ORV_ApiCode.hpp"

namespace paneltest {

// The bytes of the wire: little-endian int32 and length-prefixed strings.
struct Wire {
  std::string bytes;
  // Going through uint32_t keeps the shifts well defined for negative values; 258 becomes the
  // bytes 02 01 00 00. Returning the object lets a whole message be written as one chain.
  Wire& i(int v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; k++) bytes.push_back(static_cast<char>(u >> (8 * k)));
    return *this;
  }
  // The length counts bytes and no terminator follows: "Web" is sent as 03 00 00 00 and three
  // characters, an empty string as four zero bytes.
  Wire& s(const std::string& text) {
    i(static_cast<int>(text.size()));
    bytes += text;
    return *this;
  }
};

// Apply checks an index for either list against the number of names, so settings given to the
// server need as many backgrounds as names.
struct FakeSettings {
  std::string theme = "/usr/share/orvane/themes/default";
  int gl = 0, sound = 1, left = 0, fixed = 0;
  std::vector<std::string> names{"Mail", "Web", "Work", "Games"};
  std::vector<std::string> backgrounds{"None", "sky.png", "None", "None"};
  int steps = 10;
  int x = 12, y = 34;
  std::optional<int> width = 96;  // nullopt: the report ends after the coordinates
  int bar = 1, raise_enter = 0, select_enter = 1, hint = 1;
};

// One message as read: its code, then its int32 and string fields in order.
struct Message {
  int code = 0;
  std::vector<int> ints;
  std::vector<std::string> strings;
  bool operator==(const Message&) const = default;
};

// Code 7 with the int 1 and the string Web reads: 7 1 "Web".
inline std::string Describe(const Message& m) {
  std::string t = std::to_string(m.code);
  for (int v : m.ints) t += " " + std::to_string(v);
  for (const auto& s : m.strings) t += " \"" + s + "\"";
  return t;
}

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of Message.
inline void PrintTo(const Message& m, std::ostream* os) { *os << Describe(m); }

inline std::string Describe(const std::vector<Message>& ms) {
  std::string t;
  for (const auto& m : ms) t += "[" + Describe(m) + "] ";
  return t;
}

// The settings report a window manager sends for `m`, acknowledgement included.
inline std::string ReportBytes(const FakeSettings& m) {
  Wire w;
  w.i(ChangeResource).s(m.theme);
  w.i(m.gl ? OpenGLOn : OpenGLOff).i(m.sound ? SoundOn : SoundOff);
  w.i(m.left ? LeftHanded : RightHanded).i(m.fixed ? FixedPanel : UnfixedPanel);
  const int n = static_cast<int>(m.names.size());
  // Here WorkspaceName is followed by a count and that many strings, whereas in a change request
  // the same code carries one index and one string.
  w.i(NbScreens).i(n).i(WorkspaceName).i(n);
  for (const auto& s : m.names) w.s(s);
  w.i(Background).i(static_cast<int>(m.backgrounds.size()));
  for (const auto& s : m.backgrounds) w.s(s);
  w.i(TransitionSteps).i(m.steps).i(GetPanelCoord).i(m.x).i(m.y);
  // Without a width the four flags after it are left out too, but the acknowledgement still closes
  // the report.
  if (m.width) {
    w.i(GetPanelWidth).i(*m.width).i(m.bar ? UpperBarOn : UpperBarOff);
    w.i(m.raise_enter ? RaiseOnEnter : RaiseOnClick).i(m.select_enter ? SelectOnEnter : SelectOnClick);
    w.i(m.hint ? StartupHintOn : StartupHintOff);
  }
  w.i(AckOk);
  return w.bytes;
}

// One thread runs Serve while the test calls the public methods. What both sides touch is guarded
// by mu_, apart from the two atomic flags, and a byte in the wake_ pipe interrupts the thread's
// poll when a flag has been set.
class FakeOrvane {
 public:
  explicit FakeOrvane(FakeSettings settings = {}) : model_(std::move(settings)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is zero, so the kernel picks a free one at bind, and getsockname
    // then reads it back. Servers in parallel tests therefore do not collide.
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listen_fd_, 5) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "fake server: cannot listen";
      return;
    }
    port_ = ntohs(a.sin_port);
    if (pipe(wake_) != 0) ADD_FAILURE() << "fake server: no pipe";
    // Started last, when the port and the pipe are set; Port() can then read port_ without the
    // lock. After the early return above there is no thread, which is why the destructor tests
    // joinable().
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeOrvane() {
    if (thread_.joinable()) {
      // The flag goes up before the wake-up so that the woken thread sees it, and the descriptors
      // are closed after the join because the thread polls them until then.
      stop_ = true;
      Wake();
      thread_.join();
    }
    if (listen_fd_ >= 0) close(listen_fd_);
    if (wake_[0] >= 0) close(wake_[0]), close(wake_[1]);
  }
  FakeOrvane(const FakeOrvane&) = delete;
  FakeOrvane& operator=(const FakeOrvane&) = delete;

  int Port() const { return port_; }

  // A refusal lasts as long as the server. It turns the acknowledgement into an error and keeps a
  // change out of the model, but does not affect the report.
  void Refuse(int code) {
    std::lock_guard<std::mutex> l(mu_);
    refuse_.insert(code);
  }
  // The next AskForInfos is answered with these bytes instead of the
  // report, and the connection then ends if `close_after`.
  void ReportOverride(std::string bytes, bool close_after = false) {
    std::lock_guard<std::mutex> l(mu_);
    report_override_ = std::move(bytes);
    close_after_override_ = close_after;
  }
  // Closes the current connection at once, as a window manager that went away.
  void Drop() {
    drop_ = true;
    Wake();
  }

  // Returns a copy, so the caller can walk through it while the thread goes on recording.
  std::vector<Message> Received() const {
    std::lock_guard<std::mutex> l(mu_);
    return received_;
  }
  // Messages other than the report and the close: the changes.
  std::vector<Message> Changes() const {
    std::vector<Message> out;
    for (const auto& m : Received())
      if (m.code != AskForInfos && m.code != CloseRequest) out.push_back(m);
    return out;
  }
  void ClearReceived() {
    std::lock_guard<std::mutex> l(mu_);
    received_.clear();
  }
  FakeSettings Model() const {
    std::lock_guard<std::mutex> l(mu_);
    return model_;
  }
  int Connections() const {
    std::lock_guard<std::mutex> l(mu_);
    return connections_;
  }
  // Waits until `n` connections have ended on this side (5 s at most).
  bool WaitClosed(int n) const {
    // The count runs from the server's construction, so connections that ended before the call are
    // included; false means the time ran out.
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, std::chrono::seconds(5), [&] { return closed_ >= n; });
  }
  // Waits until `pred` holds for the recorded messages (5 s at most).
  bool WaitFor(const std::function<bool(const std::vector<Message>&)>& pred) const {
    // The predicate runs with mu_ held and must look at its argument alone: calling Received() or
    // Model() from it would deadlock.
    std::unique_lock<std::mutex> l(mu_);
    return cv_.wait_for(l, std::chrono::seconds(5), [&] { return pred(received_); });
  }

 private:
  // Blocking reads with a stop check between bytes that do not come.
  bool ReadAll(int fd, void* buf, size_t n) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) return false;
      if (fds[1].revents) {
        Drain();
        // The exchange uses up the drop request, so one Drop ends one connection and not the next
        // as well.
        if (stop_ || drop_.exchange(false)) return false;
        continue;
      }
      const ssize_t r = recv(fd, p, n, 0);
      // Zero means the peer closed its end, a negative value an error; both end the connection.
      if (r <= 0) return false;
      // A stream may hand over fewer bytes than asked: an int32 arriving as one byte and then
      // three takes two rounds.
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  bool Int(int fd, int& v) {
    unsigned char b[4];
    if (!ReadAll(fd, b, 4)) return false;
    // Assembled unsigned and converted at the end, so FF FF FF FF gives -1.
    v = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
  }
  bool Str(int fd, std::string& s) {
    int len = 0;
    // The length is checked before it sizes the buffer: 0 to 1048576 is accepted, anything else
    // ends the connection.
    if (!Int(fd, len) || len < 0 || len > 1 << 20) return false;
    s.assign(static_cast<size_t>(len), '\0');
    return len == 0 || ReadAll(fd, s.data(), s.size());
  }
  static bool Send(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE for
    // the test process. An empty reply counts as sent.
    return bytes.empty() || send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // Applies one change to the model (under mu_); false when the fields are out of range.
  bool Apply(const Message& msg) {
    FakeSettings& m = model_;
    const int n = static_cast<int>(m.names.size());
    switch (msg.code) {
      // Each on/off pair shares a line: the field becomes 1 for the first code and 0 for the
      // second.
      case OpenGLOn: case OpenGLOff: m.gl = msg.code == OpenGLOn; return true;
      case SoundOn: case SoundOff: m.sound = msg.code == SoundOn; return true;
      case LeftHanded: case RightHanded: m.left = msg.code == LeftHanded; return true;
      case FixedPanel: case UnfixedPanel: m.fixed = msg.code == FixedPanel; return true;
      case UpperBarOn: case UpperBarOff: m.bar = msg.code == UpperBarOn; return true;
      case RaiseOnEnter: case RaiseOnClick: m.raise_enter = msg.code == RaiseOnEnter; return true;
      case SelectOnEnter: case SelectOnClick: m.select_enter = msg.code == SelectOnEnter; return true;
      case StartupHintOn: case StartupHintOff: m.hint = msg.code == StartupHintOn; return true;
      case TransitionSteps: m.steps = msg.ints[0]; return true;
      case SetPanelCoord: m.x = msg.ints[0], m.y = msg.ints[1]; return true;
      case SetPanelWidth: m.width = msg.ints[0]; return true;
      case NbScreens: {
        const int v = msg.ints[0];
        if (v < 1) return false;
        m.names.resize(static_cast<size_t>(v));
        m.backgrounds.resize(static_cast<size_t>(v), "None");
        // Only added workspaces get a name: going from 4 to 6 fills indexes 4 and 5 with
        // "Workspace - 4" and "Workspace - 5", while shrinking skips the loop.
        for (int i = n; i < v; i++) m.names[i] = "Workspace - " + std::to_string(i);
        return true;
      }
      case WorkspaceName: case Background:
        if (msg.ints[0] < 0 || msg.ints[0] >= n) return false;
        (msg.code == WorkspaceName ? m.names : m.backgrounds)[msg.ints[0]] = msg.strings[0];
        return true;
      default: return false;
    }
  }

  // Reads one message and answers it; false when the connection ends.
  bool Handle(int fd) {
    Message msg;
    if (!Int(fd, msg.code)) return false;
    int a = 0, b = 0;
    std::string s;
    // The code alone tells which fields follow. A new request with fields needs a case here, or
    // its fields would be read as the next message's code.
    switch (msg.code) {
      case ChangeResource:
        if (!Str(fd, s)) return false;
        msg.strings.push_back(s);
        break;
      case NbScreens: case TransitionSteps: case SetPanelWidth:
        if (!Int(fd, a)) return false;
        msg.ints.push_back(a);
        break;
      case SetPanelCoord:
        if (!Int(fd, a) || !Int(fd, b)) return false;
        msg.ints = {a, b};
        break;
      case WorkspaceName: case Background:
        if (!Int(fd, a) || !Str(fd, s)) return false;
        msg.ints.push_back(a);
        msg.strings.push_back(s);
        break;
      default: break;
    }
    std::string reply;
    bool keep = true;
    {
      std::lock_guard<std::mutex> l(mu_);
      // Recorded before the reply goes out, refused messages included, so a client that has its
      // answer can count on the message being in Received().
      received_.push_back(msg);
      const bool refused = refuse_.count(msg.code) > 0;
      if (msg.code == CloseRequest || msg.code == ChangeResource) {
        keep = false;
      } else if (msg.code == AskForInfos) {
        reply = report_override_ ? *report_override_ : ReportBytes(model_);
        if (report_override_ && close_after_override_) {
          // Sent here because the return at the end skips Send once keep is false.
          Send(fd, reply);
          keep = false;
        }
        report_override_.reset();
      } else if (msg.code == GetPanelCoord) {
        // The values are sent even when the code is refused; the acknowledgement after them
        // carries the refusal.
        reply = Wire().i(model_.x).i(model_.y).i(refused ? AckError : AckOk).bytes;
      } else if (msg.code == GetPanelWidth) {
        reply = Wire().i(model_.width.value_or(0)).i(refused ? AckError : AckOk).bytes;
      } else {
        // The refusal is tested first, so a refused change does not reach Apply and the model
        // stays as it was.
        reply = Wire().i(!refused && Apply(msg) ? AckOk : AckError).bytes;
      }
    }
    cv_.notify_all();
    return keep && Send(fd, reply);
  }

  // The byte stays in the pipe until Drain takes it, so a wake-up sent while the thread is busy is
  // seen at its next poll.
  void Wake() {
    const char c = 0;
    (void)!write(wake_[1], &c, 1);
  }
  void Drain() {
    char c;
    (void)!read(wake_[0], &c, 1);
  }

  void Serve() {
    while (!stop_) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) {
        Drain();
        // With no connection open there is nothing to drop; clearing the flag keeps it from ending
        // the next one.
        drop_ = false;
        continue;
      }
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> l(mu_);
        connections_++;
      }
      while (Handle(fd)) {
      }
      // Closed before it is counted, so when WaitClosed returns true the socket is already closed.
      close(fd);
      {
        std::lock_guard<std::mutex> l(mu_);
        closed_++;
      }
      cv_.notify_all();
    }
  }

  FakeSettings model_;
  int listen_fd_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false}, drop_{false};
  std::thread thread_;
  // Mutable, like the condition variable, so that the const readers and waiters can lock.
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::set<int> refuse_;
  std::optional<std::string> report_override_;
  bool close_after_override_ = false;
  std::vector<Message> received_;
  int connections_ = 0;
  int closed_ = 0;
};

}  // namespace paneltest
