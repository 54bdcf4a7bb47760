// The window fixture with what the bar, icon and tooltip suites look for:
// the root bar and its cells, the icons and the tooltip, found by their
// sizes in the test theme, and the expected drawing of a cell.
#pragma once

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace bartest {

using namespace wmtest;
using orvtest::Ms;

constexpr int kScreenW = 1024, kScreenH = 768;
// 6x13, the default bar font, is 6 pixels a character: "Quit" and "Move"
// take 4 * 6 + 20, after the activity square.
constexpr int kQuitW = 44, kMoveW = 44;
constexpr int kCellsX = kBarH + kQuitW + kMoveW;  // 106
constexpr int kIconsTop = kBarH + 10;
// The test theme's default icon.
constexpr int kIconSide = 32;
constexpr unsigned kIconRGB = 0x208020;
// 9x15, the default tooltip font: 12 + 3 + 5 high, 9 pixels a character.
constexpr int kTipH = 20, kTipCharW = 9;
inline int TipWidth(const std::string& text) { return static_cast<int>(text.size()) * kTipCharW + 10; }

// The default theme's resources, for the suites that show its look.
inline std::string DefaultThemeResources() {
  std::ifstream in(ORV_SOURCE_DIR "/themes/default/Resources");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class BarTest : public WindowsTest {
 protected:
  struct Cell {
    Window w = None;
    Rect r;  // relative to the bar
    bool viewable = false;
  };

  // The overview as a fixed panel: as a managed window it would take the
  // first cell of every layout these suites check.
  std::string GetResources() const override {
    return WindowsTest::GetResources() + "ORV.FixedPanel: True\n";
  }

  // Heights that come from the fonts; a suite with another theme says its own.
  virtual int BarHeight() const { return kBarH; }
  virtual int TipHeight() const { return kTipH; }

  // The bar: the override-redirect child of the root as wide as the screen.
  Window Bar() const {
    for (const Piece& p : Pieces())
      if (p.r.width == kScreenW && p.r.height == BarHeight() && p.r.x == 0) return p.w;
    return None;
  }
  Rect BarGeo() const { return Geo(Bar()); }
  // The bar's children bottom to top: the activity indicator, "Quit",
  // "Move", then a cell per framed window in the order they were framed.
  std::vector<Cell> AllCells() const {
    std::vector<Cell> v;
    const Window bar = Bar();
    if (!bar) return v;
    for (Window c : client->Children(bar)) {
      auto a = client->Attributes(c);
      if (a) v.push_back({c, {a->x, a->y, a->width, a->height}, a->map_state == IsViewable});
    }
    return v;
  }
  std::vector<Cell> WindowCells() const {
    std::vector<Cell> v = AllCells();
    v.erase(v.begin(), v.begin() + std::min<size_t>(3, v.size()));
    return v;
  }
  std::vector<Cell> ShownCells() const {
    std::vector<Cell> v;
    for (const Cell& c : WindowCells())
      if (c.viewable) v.push_back(c);
    return v;
  }
  // The places of the shown cells, for comparing whole layouts.
  std::vector<Rect> ShownRects() const {
    std::vector<Rect> v;
    for (const Cell& c : ShownCells()) v.push_back(c.r);
    return v;
  }
  Cell Command(int index) const {
    const std::vector<Cell> v = AllCells();
    return v.size() > static_cast<size_t>(index) ? v[index] : Cell{};
  }
  Point CellCenter(const Cell& c) const {
    const Rect b = BarGeo();
    return {b.x + c.r.x + c.r.width / 2, b.y + c.r.y + c.r.height / 2};
  }

  // Icons: override-redirect windows of the default icon's size.
  std::vector<Piece> Icons(int w = kIconSide, int h = kIconSide) const {
    std::vector<Piece> v;
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.width == w && p.r.height == h) v.push_back(p);
    return v;
  }
  std::optional<Rect> IconAt(int x, int y, int w = kIconSide, int h = kIconSide) const {
    for (const Piece& p : Icons(w, h))
      if (p.r.x == x && p.r.y == y) return p.r;
    return std::nullopt;
  }
  // The tooltip on show, if any (the to-bar buttons, or the bar, may have
  // its height too).
  std::optional<Rect> Tooltip() const {
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.height == TipHeight() && p.r.width != kToBarW && p.r.width != kScreenW)
        return p.r;
    return std::nullopt;
  }

  Point PointerAt() const {
    Window r, c;
    int x, y, wx, wy;
    unsigned m;
    XQueryPointer(client->dpy(), client->Root(), &r, &c, &x, &y, &wx, &wy, &m);
    return {x, y};
  }

  bool Iconic(Window w) const { return client->WMState(w) == 3L && !client->Viewable(w); }
  void Iconify(Window w) { client->SendClientMessage(client->Root(), "WM_CHANGE_STATE", {IconicState}, w); }
  void Restore(Window w) { client->SendClientMessage(client->Root(), "WM_CHANGE_STATE", {NormalState}, w); }

  // What a cell w x kBarH shows inside its one-pixel edge: the flat
  // background of the test theme and the name in 6x13 from x 10, baseline
  // kBarH - 2 - 2. A window cell's inside is compared pixel for pixel.
  std::optional<orvtest::Image> ExpectedInside(const std::string& name, int w, unsigned bg_rgb,
                                               unsigned fg_rgb) const {
    Display* dpy = client->dpy();
    const int screen = DefaultScreen(dpy);
    const Pixmap pm = XCreatePixmap(dpy, client->Root(), w, kBarH, DefaultDepth(dpy, screen));
    Font font = XLoadFont(dpy, "6x13");
    XGCValues v{};
    v.foreground = bg_rgb;
    v.font = font;
    GC gc = XCreateGC(dpy, pm, GCForeground | GCFont, &v);
    XFillRectangle(dpy, pm, gc, 0, 0, w, kBarH);
    XSetForeground(dpy, gc, fg_rgb);
    XDrawString(dpy, pm, gc, 10, kBarH - 4, name.c_str(), static_cast<int>(name.size()));
    XImage* image = XGetImage(dpy, pm, 1, 1, w - 2, kBarH - 2, AllPlanes, ZPixmap);
    XFreeGC(dpy, gc);
    XUnloadFont(dpy, font);
    XFreePixmap(dpy, pm);
    if (!image) return std::nullopt;
    orvtest::Image out;
    out.width = w - 2;
    out.height = kBarH - 2;
    for (int y = 0; y < out.height; y++)
      for (int x = 0; x < out.width; x++) out.pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return out;
  }
  bool CellShows(const Cell& c, const std::string& name, unsigned bg_rgb = kBarCellRGB,
                 unsigned fg_rgb = 0x000000) const {
    auto want = ExpectedInside(name, c.r.width, bg_rgb, fg_rgb);
    auto got = orvtest::Capture(client->dpy(), c.w, 1, 1, c.r.width - 2, kBarH - 2);
    return want && got && want->pixels == got->pixels;
  }

  // Screenshots stay in the home; ORV_SHOT_DIR keeps a copy for a person to look at.
  std::string Shot(const std::string& name) {
    const std::string path = SaveScreenshot(name);
    const char* dir = getenv("ORV_SHOT_DIR");
    if (dir && !path.empty())
      std::filesystem::copy_file(path, std::string(dir) + "/" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    return path;
  }
};

}  // namespace bartest
