// Small types shared by every area: rectangles and owners of X resources.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <utility>

struct ORV_Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ORV_Rect&) const = default;
};

struct ORV_XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};
struct ORV_ImageDeleter {
  void operator()(XImage* image) const {
    if (image) XDestroyImage(image);
  }
};
using ORV_WMHintsPtr = std::unique_ptr<XWMHints, ORV_XFreeDeleter>;
using ORV_ImagePtr = std::unique_ptr<XImage, ORV_ImageDeleter>;

// An X resource this program created and must free on the connection that
// made it. Move-only; an empty one (None) frees nothing.
template <typename Id, int (*Free)(Display*, Id), Id kNone>
class ORV_XResource {
 public:
  ORV_XResource() = default;
  ORV_XResource(Display* dpy, Id id) : dpy_(dpy), id_(id) {}
  ORV_XResource(ORV_XResource&& o) noexcept : dpy_(o.dpy_), id_(std::exchange(o.id_, kNone)) {}
  ORV_XResource& operator=(ORV_XResource&& o) noexcept {
    if (this != &o) {
      reset();
      dpy_ = o.dpy_;
      id_ = std::exchange(o.id_, kNone);
    }
    return *this;
  }
  ORV_XResource(const ORV_XResource&) = delete;
  ORV_XResource& operator=(const ORV_XResource&) = delete;
  ~ORV_XResource() { reset(); }

  Id get() const { return id_; }
  explicit operator bool() const { return id_ != kNone; }
  // Gives up ownership: the caller frees it (or keeps it for the process).
  Id release() { return std::exchange(id_, kNone); }
  void reset() {
    if (id_ != kNone && dpy_) Free(dpy_, id_);
    id_ = kNone;
  }

 private:
  Display* dpy_ = nullptr;
  Id id_ = kNone;
};

using ORV_PixmapOwner = ORV_XResource<Pixmap, XFreePixmap, None>;
using ORV_GCOwner = ORV_XResource<GC, XFreeGC, nullptr>;
using ORV_WindowOwner = ORV_XResource<Window, XDestroyWindow, None>;
