// The API server and its wire protocol.
#pragma once

struct ORV_Display;

struct ORV_ApiState {
  int api_listen_fd = -1;  // listening socket, -1 without a server
  int api_port = 0;
  int api_client_fd = -1;  // the connected control panel, -1 when none
  int x_fd = -1;           // the X connection's descriptor
};

// Starts the server and writes the discovery file; 0 or -1.
int ORV_ApiInit(ORV_Display* d);
// Reads and handles one message; -1 when the connection must be closed.
int ORV_ApiDispatch(ORV_Display* d);
// Closes the panel's connection; always 0.
int ORV_CloseConnection(ORV_Display* d);
