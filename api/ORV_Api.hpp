// The API server: a TCP socket on the loopback address through which one
// control panel at a time reads and changes the settings of this screen,
// and the discovery file that tells the panel its port.
//
// Units: ORV_Api (the socket, the discovery file, accepting a panel, the
// dispatcher), ORV_ApiWire (framing and the reading of one request),
// ORV_ApiPeer (the owner of a peer's socket), ORV_ApiOps (the operations and
// the settings report), ORV_Xdefaults (saving a setting).
#pragma once

struct ORV_Display;

struct ORV_ApiState {
  int api_listen_fd = -1;  // listening socket, -1 without a server
  int api_port = 0;
  int api_client_fd = -1;  // the connected control panel, -1 when none
  int x_fd = -1;           // the X connection's descriptor
};

// The first port tried; the next free one above it is taken.
constexpr int ORV_API_FIRST_PORT = 7000;

// Starts the server and writes the discovery file; 0 or -1.
int ORV_ApiInit(ORV_Display* d);
// The listening socket on 127.0.0.1, from ORV_API_FIRST_PORT upwards; -1
// when no port binds.
int ORV_SocketInit(ORV_Display* d);
// "$HOME/.Orvanesocket;<host>;<display>" holding the port's digits, readable
// by the user only.
int ORV_ApiFileInit(ORV_Display* d);
// Takes a waiting connection when no panel is connected. One from a socket
// that does not belong to this user (or whose owner the kernel cannot tell)
// is closed at once and logged.
void ORV_ApiAccept(ORV_Display* d);
// Reads and handles one message; -1 when the connection must be closed.
int ORV_ApiDispatch(ORV_Display* d);
// Sends an acknowledgement (AckOk or AckError); -1 after "Error while
// sending ack".
int ORV_SendAck(ORV_Display* d, int code);
// Closes the panel's connection; always 0.
int ORV_CloseConnection(ORV_Display* d);
