// The pointer interaction under way on a screen: its mode, where the press
// that began it was, the drag's last position, and whether it became a
// drag. One interaction at a time; every area's handlers change it through
// the functions below, and read it as they please.
#pragma once

struct ORV_Display;

// Values of ORV_InteractionState::mode.
enum ORV_Mode : int {
  ORV_MODE_INIT = 0,
  ORV_MODE_IDLE = 1,
  ORV_MODE_MOVE = 2,
  ORV_MODE_RESIZE_BR_PRIMARY = 3,
  ORV_MODE_RESIZE_BL_PRIMARY = 4,
  ORV_MODE_RESIZE_BR_SECONDARY = 5,
  ORV_MODE_RESIZE_BL_SECONDARY = 6,
  ORV_MODE_TITLE_SECONDARY = 7,
  ORV_MODE_OVERVIEW_DRAG = 8,
  ORV_MODE_OVERVIEW_DRAG2 = 9,
  ORV_MODE_ICON_DRAG = 10,
  ORV_MODE_SWITCH_WM = 11,
  ORV_MODE_BAR_DRAG_CELL = 12,
  ORV_MODE_BAR_DRAG_COMMAND = 13,
  ORV_MODE_TITLE_MIDDLE = 14,
};

struct ORV_InteractionState {
  int mode = ORV_MODE_INIT;
  int press_x = 0, press_y = 0;  // root position of the press that began it
  int drag_x = 0, drag_y = 0;    // the pointer's last position in the drag
  unsigned char moved = 0;       // an icon or bar drag passed its threshold
};

void ORV_SetMode(ORV_Display* d, int mode);
// A press at x, y: the origin of what follows, and the drag's last position.
void ORV_PressAt(ORV_Display* d, int x, int y);
// Only the origin (a press whose drag follows another point).
void ORV_SetPressPoint(ORV_Display* d, int x, int y);
// The drag's last position.
void ORV_SetDragPoint(ORV_Display* d, int x, int y);
// The drag is at x, y now: how far it went since the last position, which
// becomes x, y.
struct ORV_DragStep {
  int dx = 0, dy = 0;
};
ORV_DragStep ORV_DragTo(ORV_Display* d, int x, int y);
void ORV_SetMoved(ORV_Display* d, bool moved);
// A press turned into a drag of an icon or a bar cell: 4 pixels or more
// from where it began, in x or y.
bool ORV_DragPassed(int press_x, int press_y, int x, int y);
