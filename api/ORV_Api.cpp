#include "api/ORV_Api.hpp"

#include <unistd.h>

#include "core/ORV_Display.hpp"

// Not built yet: no listening socket, so no panel ever connects
// (api_listen_fd stays -1 and the main loop does not accept).
int ORV_ApiInit(ORV_Display* d) {
  d->api.api_listen_fd = -1;
  d->api.api_client_fd = -1;
  d->api.x_fd = ConnectionNumber(d->display);
  return 0;
}

// Not built yet: no message can be understood, so the connection is dropped.
int ORV_ApiDispatch(ORV_Display*) { return -1; }

int ORV_CloseConnection(ORV_Display* d) {
  if (d->api.api_client_fd >= 0) close(d->api.api_client_fd);
  d->api.api_client_fd = -1;
  return 0;
}
