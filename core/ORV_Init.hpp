// Bringing up one screen: the connection, the root, the resources, colours,
// fonts, cursors and every subsystem, in a fixed order.
#pragma once

#include <X11/Xlib.h>

#include <string>

struct ORV_Display;

// 0, or -1 (logged) when the screen cannot be managed. name may be null.
int ORV_Init(ORV_Display* d, const char* name);
// The primary and secondary buttons and their masks from ORV.LeftHanded:
// 1 and 3, swapped for a left hand.
void ORV_ApplyHandedness(ORV_Display* d);
// 1 when the display name (null: local) designates this host.
int ORV_IsLocal(const char* name);
void ORV_ReserveCells(ORV_Display* d);
void ORV_FreeReservedCells(ORV_Display* d);

// ---- Pure helpers ----

// A display name taken apart: host, display number, screen number.
struct ORV_DisplayParts {
  std::string host = "localhost";
  int display = 0;
  int screen = 0;
};
// null stands for "localhost", display 0, screen 0.
ORV_DisplayParts ORV_SplitDisplayName(const char* name);
// "%s:%d.%d" of the host and display number with screen s.
std::string ORV_ScreenName(const ORV_DisplayParts& parts, int screen);
// ORV_IsLocal with the machine's host name given (null: it could not be read).
int ORV_IsLocalFor(const char* name, const char* host_name);
