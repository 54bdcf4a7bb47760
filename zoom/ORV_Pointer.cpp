// The clock cursor: its pictures, drawn here as bitmap data, and the thread
// that defines a new one on the root every second.
//
// The thread talks to the server on a connection of its own: its requests
// never queue events on the display thread's connection, so the main loop
// sleeps through the clock's seconds, and none of them can fall into a
// capture section of the display thread. The root keeps the last cursor
// when the thread ends and its connection closes (a window holds its
// cursor). Only when that connection cannot be opened does it share the
// display's, under x_lock, waking the main loop after each picture.
#include "zoom/ORV_Pointer.hpp"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Mutex.hpp"

namespace {

// A picture written as text: '#' shows black (source and mask), '-' white
// (mask only), '.' nothing.
template <int W, int H>
struct Bitmap {
  static constexpr int kRowBytes = (W + 7) / 8;
  std::array<unsigned char, kRowBytes * H> source{}, mask{};

  constexpr void Set(std::array<unsigned char, kRowBytes * H>& bits, int x, int y) {
    bits[y * kRowBytes + x / 8] |= static_cast<unsigned char>(1u << (x % 8));
  }
  constexpr bool Get(const std::array<unsigned char, kRowBytes * H>& bits, int x, int y) const {
    return x >= 0 && y >= 0 && x < W && y < H && (bits[y * kRowBytes + x / 8] >> (x % 8)) & 1;
  }
};

template <int W, int H>
constexpr Bitmap<W, H> Drawn(const char* const (&rows)[H]) {
  Bitmap<W, H> b;
  for (int y = 0; y < H; y++) {
    for (int x = 0; x < W; x++) {
      const char c = rows[y][x];
      if (c == '\0') throw "row too short";  // not a constant: the build fails
      if (c == '#') b.Set(b.source, x, y);
      if (c == '#' || c == '-') b.Set(b.mask, x, y);
    }
    if (rows[y][W] != '\0') throw "row too long";
  }
  return b;
}

// Strokes one pixel wide; the mask is the strokes widened by one pixel all
// round, so the figure reads on any background.
template <int W, int H>
constexpr Bitmap<W, H> Haloed(const char* const (&rows)[H]) {
  Bitmap<W, H> b = Drawn<W, H>(rows);
  b.mask = {};
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      bool near = false;
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) near = near || b.Get(b.source, x + dx, y + dy);
      if (near) b.Set(b.mask, x, y);
    }
  return b;
}

// The arrow's tip is the hot spot, at 1, 1.
constexpr const char* kArrowArt[16] = {
    "................",
    ".#..............",
    ".##.............",
    ".#-#............",
    ".#--#...........",
    ".#---#..........",
    ".#----#.........",
    ".#-----#........",
    ".#------#.......",
    ".#-------#......",
    ".#--------#.....",
    ".#-----#####....",
    ".#--#--#........",
    ".#-#.#--#.......",
    ".##..#--#.......",
    "......##........",
};

// Digits fill the middle 7 x 10 of their 9 x 12, leaving the halo room.
#define ORV_DIGIT(r1, r2, r3, r4, r5, r6, r7, r8, r9, r10) \
  {".........", "." r1 ".", "." r2 ".", "." r3 ".", "." r4 ".", "." r5 ".", \
   "." r6 ".", "." r7 ".", "." r8 ".", "." r9 ".", "." r10 ".", "........."}
constexpr const char* kDigitArt[10][12] = {
    ORV_DIGIT(".#####.", "#.....#", "#....##", "#...#.#", "#..#..#",
              "#.#...#", "##....#", "#.....#", "#.....#", ".#####."),
    ORV_DIGIT("...#...", "..##...", ".#.#...", "...#...", "...#...",
              "...#...", "...#...", "...#...", "...#...", ".#####."),
    ORV_DIGIT(".#####.", "#.....#", "......#", "......#", ".....#.",
              "...##..", "..#....", ".#.....", "#......", "#######"),
    ORV_DIGIT(".#####.", "#.....#", "......#", "......#", "..####.",
              "......#", "......#", "......#", "#.....#", ".#####."),
    ORV_DIGIT(".....#.", "....##.", "...#.#.", "..#..#.", ".#...#.",
              "#....#.", "#######", ".....#.", ".....#.", ".....#."),
    ORV_DIGIT("#######", "#......", "#......", "######.", "......#",
              "......#", "......#", "......#", "#.....#", ".#####."),
    ORV_DIGIT("..####.", ".#.....", "#......", "#......", "######.",
              "#.....#", "#.....#", "#.....#", "#.....#", ".#####."),
    ORV_DIGIT("#######", "......#", ".....#.", ".....#.", "....#..",
              "....#..", "...#...", "...#...", "..#....", "..#...."),
    ORV_DIGIT(".#####.", "#.....#", "#.....#", "#.....#", ".#####.",
              "#.....#", "#.....#", "#.....#", "#.....#", ".#####."),
    ORV_DIGIT(".#####.", "#.....#", "#.....#", "#.....#", "#.....#",
              ".######", "......#", "......#", ".....#.", ".####.."),
};
#undef ORV_DIGIT

constexpr const char* kColonArt[12] = {
    ".........", ".........", ".........", "....#....", ".........", ".........",
    ".........", ".........", "....#....", ".........", ".........", ".........",
};

constexpr Bitmap<16, 16> kArrow = Drawn<16, 16>(kArrowArt);
constexpr Bitmap<9, 12> kColon = Haloed<9, 12>(kColonArt);
constexpr Bitmap<9, 12> kDigits[10] = {
    Haloed<9, 12>(kDigitArt[0]), Haloed<9, 12>(kDigitArt[1]), Haloed<9, 12>(kDigitArt[2]),
    Haloed<9, 12>(kDigitArt[3]), Haloed<9, 12>(kDigitArt[4]), Haloed<9, 12>(kDigitArt[5]),
    Haloed<9, 12>(kDigitArt[6]), Haloed<9, 12>(kDigitArt[7]), Haloed<9, 12>(kDigitArt[8]),
    Haloed<9, 12>(kDigitArt[9]),
};

template <int W, int H>
ORV_ClockGlyph GlyphOf(const Bitmap<W, H>& b) {
  return {W, H, b.source.data(), b.mask.data()};
}

void Blit(ORV_ClockPicture& p, const ORV_ClockGlyph& g, int at_x, int at_y) {
  for (int y = 0; y < g.height; y++)
    for (int x = 0; x < g.width; x++) {
      const int px = at_x + x, py = at_y + y;
      if (px >= ORV_CLOCK_WIDTH || py >= ORV_CLOCK_HEIGHT) continue;
      const size_t at = static_cast<size_t>(py) * ORV_CLOCK_ROW_BYTES + px / 8;
      const auto bit = static_cast<unsigned char>(1u << (px % 8));
      if (ORV_BitmapBit(g.source, g.width, x, y)) p.source[at] |= bit;
      if (ORV_BitmapBit(g.mask, g.width, x, y)) p.mask[at] |= bit;
    }
}

// What the thread needs, copied when it starts.
struct ClockJob {
  std::string display_name;
  Window root = None;
};

// Until the next whole second of the wall clock, or a stop. The wait runs
// on the steady clock, so setting the wall clock back costs one second at
// most, not the time it went back.
bool WaitNextSecond(ORV_PointerState& p, std::unique_lock<std::mutex>& lock) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto next = floor<seconds>(now) + seconds(1);
  return p.wake.wait_until(lock, steady_clock::now() + (next - now), [&] { return p.quit; });
}

// One bitmap of the picture into a depth-1 pixmap.
void PutBits(Display* dpy, Pixmap target, GC gc, const unsigned char* bits) {
  XImage* image = XCreateImage(dpy, DefaultVisual(dpy, DefaultScreen(dpy)), 1, XYBitmap, 0,
                               const_cast<char*>(reinterpret_cast<const char*>(bits)),
                               ORV_CLOCK_WIDTH, ORV_CLOCK_HEIGHT, 8, ORV_CLOCK_ROW_BYTES);
  if (!image) return;
  image->byte_order = LSBFirst;
  image->bitmap_bit_order = LSBFirst;
  XPutImage(dpy, target, gc, image, 0, 0, 0, 0, ORV_CLOCK_WIDTH, ORV_CLOCK_HEIGHT);
  image->data = nullptr;  // the picture's, not the image's
  XDestroyImage(image);
}

XColor Exact(Display* dpy, const char* name, unsigned short fallback) {
  XColor exact = {}, screen = {};
  if (!XLookupColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), name, &exact, &screen))
    exact.red = exact.green = exact.blue = fallback;
  exact.flags = DoRed | DoGreen | DoBlue;
  return exact;
}

}  // namespace

bool ORV_BitmapBit(const unsigned char* data, int width, int x, int y) {
  const int row_bytes = (width + 7) / 8;
  return (data[y * row_bytes + x / 8] >> (x % 8)) & 1;
}

const ORV_ClockGlyph& ORV_ClockArrow() {
  static const ORV_ClockGlyph g = GlyphOf(kArrow);
  return g;
}

const ORV_ClockGlyph& ORV_ClockDigit(int digit) {
  static const ORV_ClockGlyph g[10] = {GlyphOf(kDigits[0]), GlyphOf(kDigits[1]), GlyphOf(kDigits[2]),
                                       GlyphOf(kDigits[3]), GlyphOf(kDigits[4]), GlyphOf(kDigits[5]),
                                       GlyphOf(kDigits[6]), GlyphOf(kDigits[7]), GlyphOf(kDigits[8]),
                                       GlyphOf(kDigits[9])};
  return g[digit < 0 || digit > 9 ? 0 : digit];
}

const ORV_ClockGlyph& ORV_ClockColon() {
  static const ORV_ClockGlyph g = GlyphOf(kColon);
  return g;
}

ORV_ClockPicture ORV_ComposeClock(int hour, int minute, bool colon) {
  ORV_ClockPicture p;
  hour = ((hour % 24) + 24) % 24;
  minute = ((minute % 60) + 60) % 60;
  Blit(p, ORV_ClockArrow(), 0, 0);
  Blit(p, ORV_ClockDigit(hour / 10), 16, 16);
  Blit(p, ORV_ClockDigit(hour % 10), 26, 16);
  if (colon) Blit(p, ORV_ClockColon(), 35, 16);
  Blit(p, ORV_ClockDigit(minute / 10), 44, 16);
  Blit(p, ORV_ClockDigit(minute % 10), 54, 16);
  return p;
}

namespace {

// Body of the clock thread.
void ORV_UpdatePointer(ORV_Display* d, ClockJob job) {
  ORV_PointerState& p = d->pointer;
  Display* own = XOpenDisplay(job.display_name.c_str());
  if (own) ORV_RegisterXErrors(own);
  Display* dpy = own ? own : d->display;
  auto hold_x = [&](bool take) {
    if (own) return;
    if (take) ORV_pthread_mutex_lock(d, &d->x_lock);
    else ORV_pthread_mutex_unlock(d, &d->x_lock);
  };

  hold_x(true);
  const XColor black = Exact(dpy, "black", 0), white = Exact(dpy, "white", 65535);
  const Pixmap source = XCreatePixmap(dpy, job.root, ORV_CLOCK_WIDTH, ORV_CLOCK_HEIGHT, 1);
  const Pixmap mask = XCreatePixmap(dpy, job.root, ORV_CLOCK_WIDTH, ORV_CLOCK_HEIGHT, 1);
  // A bitmap image paints its ones in the foreground: 1 on a depth of 1.
  XGCValues gcv = {};
  gcv.foreground = 1;
  gcv.background = 0;
  GC gc = XCreateGC(dpy, source, GCForeground | GCBackground, &gcv);
  hold_x(false);

  bool colon = false;
  Cursor shown = None;
  std::unique_lock<std::mutex> lock(p.lock);
  while (!p.quit) {
    lock.unlock();
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    const ORV_ClockPicture picture = ORV_ComposeClock(local.tm_hour, local.tm_min, colon);
    hold_x(true);
    PutBits(dpy, source, gc, picture.source.data());
    PutBits(dpy, mask, gc, picture.mask.data());
    XColor fg = black, bg = white;
    const Cursor cursor = XCreatePixmapCursor(dpy, source, mask, &fg, &bg, ORV_CLOCK_HOT_X, ORV_CLOCK_HOT_Y);
    XDefineCursor(dpy, job.root, cursor);
    // The root holds the new one now: the old one can go without a flicker.
    if (shown != None) XFreeCursor(dpy, shown);
    shown = cursor;
    XFlush(dpy);
    hold_x(false);
    if (!own) ORV_WakeMainLoop(d);
    lock.lock();
    p.pointer_cursor = cursor;
    p.pictures++;
    p.shown_hour = local.tm_hour;
    p.shown_minute = local.tm_min;
    p.shown_colon = colon;
    if (WaitNextSecond(p, lock)) break;
    colon = !colon;
  }
  lock.unlock();

  // The last cursor stays on the root.
  hold_x(true);
  XFreeGC(dpy, gc);
  XFreePixmap(dpy, source);
  XFreePixmap(dpy, mask);
  XFlush(dpy);
  hold_x(false);
  if (own) {
    ORV_ForgetXErrors(own);
    XCloseDisplay(own);
  }
}

}  // namespace

namespace {

// Every clock of the process. exit() from a display thread (the menu's or
// the bar's exit) runs while the clocks are alive, and libX11's teardown
// at the end of it takes away the locks a cursor request needs: a clock
// drawing then would crash the ending process. So the first clock sets up
// a stop of them all that runs before that teardown. Never destroyed, as it
// serves exit itself; its lock also keeps two threads from joining one clock.
struct Clocks {
  std::mutex lock;
  std::vector<ORV_PointerState*> states;
};
Clocks& AllClocks() {
  static Clocks* clocks = new Clocks;
  return *clocks;
}

// Wakes the clock and waits until it has ended; false when none ran.
bool StopClock(ORV_PointerState& p) {
  std::lock_guard<std::mutex> all(AllClocks().lock);
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.quit = true;
  }
  p.wake.notify_all();
  if (!p.pointer_thread.joinable()) return false;
  p.pointer_thread.join();
  return true;
}

void StopClocksAtExit() {
  Clocks& c = AllClocks();
  std::vector<ORV_PointerState*> states;
  {
    std::lock_guard<std::mutex> all(c.lock);
    states = c.states;
  }
  for (ORV_PointerState* p : states) StopClock(*p);
}

void Register(ORV_PointerState* p) {
  static std::once_flag once;
  std::call_once(once, [] { atexit(StopClocksAtExit); });
  Clocks& c = AllClocks();
  std::lock_guard<std::mutex> all(c.lock);
  if (std::find(c.states.begin(), c.states.end(), p) == c.states.end()) c.states.push_back(p);
}

// The clock's last picture, on the display's connection, so that it stays
// on the root once the thread and its connection are gone.
void KeepLastPicture(ORV_Display* d) {
  ORV_PointerState& p = d->pointer;
  ORV_ClockPicture picture;
  {
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.pictures == 0) return;
    picture = ORV_ComposeClock(p.shown_hour, p.shown_minute, p.shown_colon);
  }
  Display* dpy = d->display;
  auto bitmap = [&](const unsigned char* bits) {
    return XCreateBitmapFromData(dpy, d->root, reinterpret_cast<const char*>(bits), ORV_CLOCK_WIDTH,
                                 ORV_CLOCK_HEIGHT);
  };
  const Pixmap source = bitmap(picture.source.data()), mask = bitmap(picture.mask.data());
  XColor black = Exact(dpy, "black", 0), white = Exact(dpy, "white", 65535);
  const Cursor cursor =
      XCreatePixmapCursor(dpy, source, mask, &black, &white, ORV_CLOCK_HOT_X, ORV_CLOCK_HOT_Y);
  XFreePixmap(dpy, source);
  XFreePixmap(dpy, mask);
  XDefineCursor(dpy, d->root, cursor);
  if (p.kept_cursor != None) XFreeCursor(dpy, p.kept_cursor);
  p.kept_cursor = cursor;
  std::lock_guard<std::mutex> hold(p.lock);
  p.pointer_cursor = cursor;
}

}  // namespace

int ORV_PointerInit(ORV_Display* d) {
  ORV_PointerState& p = d->pointer;
  if (!d->threads_enabled) {
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.pointer_cursor == None) p.pointer_cursor = ORV_FontCursor(d->display, XC_left_ptr);
    XDefineCursor(d->display, d->root, p.pointer_cursor);
    return 0;
  }
  if (p.pointer_thread.joinable()) return 0;
  // The root holds the kept picture until the clock's first replaces it.
  if (p.kept_cursor != None) XFreeCursor(d->display, p.kept_cursor);
  p.kept_cursor = None;
  // What was sent to the root before (the end of the watch cursor) must
  // reach the server before the clock's first picture, which comes on
  // another connection.
  XSync(d->display, False);
  {
    std::lock_guard<std::mutex> hold(p.lock);
    p.quit = false;
  }
  Register(&p);
  try {
    std::lock_guard<std::mutex> all(AllClocks().lock);
    p.pointer_thread = std::thread(ORV_UpdatePointer, d, ClockJob{DisplayString(d->display), d->root});
  } catch (const std::system_error&) {
    ORV_Error(d, "Cannot create pointer thread");
    return -1;
  }
  return 0;
}

void ORV_TerminatePointerThread(ORV_Display* d) {
  if (!StopClock(d->pointer)) return;
  // The last picture outlives the connection it was made on.
  KeepLastPicture(d);
  XFlush(d->display);
}

ORV_PointerState::~ORV_PointerState() {
  StopClock(*this);
  Clocks& c = AllClocks();
  std::lock_guard<std::mutex> all(c.lock);
  std::erase(c.states, this);
}
