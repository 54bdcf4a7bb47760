/*
 * Plain stores into the screen's interaction state, with no lock taken: a press sets both origin
 * and last position, and drag steps then move only the latter.
 */
#include "core/ORV_Interaction.hpp"

#include <cstdlib>

#include "core/ORV_Display.hpp"

void ORV_SetMode(ORV_Display* d, int mode) { d->interaction.mode = mode; }

void ORV_PressAt(ORV_Display* d, int x, int y) {
  ORV_InteractionState& i = d->interaction;
  i.press_x = i.drag_x = x;
  i.press_y = i.drag_y = y;
}

void ORV_SetPressPoint(ORV_Display* d, int x, int y) {
  d->interaction.press_x = x;
  d->interaction.press_y = y;
}

void ORV_SetDragPoint(ORV_Display* d, int x, int y) {
  d->interaction.drag_x = x;
  d->interaction.drag_y = y;
}

ORV_DragStep ORV_DragTo(ORV_Display* d, int x, int y) {
  ORV_InteractionState& i = d->interaction;
  // Must precede the stores below, which overwrite the old position: 10, 10 to 13, 8 gives 3, -2.
  const ORV_DragStep step{x - i.drag_x, y - i.drag_y};
  i.drag_x = x;
  i.drag_y = y;
  return step;
}

void ORV_SetMoved(ORV_Display* d, bool moved) { d->interaction.moved = moved ? 1 : 0; }

bool ORV_DragPassed(int press_x, int press_y, int x, int y) {
  // The axes are tested separately: 3 right and 3 down does not pass, 4 left alone does.
  return std::abs(x - press_x) >= 4 || std::abs(y - press_y) >= 4;
}
