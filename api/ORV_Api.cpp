/*
 * Runs the control panel's connection from start to finish. ORV_ApiInit opens the listening socket
 * and then writes the discovery file, in that order because the file holds the port the socket
 * obtained. ORV_ApiAccept keeps one connection at a time, and only after ORV_PeerUid has named its
 * owner. ORV_ApiDispatch then reads one request per call, passes it to Operate and answers with an
 * acknowledgement. All of them share d->api, where -1 in a descriptor field means that there is
 * none.
 */
#include "api/ORV_Api.hpp"

#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "api/ORV_ApiCode.hpp"
#include "api/ORV_ApiOps.hpp"
#include "api/ORV_ApiPeer.hpp"
#include "api/ORV_ApiWire.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "notify/ORV_Status.hpp"

namespace {

bool HostName(std::string* out) {
  char host[HOST_NAME_MAX + 1];
  if (gethostname(host, sizeof host) != 0) return false;
  // A name cut to the buffer's size may arrive without its terminator, so the last byte is set
  // before the text is used as a string.
  host[sizeof host - 1] = '\0';
  *out = host;
  return true;
}

// The dispatcher's text when an operation fails (none for Background: its
// own messages say it all).
const char* FailureText(int code) {
  // The texts describe the server's side of the exchange: a Get request fails while sending, a Set
  // request while getting. Codes without a text give null, and the callers then log nothing.
  switch (code) {
    case OpenGLOn: return "Error while switching openGL ON";
    case OpenGLOff: return "Error while switching openGL OFF";
    case SoundOn: return "Error while switching sound ON";
    case SoundOff: return "Error while switching sound OFF";
    case LeftHanded: return "Error while switching to heft handed mouse";
    case RightHanded: return "Error while switching to right handed mouse";
    case FixedPanel: return "Error while switching to fixed panel";
    case UnfixedPanel: return "Error while switching to unfixed panel";
    case NbScreens: return "Error while changing screens number";
    case WorkspaceName: return "Error while changing workspace name";
    case TransitionSteps: return "Error while changing speed";
    case GetPanelCoord: return "Error while sending panel coord";
    case SetPanelCoord: return "Error while getting panel coord";
    case SetPanelWidth: return "Error while getting panel width";
    case GetPanelWidth: return "Error while sending panel width";
    case UpperBarOn: return "Error while switching UpperBar ON";
    case UpperBarOff: return "Error while switching UpperBar OFF";
    case RaiseOnEnter: case RaiseOnClick: case SelectOnEnter: case SelectOnClick:
      return "Error while setting policy";
    case StartupHintOn: return "Error while switching startup hint ON";
    case StartupHintOff: return "Error while switching startup hint OFF";
    default: return nullptr;
  }
}

// Maps a request to its operation. Which of r.a, r.b and r.text hold something depends on the
// code, as ORV_ApiReadRequest filled them: WorkspaceName has an index in a and the name in text,
// NbScreens a count in a. Only the two Get requests need the reply time.
int Operate(ORV_Display* d, const ORV_ApiRequest& r, const ORV_WireTimes& reply) {
  switch (r.code) {
    case OpenGLOn: return ORV_OpenGLOn(d);
    case OpenGLOff: return ORV_OpenGLOff(d);
    case SoundOn: return ORV_SoundOn(d);
    case SoundOff: return ORV_SoundOff(d);
    case LeftHanded: return ORV_LeftHanded(d);
    case RightHanded: return ORV_RightHanded(d);
    case FixedPanel: return ORV_FixedPanel(d);
    case UnfixedPanel: return ORV_UnfixedPanel(d);
    case NbScreens: return ORV_NbScreens(d, r.a);
    case WorkspaceName: return ORV_WorkspaceName(d, r.a, r.text);
    case TransitionSteps: return ORV_TransitionSteps(d, r.a);
    case GetPanelCoord: return ORV_GetPanelCoord(d, reply);
    case SetPanelCoord: return ORV_SetPanelCoord(d, r.a, r.b);
    case Background: return ORV_Background(d, r.a, r.text);
    case SetPanelWidth: return ORV_SetPanelWidth(d, r.a);
    case GetPanelWidth: return ORV_GetPanelWidth(d, reply);
    case UpperBarOn: return ORV_UpperBarOn(d);
    case UpperBarOff: return ORV_UpperBarOff(d);
    // Each pair of policy codes ends in one function with 2 or 1, the same numbers that
    // ORV_ReportBytes turns back into codes.
    case RaiseOnEnter: return ORV_SetRaisePolicy(d, 2);
    case RaiseOnClick: return ORV_SetRaisePolicy(d, 1);
    case SelectOnEnter: return ORV_SetSelectPolicy(d, 2);
    case SelectOnClick: return ORV_SetSelectPolicy(d, 1);
    case StartupHintOn: return ORV_StartupHintOn(d);
    case StartupHintOff: return ORV_StartupHintOff(d);
    // The dispatcher handles CloseRequest, ChangeResource and AskForInfos before it comes here,
    // and ORV_ApiReadRequest turns unknown codes away.
    default: return -1;
  }
}

}  // namespace

int ORV_ApiInit(ORV_Display* d) {
  if (ORV_SocketInit(d) == -1) {
    ORV_Error(nullptr, "Error in SocketInit");
    return -1;
  }
  if (ORV_ApiFileInit(d) == -1) {
    ORV_Error(nullptr, "Error in FileInit");
    return -1;
  }
  return 0;
}

// Both descriptors are reset first and the listening one is stored last, so after any failure
// ORV_ApiAccept finds -1 and does nothing.
int ORV_SocketInit(ORV_Display* d) {
  ORV_ApiState& api = d->api;
  api.api_listen_fd = -1;
  api.api_client_fd = -1;
  api.x_fd = ConnectionNumber(d->display);
  std::string host;
  if (!HostName(&host)) {
    ORV_Error(nullptr, "Error on gethostname");
    return -1;
  }
  // The panel runs on this machine: the loopback address only, so that no
  // other host can reach the port, whatever the host name resolves to.
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = -1;
  int port = ORV_API_FIRST_PORT;
  // Each try takes a fresh socket. If 7000 is taken, bind fails, that socket is closed and 7001 is
  // next; the loop is left by break only with a socket that already listens.
  for (;; port++) {
    // Ports have 16 bits. Without this stop 65536 would be cast to 0, which asks the kernel for a
    // port of its own choice.
    if (port > 65535) return -1;
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      ORV_Error(nullptr, "Error on creation socket");
      return -1;
    }
    // A restarted window manager may take its port back while the old
    // connections still linger.
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // Two instances starting at once may both bind a port nobody listens
    // on yet (the address is reusable); the one whose listen fails takes
    // the next port.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      if (listen(fd, 5) == 0) break;
      if (errno != EADDRINUSE) {
        ORV_Error(nullptr, "Error on listen");
        close(fd);
        return -1;
      }
    }
    close(fd);
  }
  // A waiting connection can vanish before it is accepted; a blocking accept would then hold up
  // the whole window manager.
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    ORV_Error(nullptr, "Error on fcntl");
    close(fd);
    return -1;
  }
  api.api_listen_fd = fd;
  api.api_port = port;
  return 0;
}

// Needs the port that ORV_SocketInit stored. For host "box" and display ":0" the name ends in
// ".Orvanesocket;box;:0"; without a display name the last part and its semicolon are left out.
int ORV_ApiFileInit(ORV_Display* d) {
  std::string host;
  if (!HostName(&host)) {
    ORV_Error(nullptr, "Error on gethostname");
    return -1;
  }
  const char* home = getenv("HOME");
  std::string path = std::string(home ? home : "") + "/.Orvanesocket;" + host;
  if (d->has_display_name) path += ";" + d->display_name;
  // Truncation matters: "7000" written over an old "10000" would otherwise read 70000. A symbolic
  // link in the file's place makes the open fail instead of being followed.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A file left by an older start keeps its own mode unless it is changed.
  if (fd < 0 || fchmod(fd, 0600) != 0) {
    if (fd >= 0) close(fd);
    ORV_ErrorF(nullptr, "Unable to create file %s\n", path.c_str());
    return -1;
  }
  const std::string digits = std::to_string(d->api.api_port);
  // The digits stand alone, without a newline, and a short write counts as a failure.
  const bool ok = write(fd, digits.data(), digits.size()) == static_cast<ssize_t>(digits.size());
  // The close comes first in the condition so that it happens even after a failed write; it can
  // also report a write error of its own.
  if (close(fd) != 0 || !ok) {
    ORV_ErrorF(nullptr, "Unable to create file %s\n", path.c_str());
    return -1;
  }
  return 0;
}

void ORV_ApiAccept(ORV_Display* d) {
  ORV_ApiState& api = d->api;
  // While a panel is connected, the next one stays in the listen queue until ORV_CloseConnection
  // has run.
  if (api.api_listen_fd < 0 || api.api_client_fd >= 0) return;
  // On Linux an accepted socket does not inherit the listener's non-blocking flag, so it is asked
  // for here.
  const int fd = accept4(api.api_listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  // Whoever reaches the port could otherwise rewrite the user's settings.
  uid_t uid = 0;
  if (ORV_PeerUid(fd, &uid) != 0) {
    close(fd);
    ORV_Error(nullptr, "Control panel refused : the owner of its connection is unknown");
    return;
  }
  if (uid != geteuid()) {
    close(fd);
    ORV_ErrorF(nullptr, "Control panel refused : its connection belongs to user %u",
               static_cast<unsigned>(uid));
    return;
  }
  // A reply and its acknowledgement go out as two sends; waiting to join
  // the second to the first would cost each request the peer's delayed ACK.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // Stored only after the owner check, so the dispatcher never reads from a refused connection.
  api.api_client_fd = fd;
  ORV_StatusMessageTimed(d, "Control panel connected", 1);
}

// Takes a time budget of its own, apart from the one the request or reply has used. The dispatcher
// does not look at the result.
int ORV_SendAck(ORV_Display* d, int code) {
  if (ORV_WriteInt(d->api.api_client_fd, code, ORV_WireTimes::For(ORV_API_MESSAGE_TIME)) != 0) {
    ORV_Error(d, "Error while sending ack");
    return -1;
  }
  return 0;
}

int ORV_ApiDispatch(ORV_Display* d) {
  if (d->api.api_client_fd < 0) return 0;
  const ORV_WireLog log = [d](const char* message) { ORV_Error(d, message); };
  ORV_ApiRequest r;
  const ORV_ApiReadStatus status =
      ORV_ApiReadRequest(d->api.api_client_fd, ORV_WireTimes::For(ORV_API_MESSAGE_TIME), &r, log);
  switch (status) {
    case ORV_ApiReadStatus::kNoHeader:
      return -1;
    // Only the four bytes of the code have been read. The request is refused, and the connection
    // stays open.
    case ORV_ApiReadStatus::kUnknown:
      ORV_SendAck(d, AckError);
      return 0;
    case ORV_ApiReadStatus::kNoFields:
      // What was read of it cannot be told from the next message: the
      // connection ends here.
      if (r.code == ChangeResource) {
        ORV_Error(d, "Error while changing resources");
      } else {
        if (const char* text = FailureText(r.code)) ORV_Error(d, text);
        ORV_SendAck(d, AckError);
      }
      return -1;
    case ORV_ApiReadStatus::kOk:
      break;
  }
  switch (r.code) {
    // No acknowledgement follows, since the socket is closed by then. The result is 0 because
    // nothing is left for the caller to close.
    case CloseRequest:
      ORV_CloseConnection(d);
      return 0;
    case ChangeResource:
      // When the theme change succeeds this call does not come back, so whatever runs after it is
      // the failure path.
      ORV_ChangeResource(d, r.text);
      ORV_Error(d, "Error while changing resources");
      return -1;
    case AskForInfos:
      if (ORV_AskForInfos(d, ORV_WireTimes::For(ORV_API_MESSAGE_TIME)) == 0) {
        ORV_SendAck(d, AckOk);
        return 0;
      }
      ORV_Error(d, "Error while asking infos");
      ORV_SendAck(d, AckError);
      // The report may have broken off in the middle, and the panel could not tell where the next
      // answer begins; the connection ends.
      return -1;
    default:
      break;
  }
  // A reply gets its own time, counted from when the operation is done.
  if (Operate(d, r, ORV_WireTimes::For(ORV_API_MESSAGE_TIME)) == 0) {
    ORV_SendAck(d, AckOk);
  } else {
    if (const char* text = FailureText(r.code)) ORV_Error(d, text);
    ORV_SendAck(d, AckError);
  }
  return 0;
}

int ORV_CloseConnection(ORV_Display* d) {
  if (d->api.api_client_fd >= 0) close(d->api.api_client_fd);
  // Lets ORV_ApiAccept take the next panel, and keeps a second call from closing a descriptor
  // number that has since been given to something else.
  d->api.api_client_fd = -1;
  return 0;
}
