// OpenGL binding, textures and transitions.
#pragma once

struct ORV_Display;

struct ORV_GLState {
  unsigned char gl_available = 0;  // OpenGL transitions are on
};

// Loads and binds the OpenGL libraries and sets gl_available; 0, or -1 when
// OpenGL cannot be used.
int ORV_InitGLX(ORV_Display* d);
