// OpenGL. Not built yet: nothing is loaded and gl_available stays 0, so the
// drawn transitions are used; the GL forms draw them too.
#include "transitions/ORV_OpenGL.hpp"

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "transitions/ORV_Joli.hpp"

void ORV_SetupGL(ORV_Display* d) {
  d->gl.gl_available = 0;
  if (d->settings.gl_enable && ORV_InitGLX(d) == -1) {
    d->gl.gl_available = 0;
    ORV_Error(nullptr, "OpenGL disabled");
  }
}

// Returns 0: nothing failed that "OpenGL disabled" would report.
int ORV_InitGLX(ORV_Display* d) {
  d->gl.gl_available = 0;
  return 0;
}

void ORV_GLWinToBar(ORV_Display* d, ORV_Window* w) { ORV_WinToBar(d, w); }
void ORV_GLWinFromBar(ORV_Display* d, ORV_Window* w) { ORV_WinFromBar(d, w); }
void ORV_GLWinToIcon(ORV_Display* d, ORV_Window* w) { ORV_WinToIcon(d, w); }
void ORV_GLWinFromIcon(ORV_Display* d, ORV_Window* w) { ORV_WinFromIcon(d, w); }
void ORV_GLRotateIcon(ORV_Display*, ORV_Window*) {}
