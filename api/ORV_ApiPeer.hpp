// Who is at the other end of a loopback TCP connection.
#pragma once

#include <sys/types.h>

// The owner of the peer's socket of a connection accepted on the loopback
// address, as the kernel's socket diagnostics know it: 0 and *uid, or -1
// when the kernel gives no answer for exactly that address and port pair
// (the peer has gone, or is not a socket of this host).
int ORV_PeerUid(int connection, uid_t* uid);
