// OpenGL binding, textures and drawing: the libraries loaded at run time,
// the GLX set-up of a screen, the capture of a window's picture into the
// texture, and the frames drawn in the shaped window that lies over the
// desktop. The transitions that use them are ORV_OpenGLbars and
// ORV_OpenGLicons.
//
// Everything runs on the display thread; the area has no thread of its own.
// The GLX context (and the visual, whose choice loads the renderer) is made
// by the first transition that needs it, not at start: on a software
// renderer it costs tens of MB.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct ORV_Display;
struct ORV_Window;
struct __GLXcontextRec;

struct ORV_GLState {
  unsigned char gl_available = 0;  // 1 while the OpenGL transitions are in use
  Window gl_window = None;         // the drawing window, made with the context
  XVisualInfo* gl_visual = nullptr;
  GC gl_gc = nullptr;              // puts captured images into gl_window
  float gl_feedback[12] = {};      // the last frame's corners: token, x, y each
  void* gl_lib = nullptr;
  void* glu_lib = nullptr;
  Colormap gl_colormap = None;
  __GLXcontextRec* gl_context = nullptr;
  // Where gl_window is and its size, as Orvane last set them.
  int gl_x = 0, gl_y = 0, gl_w = 0, gl_h = 0;
  unsigned char gl_mapped = 0;
};

// OpenGL at start: loaded when ORV.GLEnable is on; "OpenGL disabled" when
// that fails. Sets gl_available.
void ORV_SetupGL(ORV_Display* d);
// Loads and binds the libraries and checks for GLX; 0, or -1 (logged) when
// OpenGL cannot be used. The caller sets gl_available on 0. What the first
// transition needs besides is made by ORV_GLReady.
int ORV_InitGLX(ORV_Display* d);
// Switches OpenGL on while Orvane runs (the control panel): 0 with
// gl_available set, or -1 after "OpenGL disabled" with OpenGL off.
int ORV_EnableGL(ORV_Display* d);
// Switches OpenGL off and releases everything it holds: the context, the
// window, its colormap and GC, the visual, every record's texture, and the
// libraries. Safe to call when OpenGL is off.
void ORV_ReleaseGL(ORV_Display* d);
// The visual, context and drawing window, made once; 0 when they are there.
// On failure it logs the reason and "OpenGL disabled", releases everything
// (gl_available becomes 0) and returns -1: the caller draws its transition
// without OpenGL.
int ORV_GLReady(ORV_Display* d);

// Captures the client's picture into gl_window, which then covers the client
// showing the same, and into the texture; keeps the pixels in the record.
int ORV_ReadTexture(ORV_Display* d, ORV_Window* w);
// Captures any window (an icon) into a square gl_window centred on it, large
// enough for the picture to turn in it (side *side), and into the texture.
int ORV_ReadIconTexture(ORV_Display* d, Window window, int* side = nullptr);
// Sizes gl_window to the client, sets the view and rebuilds the texture from
// the record's stored pixels (the caller checks they exist).
int ORV_InitView(ORV_Display* d, ORV_Window* w);
// One frame: the picture w x h at `scale`, turned by `angle` degrees about
// the x (axis 0), y (1) or z (2) axis, in a view W x H with gl_window at
// x, y (not moved for axis 2); gl_window is shaped to the drawn quad.
void ORV_DrawTexture(ORV_Display* d, float angle, int x, int y, int W, int H, int w, int h,
                     float scale, int axis);
// Logs every pending GL error; returns 0.
int ORV_GLErrors();
// Maps gl_window raised and unmaps it (nothing without one).
void ORV_GLMapWindow(ORV_Display* d);
void ORV_GLUnmapWindow(ORV_Display* d);
// Releases a record's texture.
void ORV_GLForgetTexture(ORV_Window* w);

// Binds the entry points from two loaded libraries into the process-wide
// table; logs "Error dlsym with <name>" at the first missing one and returns
// -1. Each 0 is matched by one ORV_GLUnbind.
int ORV_GLBind(void* gl_lib, void* glu_lib);
void ORV_GLUnbind();

// ---- Pure helpers (no display) ----

// The part of a w x h window at x, y that lies on a screen: the source
// offset inside the window and the size copied. Past the right or bottom
// edge the copy stops one pixel short of it. cw or ch below 1: nothing.
struct ORV_GLClip {
  int sx = 0, sy = 0, cw = 0, ch = 0;
  bool operator==(const ORV_GLClip&) const = default;
};
ORV_GLClip ORV_GLClipToScreen(int x, int y, int w, int h, int screen_w, int screen_h);

// The square a w x h picture can turn in: side 1 + its diagonal, and the
// picture's offset in it.
struct ORV_GLSquare {
  int side = 0, ox = 0, oy = 0;
  bool operator==(const ORV_GLSquare&) const = default;
};
ORV_GLSquare ORV_GLIconSquare(int w, int h);

// Bytes of one row of RGB pixels as GL packs them (rows start on 4 bytes).
int ORV_GLRowBytes(int w);
// The texture of a w x h picture from an image of its part at (sx, sy):
// RGB rows bottom first, as GL reads a window back, black where the image
// does not reach. The pixel's channels are those of the masks (TrueColor).
// `out` holds h * ORV_GLRowBytes(w) bytes.
void ORV_GLImageToRGB(XImage* image, unsigned long red_mask, unsigned long green_mask,
                      unsigned long blue_mask, int w, int h, int sx, int sy, unsigned char* out);

#include "transitions/ORV_OpenGLbars.hpp"
#include "transitions/ORV_OpenGLicons.hpp"
