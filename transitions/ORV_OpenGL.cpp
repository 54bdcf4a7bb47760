#include "transitions/ORV_OpenGL.hpp"

#include "core/ORV_Display.hpp"

// Not built yet: nothing is loaded and gl_available stays 0, so the drawn
// transitions are used. Returns 0: nothing failed that "OpenGL disabled"
// would report.
int ORV_InitGLX(ORV_Display* d) {
  d->gl.gl_available = 0;
  return 0;
}
