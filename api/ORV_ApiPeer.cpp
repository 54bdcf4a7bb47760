/*
 * Finds out which user owns the other end of a TCP connection by asking the kernel over a netlink
 * socket. ORV_PeerUid takes the addresses of both ends from the connection, sends one query for
 * the socket that has them the other way round, and reads answers until one carries its sequence
 * number. ORV_ApiAccept relies on it before it keeps a connection. On every failure the result is
 * -1 and *uid is left alone.
 */
#include "api/ORV_ApiPeer.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The kernel answers at once; a netlink socket that stays silent is not
// waited for long.
constexpr int kAnswerTimeoutMs = 1000;

// Closes the netlink socket on each of the many returns below. It must not be copied, or the
// descriptor would be closed twice.
struct Closer {
  int fd;
  ~Closer() { close(fd); }
};

}  // namespace

int ORV_PeerUid(int connection, uid_t* uid) {
  sockaddr_in local = {}, peer = {};
  socklen_t length = sizeof local;
  // The query below is for IPv4 and the address is read as sockaddr_in, so another family cannot
  // be handled.
  if (getsockname(connection, reinterpret_cast<sockaddr*>(&local), &length) != 0 ||
      local.sin_family != AF_INET)
    return -1;
  // getsockname has overwritten the length with the size it used, so it is set again.
  length = sizeof peer;
  if (getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
      peer.sin_family != AF_INET)
    return -1;

  const int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -1;
  Closer closer{nl};

  // The peer's own socket: its source is the peer's end, its destination ours.
  struct {
    // Netlink expects the request directly behind its header, so both are sent as one block.
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message = {};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  message.header.nlmsg_seq = 1;
  inet_diag_req_v2& r = message.request;
  r.sdiag_family = AF_INET;
  r.sdiag_protocol = IPPROTO_TCP;
  // All state bits are set, so the peer's socket is matched whatever state its connection is in.
  r.idiag_states = ~0u;
  // For a panel on port 40000 connected to 7000 the query has source 40000 and destination 7000.
  // Ports and addresses are already in network byte order, as the kernel wants them, and an IPv4
  // address fills only the first of the four words.
  r.id.idiag_sport = peer.sin_port;
  r.id.idiag_dport = local.sin_port;
  r.id.idiag_src[0] = peer.sin_addr.s_addr;
  r.id.idiag_dst[0] = local.sin_addr.s_addr;
  // The cookie would name one particular socket; it is not known here, so the kernel is told to
  // ignore it.
  r.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  r.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel = {};
  // The port id stays 0, which is the kernel's own address.
  kernel.nl_family = AF_NETLINK;
  if (sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message))
    return -1;

  // The headers are read in place, so the buffer needs their alignment.
  alignas(nlmsghdr) char buffer[8192];
  for (;;) {
    pollfd p = {nl, POLLIN, 0};
    const int ready = poll(&p, 1, kAnswerTimeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return -1;
    sockaddr_nl from = {};
    socklen_t from_length = sizeof from;
    const ssize_t n = recvfrom(nl, buffer, sizeof buffer, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &from_length);
    // Nothing to read after all: back to poll, which waits anew for up to the full timeout.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Other processes can send to a netlink socket too; only an answer with port id 0 comes from
    // the kernel.
    if (n <= 0 || from.nl_pid != 0) return -1;
    int left = static_cast<int>(n);
    // One datagram may hold several messages. NLMSG_NEXT lowers left as it moves on, and NLMSG_OK
    // stops before a message that would run past the end.
    for (const nlmsghdr* h = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(h, left);
         h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_seq != 1) continue;
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return -1;  // an error or the end
      // The length is checked before the structure behind the header is read.
      if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return -1;
      const inet_diag_msg* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // The answer must be the very socket asked about.
      if (m->id.idiag_sport != peer.sin_port || m->id.idiag_dport != local.sin_port ||
          m->id.idiag_src[0] != peer.sin_addr.s_addr || m->id.idiag_dst[0] != local.sin_addr.s_addr)
        return -1;
      *uid = m->idiag_uid;
      return 0;
    }
  }
}
