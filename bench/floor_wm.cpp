// orvane-floor: the least a window manager with Orvane's frame can do, as a
// column of the bench. Each client stays a root child with a 1-pixel border
// and gets the six override-redirect root windows of Orvane's frame (banner,
// three buttons, two corners), shaped and painted from the theme's images,
// laid out as Orvane lays them out. Nothing else: no bar, overview, icons,
// properties, focus or banner slide. What its figures cost is what the
// server spends on that window layout, the part of Orvane's figures no
// change inside Orvane can remove.
//
//   orvane-floor THEME_DIR     (reads THEME_DIR/Resources)
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <X11/xpm.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>

#include "floor_layout.hpp"

namespace {

// Both pixmaps live on the X server. A mask of None means the image has no transparent parts, and
// a size of 0 by 0 means its file could not be read.
struct Piece {
  Pixmap pixmap = None, mask = None;
  int w = 0, h = 0;
};

struct Theme {
  Piece close, to_bar, iconify, corner_g, corner_d, left, middle, right;
  XFontStruct* font = nullptr;
  int space_before = 0, space_after = 0;
  bench::FloorSizes sizes;
};

// "ORV.Key: value" lines; the first of a key wins, as it would in Orvane's
// own resource file.
std::map<std::string, std::string> ReadResources(const std::string& path) {
  // The split is at the first colon, so a value may hold more of them. From "ORV.TitleFont:  fixed
  // " the colon is at 13, the key is the 9 characters from 4 on, "TitleFont", and the value is
  // "fixed" with the blanks on both sides cut. A value of blanks alone counts as no entry.
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (line.rfind("ORV.", 0) != 0 || colon == std::string::npos) continue;
    const std::string key = line.substr(4, colon - 4);
    const size_t start = line.find_first_not_of(" \t", colon + 1);
    if (start == std::string::npos) continue;
    const size_t end = line.find_last_not_of(" \t\r");
    // emplace leaves an existing key as it is, which is what lets the first line win; operator[]
    // or insert_or_assign would let the last one win.
    out.emplace(key, line.substr(start, end - start + 1));
  }
  return out;
}

Piece Load(Display* dpy, const std::string& path) {
  Piece p;
  XpmAttributes a{};
  // A failed read is not fatal: the Piece keeps its zero size and None pixmaps, and Create then
  // makes a plain 1x1 window of it.
  if (XpmReadFileToPixmap(dpy, DefaultRootWindow(dpy), path.c_str(), &p.pixmap, &p.mask, &a) ==
      XpmSuccess) {
    p.w = static_cast<int>(a.width);
    p.h = static_cast<int>(a.height);
  } else {
    fprintf(stderr, "orvane-floor: cannot read %s\n", path.c_str());
  }
  return p;
}

// x and y are the client's outer corner, border included, while w and h are its inner size, the
// same convention LayFloorFrame takes. Configure and Motion must keep them current, since Place
// works from them and never asks the server.
struct Frame {
  Window title = None;
  // This order is shared by index with Pieces() and with the array in Place; a change to one needs
  // the same change in the other two.
  std::array<Window, 5> pieces{};  // close, to-bar, iconify, left corner, right corner
  int x = 0, y = 0, w = 1, h = 1;
  int title_w = 1;
};

class FloorWM {
 public:
  FloorWM(Display* dpy, const std::string& dir) : dpy_(dpy), root_(DefaultRootWindow(dpy)) {
    const auto r = ReadResources(dir + "/Resources");
    auto get = [&](const char* key) {
      const auto it = r.find(key);
      return it == r.end() ? std::string() : it->second;
    };
    std::string icons = get("IconPath");
    if (icons.empty()) icons = "./ORV_WinIcons";
    // A relative path counts from the theme directory, not from the working directory: the default
    // becomes THEME_DIR/./ORV_WinIcons. The empty case has to be settled first, so that icons[0]
    // is a real character.
    if (icons[0] != '/') icons = dir + "/" + icons;
    auto piece = [&](const char* key) { return Load(dpy_, icons + "/" + get(key)); };
    t_.close = piece("IconClose_up");
    t_.to_bar = piece("IconToBar_up");
    t_.iconify = piece("IconIconify_up");
    t_.corner_g = piece("IconResizeG_up");
    t_.corner_d = piece("IconResizeD_up");
    t_.left = piece("TitleBackgroundPixmap_up_G");
    t_.middle = piece("TitleBackgroundPixmap_up_M");
    t_.right = piece("TitleBackgroundPixmap_up_D");
    bench::FloorSizes& z = t_.sizes;
    z.close_w = t_.close.w, z.close_h = t_.close.h;
    z.to_bar_w = t_.to_bar.w, z.to_bar_h = t_.to_bar.h;
    z.iconify_w = t_.iconify.w, z.iconify_h = t_.iconify.h;
    z.corner_w = t_.corner_g.w, z.corner_h = t_.corner_g.h;
    // The left piece sets the height of the whole banner. The floor of 1 is needed because X
    // refuses windows and pixmaps of zero height.
    z.title_h = std::max(t_.left.h, 1);
    t_.font = XLoadQueryFont(dpy_, get("TitleFont").c_str());
    // If this one cannot be loaded either, the font stays null and Banner counts the name as 0
    // pixels wide.
    if (!t_.font) t_.font = XLoadQueryFont(dpy_, "fixed");
    t_.space_before = atoi(get("SpaceBeforeTitle").c_str());
    t_.space_after = atoi(get("SpaceAfterTitle").c_str());
    gc_ = XCreateGC(dpy_, root_, 0, nullptr);
    if (t_.font) XSetFont(dpy_, gc_, t_.font->fid);
    int ev = 0, err = 0;
    shape_ = XShapeQueryExtension(dpy_, &ev, &err);
    // Redirection on the root is what makes this client the window manager: maps and configures of
    // root children then arrive as requests, except from override-redirect windows. The notify
    // mask brings the UnmapNotify and DestroyNotify that the frames' clean-up depends on.
    XSelectInput(dpy_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(dpy_, False);
  }

  [[noreturn]] void Run() {
    for (;;) {
      XEvent e;
      XNextEvent(dpy_, &e);
      switch (e.type) {
        case MapRequest: Map(e.xmaprequest.window); break;
        case ConfigureRequest: Configure(e.xconfigurerequest); break;
        case UnmapNotify: Unmap(e.xunmap.window); break;
        case DestroyNotify: Destroy(e.xdestroywindow.window); break;
        case ButtonPress: Press(e.xbutton); break;
        case MotionNotify: Motion(e.xmotion); break;
        case ButtonRelease: drag_ = None; break;
        default: break;
      }
      // XNextEvent flushes just when its queue is empty, so without this the answer to one event
      // could wait in the buffer while others are handled.
      XFlush(dpy_);
    }
  }

 private:
  int T() const { return t_.sizes.title_h; }
  std::array<const Piece*, 5> Pieces() const {
    return {&t_.close, &t_.to_bar, &t_.iconify, &t_.corner_g, &t_.corner_d};
  }

  // Override-redirect keeps the mapping of a piece from coming back as a MapRequest and getting a
  // frame of its own. The window starts at 0, 0 and Place moves it. With the image as background
  // the server repaints it by itself, so no Expose handling is needed.
  Window Create(int w, int h, long mask, Pixmap background) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.event_mask = mask;
    a.background_pixmap = background;
    a.background_pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
    return XCreateWindow(dpy_, root_, 0, 0, std::max(w, 1), std::max(h, 1), 0, CopyFromParent,
                         InputOutput, CopyFromParent,
                         CWOverrideRedirect | CWEventMask | (background ? CWBackPixmap : CWBackPixel),
                         &a);
  }

  void Shape(Window w, Pixmap mask) {
    if (shape_ && mask) XShapeCombineMask(dpy_, w, ShapeBounding, 0, 0, mask, ShapeSet);
  }

  // The banner: left piece, as many middle pieces as the name needs, right
  // piece, with the name on it.
  void Banner(Frame& f, const std::string& name) {
    const int text = t_.space_before + t_.space_after +
                     (t_.font ? XTextWidth(t_.font, name.c_str(), static_cast<int>(name.size())) : 0);
    const int L = t_.left.w, M = t_.middle.w, R = t_.right.w;
    // With L=10, M=8, R=12 and a text of 50, 28 pixels remain, which gives 4 middle pieces and a
    // banner of 54. For a text of 10 the count comes out as -1, hence the floor of 0.
    const int n = std::max(bench::FloorMiddleCount(text, L, M, R), 0);
    f.title_w = std::max(L + n * M + R, 1);
    f.title = Create(f.title_w, T(), ButtonPressMask | ButtonReleaseMask | Button1MotionMask, None);
    const Pixmap canvas = XCreatePixmap(dpy_, root_, f.title_w, T(), DefaultDepth(dpy_, DefaultScreen(dpy_)));
    const Pixmap mask = XCreatePixmap(dpy_, root_, f.title_w, T(), 1);
    // A GC works just with drawables of the depth it was made for, so the 1-bit mask needs its own
    // beside gc_. The mask starts as all zeros (cut away), and each piece then adds its own shape.
    GC mgc = XCreateGC(dpy_, mask, 0, nullptr);
    XSetForeground(dpy_, mgc, 0);
    XFillRectangle(dpy_, mask, mgc, 0, 0, f.title_w, T());
    XSetForeground(dpy_, mgc, 1);
    auto put = [&](const Piece& p, int x) {
      if (p.pixmap) XCopyArea(dpy_, p.pixmap, canvas, gc_, 0, 0, p.w, T(), x, 0);
      // A piece without a mask is taken as opaque over its whole width.
      if (p.mask) XCopyArea(dpy_, p.mask, mask, mgc, 0, 0, p.w, T(), x, 0);
      else XFillRectangle(dpy_, mask, mgc, x, 0, p.w, T());
    };
    put(t_.left, 0);
    for (int i = 0; i < n; i++) put(t_.middle, L + i * M);
    put(t_.right, L + n * M);
    XSetForeground(dpy_, gc_, BlackPixel(dpy_, DefaultScreen(dpy_)));
    XDrawString(dpy_, canvas, gc_, t_.space_before, T() - 4, name.c_str(), static_cast<int>(name.size()));
    if (shape_) XShapeCombineMask(dpy_, f.title, ShapeBounding, 0, 0, mask, ShapeSet);
    XSetWindowBackgroundPixmap(dpy_, f.title, canvas);
    XFreeGC(dpy_, mgc);
    XFreePixmap(dpy_, mask);
    // The server holds on to the canvas for as long as it is the window's background, so our own
    // id can go at once; the same is true of the mask, which was already combined into the shape.
    XFreePixmap(dpy_, canvas);
  }

  // Where Orvane puts each piece around a client at x, y (outer) of w by h.
  void Place(const Frame& f, bool with_title) {
    const bench::FloorLayout l = bench::LayFloorFrame(t_.sizes, f.x, f.y, f.w, f.h);
    const bench::FloorPoint at[5] = {l.close, l.to_bar, l.iconify, l.left, l.right};
    // The banner hangs on the client's top left corner alone, so a pure resize need not move it.
    // The corners do depend on w and h and are moved each time.
    if (with_title) XMoveWindow(dpy_, f.title, l.title.x, l.title.y);
    for (int i = 0; i < 5; i++) XMoveWindow(dpy_, f.pieces[i], at[i].x, at[i].y);
  }

  // The first map builds the frame; later ones find it in frames_, since Unmap only hides it. The
  // name is therefore read once, and a later change of it does not reach the banner.
  void Map(Window w) {
    auto it = frames_.find(w);
    if (it == frames_.end()) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy_, w, &a)) return;
      Frame f;
      f.x = a.x, f.y = a.y, f.w = a.width, f.h = a.height;
      char* name = nullptr;
      XFetchName(dpy_, w, &name);
      Banner(f, name ? name : "");
      if (name) XFree(name);
      const auto p = Pieces();
      for (int i = 0; i < 5; i++) {
        f.pieces[i] = Create(p[i]->w, p[i]->h, ButtonPressMask | ButtonReleaseMask, p[i]->pixmap);
        Shape(f.pieces[i], p[i]->mask);
      }
      XSetWindowBorderWidth(dpy_, w, 1);
      Place(f, true);
      it = frames_.emplace(w, f).first;
      titles_[f.title] = w;
    }
    const Frame& f = it->second;
    XMapWindow(dpy_, f.title);
    for (Window p : f.pieces) XMapWindow(dpy_, p);
    // The client comes last and on top, so it covers the parts of the banner and corners that
    // reach into its area.
    XMapRaised(dpy_, w);
  }

  void Configure(const XConfigureRequestEvent& e) {
    XWindowChanges wc{};
    wc.x = e.x, wc.y = e.y, wc.width = e.width, wc.height = e.height;
    wc.border_width = 1;
    wc.sibling = e.above;
    wc.stack_mode = e.detail;
    const auto it = frames_.find(e.window);
    if (it == frames_.end()) {
      XConfigureWindow(dpy_, e.window, static_cast<unsigned>(e.value_mask), &wc);
      return;
    }
    Frame& f = it->second;
    if (e.value_mask & CWX) f.x = e.x;
    if (e.value_mask & CWY) f.y = e.y;
    if (e.value_mask & CWWidth) f.w = e.width;
    if (e.value_mask & CWHeight) f.h = e.height;
    // For a framed client the stacking bits are dropped and the border is held at 1, which the
    // layout counts on. A client without a frame gets just what it asked for, above.
    XConfigureWindow(dpy_, e.window, (e.value_mask & (CWX | CWY | CWWidth | CWHeight)) | CWBorderWidth, &wc);
    Place(f, (e.value_mask & (CWX | CWY)) != 0);
  }

  // The pieces are root children too, so their own unmaps and destructions are reported here as
  // well; they are not keys of frames_ and fall out at the lookup.
  void Unmap(Window w) {
    const auto it = frames_.find(w);
    if (it == frames_.end()) return;
    XUnmapWindow(dpy_, it->second.title);
    for (Window p : it->second.pieces) XUnmapWindow(dpy_, p);
  }

  void Destroy(Window w) {
    const auto it = frames_.find(w);
    if (it == frames_.end()) return;
    titles_.erase(it->second.title);
    // Motion looks the client up with frames_[drag_], which would insert an empty frame if the
    // destroyed client were still being dragged.
    if (drag_ == w) drag_ = None;
    XDestroyWindow(dpy_, it->second.title);
    for (Window p : it->second.pieces) XDestroyWindow(dpy_, p);
    frames_.erase(it);
  }

  void Press(const XButtonEvent& e) {
    const auto it = titles_.find(e.window);
    if (it == titles_.end() || e.button != Button1) return;
    drag_ = it->second;
    const Frame& f = frames_[drag_];
    // The grip is kept as an offset: a press at root x 130 on a client at 100 gives 30, and a
    // motion to 150 then puts the client at 120.
    drag_dx_ = e.x_root - f.x;
    drag_dy_ = e.y_root - f.y;
  }

  void Motion(const XMotionEvent& e) {
    if (!drag_) return;
    Frame& f = frames_[drag_];
    f.x = e.x_root - drag_dx_;
    f.y = e.y_root - drag_dy_;
    // The holder of the redirection is not redirected itself, so this move takes effect directly
    // and does not come back as a ConfigureRequest.
    XMoveWindow(dpy_, drag_, f.x, f.y);
    Place(f, true);
  }

  Display* dpy_;
  Window root_;
  Theme t_;
  GC gc_;
  bool shape_ = false;
  std::unordered_map<Window, Frame> frames_;   // client -> its frame
  std::unordered_map<Window, Window> titles_;  // banner -> client
  Window drag_ = None;
  int drag_dx_ = 0, drag_dy_ = 0;
};

// Requests about clients that went meanwhile fail; nothing waits for them.
int Ignore(Display*, XErrorEvent*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: orvane-floor THEME_DIR\n", stderr);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    fputs("orvane-floor: cannot open the display\n", stderr);
    return 1;
  }
  // Set before the first request of FloorWM, because Xlib's default handler ends the process on
  // any X error.
  XSetErrorHandler(Ignore);
  FloorWM(dpy, argv[1]).Run();
}
