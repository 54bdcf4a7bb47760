// OpenGL binding, textures and drawing. Orvane never links GL: the libraries
// are opened at run time and every entry point is looked up by name.
#include "transitions/ORV_OpenGL.hpp"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Types.hpp"
#include "wm/ORV_GetWinAttr.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

namespace {

// One pointer per entry point, named after it.
struct EntryPoints {
  void (*glReadBuffer)(GLenum);
  void (*glReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*);
  GLint (*gluBuild2DMipmaps)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
  void (*glTexEnvf)(GLenum, GLenum, GLfloat);
  void (*glShadeModel)(GLenum);
  void (*glOrtho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
  void (*glTranslatef)(GLfloat, GLfloat, GLfloat);
  void (*glClearColor)(GLclampf, GLclampf, GLclampf, GLclampf);
  void (*glEnable)(GLenum);
  void (*glFeedbackBuffer)(GLsizei, GLenum, GLfloat*);
  GLint (*glRenderMode)(GLenum);
  void (*glBegin)(GLenum);
  void (*glVertex2f)(GLfloat, GLfloat);
  void (*glEnd)();
  void (*glTexCoord2f)(GLfloat, GLfloat);
  void (*glFinish)();
  void (*glClear)(GLbitfield);
  void (*glPushMatrix)();
  void (*glPopMatrix)();
  void (*glRotatef)(GLfloat, GLfloat, GLfloat, GLfloat);
  XVisualInfo* (*glXChooseVisual)(Display*, int, int*);
  GLXContext (*glXCreateContext)(Display*, XVisualInfo*, GLXContext, Bool);
  Bool (*glXIsDirect)(Display*, GLXContext);
  Bool (*glXMakeCurrent)(Display*, GLXDrawable, GLXContext);
  void (*glXSwapBuffers)(Display*, GLXDrawable);
  Bool (*glXQueryExtension)(Display*, int*, int*);
  void (*glMatrixMode)(GLenum);
  void (*glLoadIdentity)();
  void (*glViewport)(GLint, GLint, GLsizei, GLsizei);
  GLenum (*glGetError)();
  const GLubyte* (*gluErrorString)(GLenum);
  // Looked up apart: a library without it still works, its contexts are
  // then only released with the connection.
  void (*glXDestroyContext)(Display*, GLXContext);
};

// Shared by every screen. It is written only while no screen uses it
// (users 0), under bind_lock; a screen reads it after its own bind, which
// took the same lock.
EntryPoints gl;
std::mutex bind_lock;
int users = 0;

enum Lib { kGL, kGLU };
struct Binding {
  Lib lib;
  const char* name;
  void (*set)(EntryPoints&, void*);
};
#define ORV_GL_ENTRY(lib, fn) \
  Binding { lib, #fn, [](EntryPoints& e, void* p) { e.fn = reinterpret_cast<decltype(e.fn)>(p); } }
// The order in which they are looked up.
const Binding kBindings[] = {
    ORV_GL_ENTRY(kGL, glReadBuffer),       ORV_GL_ENTRY(kGL, glReadPixels),
    ORV_GL_ENTRY(kGLU, gluBuild2DMipmaps), ORV_GL_ENTRY(kGL, glTexEnvf),
    ORV_GL_ENTRY(kGL, glShadeModel),       ORV_GL_ENTRY(kGL, glOrtho),
    ORV_GL_ENTRY(kGL, glTranslatef),       ORV_GL_ENTRY(kGL, glClearColor),
    ORV_GL_ENTRY(kGL, glEnable),           ORV_GL_ENTRY(kGL, glFeedbackBuffer),
    ORV_GL_ENTRY(kGL, glRenderMode),       ORV_GL_ENTRY(kGL, glBegin),
    ORV_GL_ENTRY(kGL, glVertex2f),         ORV_GL_ENTRY(kGL, glEnd),
    ORV_GL_ENTRY(kGL, glTexCoord2f),       ORV_GL_ENTRY(kGL, glFinish),
    ORV_GL_ENTRY(kGL, glClear),            ORV_GL_ENTRY(kGL, glPushMatrix),
    ORV_GL_ENTRY(kGL, glPopMatrix),        ORV_GL_ENTRY(kGL, glRotatef),
    ORV_GL_ENTRY(kGL, glXChooseVisual),    ORV_GL_ENTRY(kGL, glXCreateContext),
    ORV_GL_ENTRY(kGL, glXIsDirect),        ORV_GL_ENTRY(kGL, glXMakeCurrent),
    ORV_GL_ENTRY(kGL, glXSwapBuffers),     ORV_GL_ENTRY(kGL, glXQueryExtension),
    ORV_GL_ENTRY(kGL, glMatrixMode),       ORV_GL_ENTRY(kGL, glLoadIdentity),
    ORV_GL_ENTRY(kGL, glViewport),         ORV_GL_ENTRY(kGL, glGetError),
    ORV_GL_ENTRY(kGLU, gluErrorString),
};
#undef ORV_GL_ENTRY
static_assert(sizeof kBindings / sizeof kBindings[0] == 31);

// The names tried for each library, in order. Only development packages
// install the unversioned names; the versioned ones are what every system
// with the library has. The failure message names the first two.
const char* const kGLNames[] = {"libGL.so", "libMesaGL.so", "libGL.so.1"};
const char* const kGLUNames[] = {"libGLU.so", "libMesaGLU.so", "libGLU.so.1"};

// Opens the first library of `names` that loads. RTLD_NODELETE: the GL
// library registers close hooks on the connection, which must outlive a
// dlclose when OpenGL is switched off (XCloseDisplay would call into code
// that is gone); switching on again then finds the same library.
void* open_first(const char* const (&names)[3]) {
  std::string first_error, second_error;
  for (int i = 0; i < 3; i++) {
    if (void* h = dlopen(names[i], RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE)) return h;
    const char* e = dlerror();
    if (i == 0) first_error = e ? e : "";
    if (i == 1) second_error = e ? e : "";
  }
  ORV_ErrorF(nullptr, "Error opening %s : %s ; Error opening %s : %s", names[0], first_error.c_str(),
             names[1], second_error.c_str());
  return nullptr;
}

void release_texture(ORV_Window* w) {
  std::vector<unsigned char>().swap(w->texture_pixels);
  w->texture_width = w->texture_height = 0;
}

// Orthographic view of the unit square, 5 units in front of the eye.
void set_view(int w, int h) {
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadIdentity();
  gl.glOrtho(-1.0, 1.0, -1.0, 1.0, 0.5, 10.0);
  gl.glViewport(0, 0, w, h);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  gl.glTranslatef(0.0f, 0.0f, -5.0f);
}

void build_texture(const unsigned char* pixels, int w, int h) {
  gl.gluBuild2DMipmaps(GL_TEXTURE_2D, 4, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
}

void place_window(ORV_Display* d, int x, int y, int w, int h) {
  ORV_GLState& g = d->gl;
  g.gl_x = x, g.gl_y = y, g.gl_w = w, g.gl_h = h;
  XMoveResizeWindow(d->display, g.gl_window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
}

void shape_rectangle(ORV_Display* d, int x, int y, int w, int h) {
  XRectangle r{static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
               static_cast<unsigned short>(h)};
  XShapeCombineRectangles(d->display, d->gl.gl_window, ShapeBounding, 0, 0, &r, 1, ShapeSet,
                          Unsorted);
}

// A picture is put into gl_window and read as the GL visual's pixels: it
// must have that depth.
bool fits_visual(ORV_Display* d, const XImage* image) {
  return image->depth == d->gl.gl_visual->depth;
}

// Grabs the visible part of `window` (w x h, its inside at x, y on the root).
ORV_ImagePtr grab(ORV_Display* d, Window window, int x, int y, int w, int h, ORV_GLClip* clip) {
  *clip = ORV_GLClipToScreen(x, y, w, h, d->screen_width, d->screen_height);
  if (clip->cw < 1 || clip->ch < 1) return nullptr;
  return ORV_ImagePtr(ORV_GetImage(d->display, window, clip->sx, clip->sy,
                                   static_cast<unsigned>(clip->cw), static_cast<unsigned>(clip->ch),
                                   AllPlanes, ZPixmap));
}

void to_rgb(ORV_Display* d, XImage* image, int w, int h, const ORV_GLClip& c, unsigned char* out) {
  const XVisualInfo* v = d->gl.gl_visual;
  ORV_GLImageToRGB(image, v->red_mask, v->green_mask, v->blue_mask, w, h, c.sx, c.sy, out);
}

int fail_setup(ORV_Display* d, const char* why) {
  ORV_Error(nullptr, why);
  ORV_Error(nullptr, "OpenGL disabled");
  ORV_ReleaseGL(d);
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

ORV_GLClip ORV_GLClipToScreen(int x, int y, int w, int h, int screen_w, int screen_h) {
  ORV_GLClip c;
  c.sx = x < 0 ? -x : 0;
  c.cw = x < 0 ? w + x : w;
  c.sy = y < 0 ? -y : 0;
  c.ch = y < 0 ? h + y : h;
  if (x + c.cw + c.sx > screen_w) c.cw = screen_w - x - c.sx - 1;
  if (y + c.ch + c.sy > screen_h) c.ch = screen_h - y - c.sy - 1;
  return c;
}

ORV_GLSquare ORV_GLIconSquare(int w, int h) {
  const double diagonal = std::sqrt(static_cast<double>(w) * w + static_cast<double>(h) * h);
  const int side = 1 + static_cast<int>(diagonal);
  return {side, (side - w) / 2, (side - h) / 2};
}

int ORV_GLRowBytes(int w) { return (3 * w + 3) & ~3; }

void ORV_GLImageToRGB(XImage* image, unsigned long red_mask, unsigned long green_mask,
                      unsigned long blue_mask, int w, int h, int sx, int sy, unsigned char* out) {
  const int stride = ORV_GLRowBytes(w);
  std::fill(out, out + static_cast<size_t>(stride) * h, 0);
  struct Channel {
    unsigned long mask;
    int shift;
    unsigned long top;
  };
  auto channel = [](unsigned long mask) {
    Channel c{mask, 0, 0};
    if (!mask) return c;
    while (!((mask >> c.shift) & 1)) c.shift++;
    c.top = mask >> c.shift;
    return c;
  };
  const Channel ch[3] = {channel(red_mask), channel(green_mask), channel(blue_mask)};
  const int iw = std::min(image->width, w - sx), ih = std::min(image->height, h - sy);
  for (int y = 0; y < ih; y++) {
    // GL's rows go upwards from the bottom of the picture.
    unsigned char* row = out + static_cast<size_t>(stride) * (h - 1 - (sy + y));
    for (int x = 0; x < iw; x++) {
      const unsigned long p = XGetPixel(image, x, y);
      unsigned char* px = row + 3 * (sx + x);
      for (int i = 0; i < 3; i++)
        px[i] = ch[i].top ? static_cast<unsigned char>(((p & ch[i].mask) >> ch[i].shift) * 255 / ch[i].top)
                          : 0;
    }
  }
}

// ---------------------------------------------------------------- binding

int ORV_GLBind(void* gl_lib, void* glu_lib) {
  EntryPoints found{};
  for (const Binding& b : kBindings) {
    void* p = dlsym(b.lib == kGL ? gl_lib : glu_lib, b.name);
    if (!p) {
      ORV_ErrorF(nullptr, "Error dlsym with %s", b.name);
      return -1;
    }
    b.set(found, p);
  }
  found.glXDestroyContext =
      reinterpret_cast<decltype(found.glXDestroyContext)>(dlsym(gl_lib, "glXDestroyContext"));
  std::lock_guard<std::mutex> hold(bind_lock);
  // Another screen bound the same libraries (they are loaded once) and uses
  // the table now.
  if (users++ == 0) gl = found;
  return 0;
}

void ORV_GLUnbind() {
  std::lock_guard<std::mutex> hold(bind_lock);
  if (users > 0) users--;
}

// ---------------------------------------------------------------- set-up

void ORV_SetupGL(ORV_Display* d) {
  d->gl.gl_available = 0;
  if (d->settings.gl_enable) ORV_EnableGL(d);
}

int ORV_EnableGL(ORV_Display* d) {
  if (ORV_InitGLX(d) == -1) {
    ORV_Error(nullptr, "OpenGL disabled");
    return -1;
  }
  d->gl.gl_available = 1;
  return 0;
}

int ORV_InitGLX(ORV_Display* d) {
  ORV_GLState& g = d->gl;
  // A second switch-on starts from nothing.
  ORV_ReleaseGL(d);
  g.gl_lib = open_first(kGLNames);
  if (!g.gl_lib) return -1;
  g.glu_lib = open_first(kGLUNames);
  if (!g.glu_lib) {
    ORV_ReleaseGL(d);
    return -1;
  }
  if (ORV_GLBind(g.gl_lib, g.glu_lib) == -1) {
    dlclose(g.glu_lib);
    dlclose(g.gl_lib);
    g.gl_lib = g.glu_lib = nullptr;
    return -1;
  }
  int error_base, event_base;
  if (!gl.glXQueryExtension(d->display, &error_base, &event_base)) {
    ORV_Error(nullptr, "No GLX extension found");
    ORV_ReleaseGL(d);
    return -1;
  }
  // The shaped window is what keeps the desktop around the picture: without
  // SHAPE the frames would stand in black boxes.
  if (!d->has_shape) {
    ORV_Error(nullptr, "No SHAPE extension for the OpenGL window");
    ORV_ReleaseGL(d);
    return -1;
  }
  return 0;
}

int ORV_GLReady(ORV_Display* d) {
  ORV_GLState& g = d->gl;
  if (g.gl_context) return 0;
  if (!g.gl_lib) return -1;
  Display* dpy = d->display;
  int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 2, GLX_GREEN_SIZE, 2, GLX_BLUE_SIZE, 2, GLX_DOUBLEBUFFER,
                      None};
  g.gl_visual = gl.glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
  if (!g.gl_visual) return fail_setup(d, "No suitable RGB visual available");
  g.gl_context = gl.glXCreateContext(dpy, g.gl_visual, nullptr, True);
  if (!g.gl_context) return fail_setup(d, "Context Creation Failed");
  const Window root = RootWindow(dpy, g.gl_visual->screen);
  g.gl_colormap = XCreateColormap(dpy, root, g.gl_visual->visual, AllocNone);
  XSetWindowAttributes a{};
  a.border_pixel = 0;
  a.colormap = g.gl_colormap;
  a.override_redirect = True;
  g.gl_window = XCreateWindow(dpy, root, 0, 0, 100, 100, 0, g.gl_visual->depth, InputOutput,
                              g.gl_visual->visual, CWBorderPixel | CWColormap | CWOverrideRedirect, &a);
  g.gl_x = g.gl_y = 0;
  g.gl_w = g.gl_h = 100;
  g.gl_mapped = 0;
  if (!gl.glXMakeCurrent(dpy, g.gl_window, g.gl_context)) return fail_setup(d, "glXMakeCurrent Failed");
  gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  gl.glShadeModel(GL_FLAT);
  gl.glEnable(GL_TEXTURE_2D);
  gl.glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  gl.glFeedbackBuffer(12, GL_2D, g.gl_feedback);
  gl.glReadBuffer(GL_FRONT);
  g.gl_gc = XCreateGC(dpy, g.gl_window, 0, nullptr);
  ORV_GLErrors();
  return 0;
}

void ORV_ReleaseGL(ORV_Display* d) {
  ORV_GLState& g = d->gl;
  Display* dpy = d->display;
  g.gl_available = 0;
  for (ORV_Window* w = d->top_window; w; w = w->below) release_texture(w);
  if (g.gl_context) {
    gl.glXMakeCurrent(dpy, None, nullptr);
    if (gl.glXDestroyContext) gl.glXDestroyContext(dpy, g.gl_context);
    g.gl_context = nullptr;
  }
  if (g.gl_gc) XFreeGC(dpy, g.gl_gc);
  if (g.gl_window != None) XDestroyWindow(dpy, g.gl_window);
  if (g.gl_colormap != None) XFreeColormap(dpy, g.gl_colormap);
  if (g.gl_visual) XFree(g.gl_visual);
  g.gl_gc = nullptr;
  g.gl_window = None;
  g.gl_colormap = None;
  g.gl_visual = nullptr;
  g.gl_mapped = 0;
  const bool bound = g.gl_lib && g.glu_lib;
  if (g.glu_lib) dlclose(g.glu_lib);
  if (g.gl_lib) dlclose(g.gl_lib);
  g.gl_lib = g.glu_lib = nullptr;
  // Only a full load bound the table (InitGLX unbinds itself otherwise).
  if (bound) ORV_GLUnbind();
  if (dpy) XFlush(dpy);
}

// ---------------------------------------------------------------- capture

int ORV_ReadTexture(ORV_Display* d, ORV_Window* w) {
  ORV_GLState& g = d->gl;
  Display* dpy = d->display;
  ORV_Rect r;
  if (!ORV_ClientGeometry(d, w, &r) || r.w < 1 || r.h < 1) {
    release_texture(w);
    return -1;
  }
  // The picture starts inside the client's one-pixel border.
  const int x = r.x + 1, y = r.y + 1;
  ORV_RaiseWindow(d, w, 0);
  XSync(dpy, False);
  ORV_GLClip clip;
  const ORV_ImagePtr image = grab(d, w->window, x, y, r.w, r.h, &clip);
  if (!image || !fits_visual(d, image.get())) {
    release_texture(w);
    return -1;
  }
  place_window(d, x, y, r.w, r.h);
  shape_rectangle(d, 0, 0, r.w, r.h);
  ORV_GLMapWindow(d);
  XPutImage(dpy, g.gl_window, g.gl_gc, image.get(), 0, 0, clip.sx, clip.sy,
            static_cast<unsigned>(clip.cw), static_cast<unsigned>(clip.ch));
  XSync(dpy, False);
  w->texture_pixels.assign(static_cast<size_t>(r.w) * r.h * 4, 0);
  w->texture_width = r.w;
  w->texture_height = r.h;
  set_view(r.w, r.h);
  // The texture comes from the image already in hand, as GL would read the
  // window back: a software renderer's front buffer of a double-buffered
  // window is not what X drew there.
  to_rgb(d, image.get(), r.w, r.h, clip, w->texture_pixels.data());
  build_texture(w->texture_pixels.data(), r.w, r.h);
  ORV_GLErrors();
  return 0;
}

int ORV_ReadIconTexture(ORV_Display* d, Window window, int* side) {
  ORV_GLState& g = d->gl;
  Display* dpy = d->display;
  int x, y, w, h;
  if (ORV_WindowPosDim(d, window, &x, &y, &w, &h) != 0 || w < 1 || h < 1) return -1;
  XRaiseWindow(dpy, window);
  XSync(dpy, False);
  ORV_GLClip clip;
  const ORV_ImagePtr image = grab(d, window, x, y, w, h, &clip);
  if (!image || !fits_visual(d, image.get())) return -1;
  const ORV_GLSquare sq = ORV_GLIconSquare(w, h);
  place_window(d, x - sq.ox, y - sq.oy, sq.side, sq.side);
  shape_rectangle(d, sq.ox, sq.oy, w, h);
  ORV_GLMapWindow(d);
  XPutImage(dpy, g.gl_window, g.gl_gc, image.get(), 0, 0, clip.sx + sq.ox, clip.sy + sq.oy,
            static_cast<unsigned>(clip.cw), static_cast<unsigned>(clip.ch));
  XSync(dpy, False);
  set_view(sq.side, sq.side);
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  to_rgb(d, image.get(), w, h, clip, pixels.data());
  build_texture(pixels.data(), w, h);
  ORV_GLErrors();
  if (side) *side = sq.side;
  return 0;
}

int ORV_InitView(ORV_Display* d, ORV_Window* w) {
  ORV_Rect r;
  if (!ORV_ClientGeometry(d, w, &r) || r.w < 1 || r.h < 1) return -1;
  const ORV_GLState& g = d->gl;
  place_window(d, g.gl_x, g.gl_y, r.w, r.h);
  set_view(r.w, r.h);
  // The picture keeps the size it was captured at; the view is the
  // window's size now.
  build_texture(w->texture_pixels.data(), w->texture_width, w->texture_height);
  return ORV_GLErrors();
}

// ---------------------------------------------------------------- drawing

void ORV_DrawTexture(ORV_Display* d, float angle, int x, int y, int W, int H, int w, int h,
                     float scale, int axis) {
  ORV_GLState& g = d->gl;
  Display* dpy = d->display;
  const float fx = (static_cast<float>(w) / static_cast<float>(W)) * scale;
  const float fy = (static_cast<float>(h) / static_cast<float>(H)) * scale;
  gl.glClear(GL_COLOR_BUFFER_BIT);
  gl.glPushMatrix();
  if (axis == 0) gl.glRotatef(angle, 1.0f, 0.0f, 0.0f);
  else if (axis == 1) gl.glRotatef(angle, 0.0f, 1.0f, 0.0f);
  else if (axis == 2) gl.glRotatef(angle, 0.0f, 0.0f, 1.0f);

  // Where the corners land on the window, for its shape.
  gl.glRenderMode(GL_FEEDBACK);
  gl.glBegin(GL_POINTS);
  gl.glVertex2f(-fx, -fy);
  gl.glVertex2f(fx, -fy);
  gl.glVertex2f(fx, fy);
  gl.glVertex2f(-fx, fy);
  gl.glEnd();
  const GLint values = gl.glRenderMode(GL_RENDER);

  if (axis != 2) {
    g.gl_x = x, g.gl_y = y;
    XMoveWindow(dpy, g.gl_window, x, y);
  }
  // A corner clipped away leaves the feedback short: the shape stays.
  if (values == 12) {
    XPoint corners[4];
    for (int i = 0; i < 4; i++) {
      corners[i].x = static_cast<short>(g.gl_feedback[3 * i + 1]);
      corners[i].y = static_cast<short>(static_cast<float>(H) - g.gl_feedback[3 * i + 2]);
    }
    Region region = XPolygonRegion(corners, 4, WindingRule);
    XShapeCombineRegion(dpy, g.gl_window, ShapeBounding, 0, 0, region, ShapeSet);
    XDestroyRegion(region);
  }
  XSync(dpy, False);

  gl.glBegin(GL_TRIANGLE_STRIP);
  gl.glTexCoord2f(0.0f, 0.0f);
  gl.glVertex2f(-fx, -fy);
  gl.glTexCoord2f(1.0f, 0.0f);
  gl.glVertex2f(fx, -fy);
  gl.glTexCoord2f(0.0f, 1.0f);
  gl.glVertex2f(-fx, fy);
  gl.glTexCoord2f(1.0f, 1.0f);
  gl.glVertex2f(fx, fy);
  gl.glEnd();
  gl.glFinish();
  gl.glPopMatrix();
  gl.glXSwapBuffers(dpy, g.gl_window);
  ORV_GLErrors();
}

int ORV_GLErrors() {
  // Bounded: an implementation that never stops reporting must not hang us.
  for (int i = 0; i < 32; i++) {
    const GLenum e = gl.glGetError();
    if (e == GL_NO_ERROR) break;
    const GLubyte* text = gl.gluErrorString(e);
    ORV_ErrorF(nullptr, "%s", text ? reinterpret_cast<const char*>(text) : "unknown GL error");
  }
  return 0;
}

void ORV_GLMapWindow(ORV_Display* d) {
  ORV_GLState& g = d->gl;
  if (g.gl_window == None) return;
  XMapRaised(d->display, g.gl_window);
  g.gl_mapped = 1;
}

void ORV_GLUnmapWindow(ORV_Display* d) {
  ORV_GLState& g = d->gl;
  if (g.gl_window == None || !g.gl_mapped) return;
  XUnmapWindow(d->display, g.gl_window);
  g.gl_mapped = 0;
}

void ORV_GLForgetTexture(ORV_Window* w) { release_texture(w); }
