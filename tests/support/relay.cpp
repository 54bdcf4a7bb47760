// A display that forwards to a real server but pretends SHAPE is missing.
//
// The server cannot be told to leave SHAPE out, so the relay parses just
// enough of each connection to find QueryExtension("SHAPE") and
// ListExtensions requests and rewrites their replies; everything else is
// copied untouched.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "orvtest.hpp"
#include "relay_protocol.hpp"

namespace orvtest {

namespace {

// A direction stops being read while this much waits to be written, so a
// client that does not read cannot make the relay grow without bound.
constexpr size_t kBacklog = 1 << 20;

struct Connection {
  explicit Connection(bool hide_shape) : stream(hide_shape) {}
  int client_fd = -1, server_fd = -1;
  relay::Stream stream;
  std::string to_server, to_client;
  bool client_eof = false, server_eof = false;
  // The client sent something since the last replies came: the next replies
  // end a wait of its. Replies to requests sent together end one wait.
  bool awaiting = false;
  ~Connection() {
    if (client_fd >= 0) close(client_fd);
    if (server_fd >= 0) close(server_fd);
  }
};

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

sockaddr_un UnixAddress(const std::string& path, bool abstract) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // An abstract name starts with a NUL byte and has no terminator.
  memcpy(a.sun_path + (abstract ? 1 : 0), path.data(), path.size());
  return a;
}

socklen_t AddressLength(const std::string& path, bool abstract) {
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
}

// Writes what it can without blocking; false when the peer is gone.
bool Flush(int fd, std::string& out) {
  while (!out.empty()) {
    const ssize_t n = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    out.erase(0, static_cast<size_t>(n));
  }
  return true;
}

// Reads what is there; false on end of stream or error.
bool Drain(int fd, std::string& in) {
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      in.append(buf, static_cast<size_t>(n));
      if (in.size() >= kBacklog) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

}  // namespace

struct ShapeHidingRelay::Impl {
  int real_number = -1;
  bool hide_shape = true;
  // Replies forwarded on every connection so far (read by other threads).
  std::atomic<uint64_t> replies{0}, round_trips{0};
  int listen_fd = -1, abstract_fd = -1;
  int wake[2] = {-1, -1};
  std::string socket_path, lock_path;
  std::thread thread;
  std::list<std::unique_ptr<Connection>> connections;

  ~Impl() {
    for (int fd : {listen_fd, abstract_fd, wake[0], wake[1]})
      if (fd >= 0) close(fd);
    if (!socket_path.empty()) unlink(socket_path.c_str());
    if (!lock_path.empty()) unlink(lock_path.c_str());
  }

  int Listen(const std::string& path, bool abstract) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const sockaddr_un a = UnixAddress(path, abstract);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), AddressLength(path, abstract)) < 0 ||
        listen(fd, 64) < 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Takes display `n`: the lock file first (relays of other test programs
  // honour it), then both socket names. Servers scanning with -displayfd
  // take no lock; the abstract name is what keeps them off.
  bool Claim(int n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) return false;
    char text[16];
    snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    const bool written = write(fd, text, 11) == 11;
    close(fd);
    lock_path = lock;
    if (!written) return false;
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    abstract_fd = Listen(path, true);
    if (abstract_fd < 0) return false;
    // With the abstract name ours, a socket file there is a leftover.
    unlink(path.c_str());
    listen_fd = Listen(path, false);
    if (listen_fd < 0) return false;
    socket_path = path;
    return true;
  }

  void Release() {
    for (int* fd : {&listen_fd, &abstract_fd})
      if (*fd >= 0) close(*fd), *fd = -1;
    if (!socket_path.empty()) unlink(socket_path.c_str()), socket_path.clear();
    if (!lock_path.empty()) unlink(lock_path.c_str()), lock_path.clear();
  }

  // The abstract name first, as Xlib does: it cannot be unlinked by others.
  int ConnectReal() {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(real_number);
    int err = 0;
    for (bool abstract : {true, false}) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return -1;
      const sockaddr_un a = UnixAddress(path, abstract);
      if (connect(fd, reinterpret_cast<const sockaddr*>(&a), AddressLength(path, abstract)) == 0) {
        NonBlocking(fd);
        return fd;
      }
      err = errno;
      close(fd);
    }
    fprintf(stderr, "orvtest relay: cannot reach display :%d: %s\n", real_number, strerror(err));
    return -1;
  }

  void Accept(int lfd) {
    for (;;) {
      const int cfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (cfd < 0) return;
      const int sfd = ConnectReal();
      if (sfd < 0) {
        close(cfd);  // the client sees the server refuse
        continue;
      }
      auto c = std::make_unique<Connection>(hide_shape);
      c->client_fd = cfd;
      c->server_fd = sfd;
      connections.push_back(std::move(c));
    }
  }

  // One round of reading and writing for a connection; false when it is over.
  bool Service(Connection& c, short client_revents, short server_revents) {
    if ((client_revents & (POLLIN | POLLHUP | POLLERR)) && !c.client_eof) {
      std::string in;
      c.client_eof = !Drain(c.client_fd, in);
      c.stream.FromClient(in);
      if (!in.empty()) c.awaiting = true;
      c.to_server += in;
    }
    if ((server_revents & (POLLIN | POLLHUP | POLLERR)) && !c.server_eof) {
      std::string in;
      c.server_eof = !Drain(c.server_fd, in);
      const uint64_t before = c.stream.Replies();
      c.to_client += c.stream.FromServer(in);
      // Counted before the client can see them, so it cannot act on a reply
      // that the count does not hold yet.
      const uint64_t got = c.stream.Replies() - before;
      replies += got;
      if (got && c.awaiting) round_trips++, c.awaiting = false;
    }
    if (!Flush(c.server_fd, c.to_server)) return false;
    if (!Flush(c.client_fd, c.to_client)) return false;
    // A closing side still gets what the other had sent (a client that sets
    // a property and disconnects at once must have it applied).
    if (c.client_eof && c.to_server.empty()) return false;
    if (c.server_eof && c.to_client.empty()) return false;
    return true;
  }

  void Run() {
    std::vector<pollfd> fds;
    for (;;) {
      fds.clear();
      fds.push_back({wake[0], POLLIN, 0});
      fds.push_back({listen_fd, POLLIN, 0});
      fds.push_back({abstract_fd, POLLIN, 0});
      for (const auto& c : connections) {
        short ce = 0, se = 0;
        if (!c->client_eof && c->to_server.size() < kBacklog) ce |= POLLIN;
        if (!c->to_client.empty()) ce |= POLLOUT;
        if (!c->server_eof && c->to_client.size() < kBacklog) se |= POLLIN;
        if (!c->to_server.empty()) se |= POLLOUT;
        // A descriptor with nothing to wait for is left out: a hung-up peer
        // would otherwise wake poll at once, over and over.
        fds.push_back({ce ? c->client_fd : -1, ce, 0});
        fds.push_back({se ? c->server_fd : -1, se, 0});
      }
      if (poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents) return;
      if (fds[1].revents & POLLIN) Accept(listen_fd);
      if (fds[2].revents & POLLIN) Accept(abstract_fd);
      // Connections accepted just now are not in `fds` yet; they come next round.
      size_t i = 3;
      for (auto it = connections.begin(); it != connections.end() && i + 1 < fds.size(); i += 2) {
        if (Service(**it, fds[i].revents, fds[i + 1].revents)) {
          ++it;
        } else {
          it = connections.erase(it);
        }
      }
    }
  }
};

ShapeHidingRelay::ShapeHidingRelay(int real_display_number, bool hide_shape)
    : impl_(std::make_unique<Impl>()) {
  impl_->real_number = real_display_number;
  impl_->hide_shape = hide_shape;
  mkdir("/tmp/.X11-unix", 01777);
  if (pipe2(impl_->wake, O_CLOEXEC) < 0) return;
  // Above the numbers Xvfb -displayfd hands out first, spread by process so
  // parallel test programs rarely try the same one.
  const int base = 200 + static_cast<int>(getpid() % 400);
  for (int k = 0; k < 2000; k++) {
    const int n = 200 + (base - 200 + k) % 2000;
    if (impl_->Claim(n)) {
      number_ = n;
      break;
    }
    impl_->Release();
  }
  if (number_ < 0) return;
  impl_->thread = std::thread([this] { impl_->Run(); });
}

uint64_t ShapeHidingRelay::Replies() const { return impl_->replies.load(); }
uint64_t ShapeHidingRelay::RoundTrips() const { return impl_->round_trips.load(); }

ShapeHidingRelay::~ShapeHidingRelay() {
  if (impl_->thread.joinable()) {
    const char b = 1;
    while (write(impl_->wake[1], &b, 1) < 0 && errno == EINTR) {
    }
    impl_->thread.join();
  }
}

}  // namespace orvtest
