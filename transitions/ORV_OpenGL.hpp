// OpenGL binding, textures and transitions.
#pragma once

struct ORV_Display;
struct ORV_Window;

struct ORV_GLState {
  unsigned char gl_available = 0;  // OpenGL transitions are on
};

// OpenGL at start: loaded when ORV.GLEnable is on; "OpenGL disabled" when
// that fails. Sets gl_available.
void ORV_SetupGL(ORV_Display* d);
// Loads and binds the OpenGL libraries; 0, or -1 when OpenGL cannot be used.
int ORV_InitGLX(ORV_Display* d);
// The OpenGL forms of the transitions, used while gl_available is set.
void ORV_GLWinToBar(ORV_Display* d, ORV_Window* w);
void ORV_GLWinFromBar(ORV_Display* d, ORV_Window* w);
void ORV_GLWinToIcon(ORV_Display* d, ORV_Window* w);
void ORV_GLWinFromIcon(ORV_Display* d, ORV_Window* w);
void ORV_GLRotateIcon(ORV_Display* d, ORV_Window* w);
